// System parameters, ids, history clean-up, backup and restore on a real encrypted file.

#include "DbTestHelpers.h"
#include "FileSizeLimit.h"

#include "core/app/Clock.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Each test opens the module on a fresh encrypted file in its own data folder.
class DataModuleOpsTest : public DbFolderTest
{
protected:
    void SetUp() override
    {
        dm = OpenModule();
        ASSERT_TRUE(dm->IsOpen()) << dm->LastError();
    }
    // The fixed clock is shared state, so it is reset after every test to keep a fixed time from
    // leaking into the next one.
    void TearDown() override { TClock::Reset(); }

    std::unique_ptr<TDataModule1> dm;
};

// --- parameters ---------------------------------------------------------------------------

TEST_F(DataModuleOpsTest, AbsentEmptyAndNullRowsReadDifferently)
{
    const QString name = QStringLiteral("NoticeWebSite");
    const QString def = QStringLiteral("http://default");
    // With no row, the given default is returned.
    EXPECT_EQ(dm->GetSystemParam(name, def), def);
    dm->SetSystemParam(name, QString());
    // With a row holding empty text, the empty text is returned, not the default.
    EXPECT_EQ(dm->GetSystemParamStr(name, def), QString());
    ASSERT_TRUE(dm->Db().exec(QStringLiteral("update SystemParams set ParamValue=NULL where ParamName='NoticeWebSite'")));
    // A NULL value also reads as empty text, not as the default.
    EXPECT_EQ(dm->GetSystemParam(name, def), QString());
}

TEST_F(DataModuleOpsTest, IntegerParameters)
{
    struct Case
    {
        const char *stored; // nullptr: no row
        int expected;
    };
    // Only whole numbers that fit an int are read. Empty text, letters, fractions and a value past
    // the int range all give 0, the same as an absent row.
    const Case cases[] = {{nullptr, 0}, {"", 0}, {"abc", 0}, {"45", 45}, {"-3", -3}, {"4.5", 0}, {"99999999999", 0}};
    for (const Case &c : cases) {
        // The row is deleted before each case, so the absent case really has no row.
        ASSERT_TRUE(dm->Db().exec(QStringLiteral("delete from SystemParams where ParamName='RecordSaveDays'")));
        if (c.stored)
            dm->SetSystemParam(QStringLiteral("RecordSaveDays"), QString::fromUtf8(c.stored));
        EXPECT_EQ(dm->GetSystemParamInt(QStringLiteral("RecordSaveDays"), 0), c.expected)
            << (c.stored ? c.stored : "<absent>");
    }
}

TEST_F(DataModuleOpsTest, SetInsertsOnceThenUpdatesAndKeepsEveryCharacter)
{
    // Quotes in the name and SQL-like text, edge spaces, line breaks, LIKE wildcards and
    // backslashes in the values must all come back unchanged.
    const QString name = QStringLiteral("Company's \"Name\"");
    const QStringList values = {QStringLiteral("O'Brien & Sons'); drop table SystemParams; --"),
                                QStringLiteral("  spaces kept  "), QStringLiteral("多行\r\n文本 %_ \\ ''")};
    for (const QString &value : values) {
        dm->SetSystemParam(name, value);
        EXPECT_EQ(dm->GetSystemParam(name, QString()), value);
    }
    Statement q(dm->Db(), QStringLiteral("select count(*) from SystemParams where ParamName=?"));
    ASSERT_TRUE(q.bind(1, name) && q.step());
    // Three sets of the same name leave one row: the first set inserts and the later ones update.
    EXPECT_EQ(q.columnInt(0), 1);
    // The drop-table text in a value was stored as data; the table is still there.
    EXPECT_TRUE(dm->Db().hasTable(QStringLiteral("SystemParams")));
}

TEST_F(DataModuleOpsTest, ServerAddressAndUrlPrefix)
{
    EXPECT_EQ(dm->GetServerIp(), QString::fromUtf8(TELVORO_DEFAULT_SERVER));
    EXPECT_EQ(dm->GetUrlPath(), QStringLiteral("http://") + QString::fromUtf8(TELVORO_DEFAULT_SERVER) + QStringLiteral("/"));
    dm->SetServerIp(QStringLiteral("sms.example.org:9001"));
    EXPECT_EQ(dm->GetUrlPath(), QStringLiteral("http://sms.example.org:9001/"));
    dm->SetServerIp(QString());
    // An empty address is joined as it is, leaving nothing between the scheme and the slash.
    EXPECT_EQ(dm->GetUrlPath(), QStringLiteral("http:///"));
    ASSERT_TRUE(dm->Db().exec(QStringLiteral("delete from SystemParams where ParamName='ServerIp'")));
    // With the row gone, the address reads as empty text; the built-in default is not used.
    EXPECT_EQ(dm->GetServerIp(), QString());
}

TEST_F(DataModuleOpsTest, CachedParametersAreReadOnceAtStart)
{
    // These values are read once when the module opens.
    EXPECT_EQ(dm->CachedParam(QStringLiteral("Func_BatchSendSMVar"), QString()), QStringLiteral("msg/HttpVarSM"));
    EXPECT_EQ(dm->CachedParam(QStringLiteral("NoSuchParam"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(dm->CompanyWebSite(), QString::fromUtf8(TELVORO_COMPANY_WEBSITE));
    EXPECT_TRUE(dm->ServiceQQs().isEmpty());
    EXPECT_EQ(dm->CachedParamInt(QStringLiteral("SmsSendNumberCountVar"), 0), 1000);

    dm->SetSystemParam(QStringLiteral("SmsSendNumberCountNormal"), QStringLiteral("3"));
    dm->SetSystemParam(QStringLiteral("ServiceQQs"), QStringLiteral("客服一=10001\r\n客服二=10002\n\n售后=10003\r\n"));
    ASSERT_TRUE(dm->Db().exec(QStringLiteral("delete from SystemParams where ParamName in "
                                             "('Func_QueryReply','SmsOneWordCount')")));
    ASSERT_TRUE(dm->Db().exec(QStringLiteral("update SystemParams set ParamValue=null "
                                             "where ParamName='Func_BatchSendSMNormal'")));
    dm->SetSystemParam(QStringLiteral("SmsMultiWordCount"), QStringLiteral("x"));
    // The new value 3 is not seen until the module is opened again.
    EXPECT_EQ(dm->CachedParamInt(QStringLiteral("SmsSendNumberCountNormal"), 0),
              50000); // no effect until the next start

    dm.reset();
    dm = OpenModule();
    EXPECT_EQ(dm->CachedParamInt(QStringLiteral("SmsSendNumberCountNormal"), 0), 3);
    // Lines split on both CRLF and LF, and a blank line in the middle stays as an empty entry. The
    // final line break adds no entry.
    EXPECT_EQ(dm->ServiceQQs(), (QStringList{QStringLiteral("客服一=10001"), QStringLiteral("客服二=10002"), QString(),
                                             QStringLiteral("售后=10003")}));
    // Absent: the default; present but null or empty: the empty text, as GetSystemParam reads it.
    EXPECT_EQ(dm->CachedParam(QStringLiteral("Func_QueryReply"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(dm->CachedParam(QStringLiteral("Func_BatchSendSMNormal"), QStringLiteral("d")), QStringLiteral(""));
    EXPECT_EQ(dm->CachedParam(QStringLiteral("Func_BatchSendSMNormal"), QStringLiteral("d")),
              dm->GetSystemParam(QStringLiteral("Func_BatchSendSMNormal"), QStringLiteral("d")));
    // An absent row falls back to the given default.
    EXPECT_EQ(dm->CachedParamInt(QStringLiteral("SmsOneWordCount"), 70), 70);
    // A value that is not a number also falls back to the given default.
    EXPECT_EQ(dm->CachedParamInt(QStringLiteral("SmsMultiWordCount"), 67), 67);
}

// --- ids ------------------------------------------------------------------------------------

TEST_F(DataModuleOpsTest, LastInsertIdNeedsARowInTheTable)
{
    // On an empty table the answer is 1.
    EXPECT_EQ(dm->GetLastInsertId(QStringLiteral("SmsNotes")), 1);
    ASSERT_TRUE(dm->Db().exec(QStringLiteral("insert into SmsNotes (ID,TypeId,SmsNote) values(41,0,'a')")));
    // After a row with ID 41, the answer is 41.
    EXPECT_EQ(dm->GetLastInsertId(QStringLiteral("SmsNotes")), 41);
    // An unknown table gives 1 rather than an error.
    EXPECT_EQ(dm->GetLastInsertId(QStringLiteral("NoSuchTable")), 1);
    // Text with a union after the table name still gives 1, not the 99 the union would select.
    EXPECT_EQ(dm->GetLastInsertId(QStringLiteral("SmsNotes where 1=0 union select 99")), 1);
}

TEST_F(DataModuleOpsTest, MaxIdIsTheLargestValuePlusOne)
{
    Database &db = dm->Db();
    // An empty table gives 1.
    EXPECT_EQ(dm->GetMaxId(QStringLiteral("SmsNotes"), QStringLiteral("ID")), 1);
    ASSERT_TRUE(db.exec(QStringLiteral("insert into SmsNotes (ID,TypeId,SmsNote) values(3,1,'a'),(7,1,'b'),(5,2,'c')")));
    struct Case
    {
        const char *column;
        const char *condition;
        qint64 expected;
    };
    // The answer is the largest value plus one. All IDs give 7+1=8; TypeId=2 matches only ID 5,
    // giving 6; no match gives 1.
    const Case cases[] = {
        {"ID", "", 8},
        {"ID", "TypeId=2", 6},
        {"ID", "TypeId=9", 1},
        {"SmsNote", "", 1},          // texts that are no number count as 0
        {"TypeId", "no_such_col=1", 1}, // a failing statement gives 1
    };
    for (const Case &c : cases)
        EXPECT_EQ(dm->GetMaxId(QStringLiteral("SmsNotes"), QString::fromUtf8(c.column), QString::fromUtf8(c.condition)),
                  c.expected)
            << c.column << " / " << c.condition;
    // The text '12' counts as the number 12, so the answer becomes 13.
    ASSERT_TRUE(db.exec(QStringLiteral("insert into SmsNotes (ID,TypeId,SmsNote) values(8,1,'12')")));
    EXPECT_EQ(dm->GetMaxId(QStringLiteral("SmsNotes"), QStringLiteral("SmsNote")), 13);
    // A table name with a second statement gives 1, and the table is still there afterwards.
    EXPECT_EQ(dm->GetMaxId(QStringLiteral("SmsNotes; drop table SmsNotes"), QStringLiteral("ID")), 1);
    EXPECT_TRUE(db.hasTable(QStringLiteral("SmsNotes")));
}

// --- history clean-up -------------------------------------------------------------------------

struct ClearCase
{
    const char *name;
    // A null pointer means no row is written for that setting.
    const char *autoDelete; // nullptr: no row
    const char *saveDays;   // nullptr: no row
    // The ids of SmsRecords left afterwards, joined by commas in id order.
    const char *remaining;  // ids of SmsRecords left, in order
};

// Makes gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const ClearCase &c, std::ostream *os)
{
    *os << c.name;
}

class ClearHistoryTest : public DataModuleOpsTest, public ::testing::WithParamInterface<ClearCase>
{
};

TEST_P(ClearHistoryTest, DeletesOnlyThisAccountsOldSends)
{
    const ClearCase &c = GetParam();
    Database &db = dm->Db();
    // Sends 1-3 belong to account 1, send 4 to account 2.
    ASSERT_TRUE(db.exec(QStringLiteral(
        "insert into SmsRecords (ID,UserId,SendType,SendTime) values"
        "(1,1,'1','2016-05-01 00:00:00'),(2,1,'1','2016-04-30 23:59:59'),(3,1,'1','2016-05-31 08:00:00'),"
        "(4,2,'1','2016-04-01 10:00:00');"
        "insert into SmsRecordDetails (RecordId,MobileNumber) values(1,'13800000001'),(2,'13800000002'),"
        "(2,'13800000003'),(4,'13800000004');")));
    // A null setting is skipped, so that parameter has no row at all.
    for (const auto &[name, value] : {std::pair{"AutoDeleteRecords", c.autoDelete}, std::pair{"RecordSaveDays", c.saveDays}}) {
        if (value)
            dm->SetSystemParam(QString::fromUtf8(name), QString::fromUtf8(value));
    }
    // Record 3 falls on the clock's own day. Record 1 falls at midnight exactly thirty days before
    // that day, and record 2 one second earlier.
    TClock::SetFixed(QDateTime(QDate(2016, 5, 31), QTime(9, 0)));
    // Only account 1's sends are candidates for deletion; account 2's send must always stay.
    dm->UserId = 1;
    dm->ClearHistoryRecords();

    // group_concat turns the remaining ids into one comma-joined row.
    const QStringList records = Rows(db, QStringLiteral("select group_concat(ID) from (select ID from SmsRecords order by ID)"));
    EXPECT_EQ(records, QStringList{QString::fromUtf8(c.remaining)});
    // Detail rows go exactly with their send.
    EXPECT_EQ(Rows(db, QStringLiteral("select count(*) from SmsRecordDetails where RecordId not in (select ID from SmsRecords)")),
              QStringList{QStringLiteral("0")});
    // Account 2's detail row is kept along with its send.
    EXPECT_EQ(Rows(db, QStringLiteral("select count(*) from SmsRecordDetails where RecordId=4")), QStringList{QStringLiteral("1")});
}

// With 30 days, record 2 goes and record 1 stays, so the cut is at the start of that day. With 0
// days, only the clock's day is kept. An absent day count acts as 0. Deletion happens only when
// the flag is exactly "1": "1 " and "0" both switch it off.
INSTANTIATE_TEST_SUITE_P(
    Settings, ClearHistoryTest,
    ::testing::Values(ClearCase{"thirty_days", "1", "30", "1,3,4"}, ClearCase{"zero_days_keeps_today", "1", "0", "3,4"},
                      ClearCase{"days_absent_means_zero", "1", nullptr, "3,4"}, ClearCase{"flag_absent", nullptr, "30", "1,2,3,4"},
                      ClearCase{"flag_off", "0", "30", "1,2,3,4"}, ClearCase{"flag_not_exactly_one", "1 ", "30", "1,2,3,4"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- backup, restore, candidate files -----------------------------------------------------------

TEST_F(DataModuleOpsTest, BackupWithoutANameUsesTheClock)
{
    // A backup without a name is named by the fixed clock's time, as fourteen digits.
    TClock::SetFixed(QDateTime(QDate(2016, 3, 3), QTime(14, 5, 9)));
    dm->SetSystemParam(QStringLiteral("Marker"), QStringLiteral("before backup"));
    // An open transaction on the main connection is neither copied nor an obstacle.
    Transaction txn(dm->Db());
    dm->SetSystemParam(QStringLiteral("Marker"), QStringLiteral("uncommitted"));
    // The backup copies only committed data and is not blocked by the open transaction.
    ASSERT_TRUE(dm->BackupDatabase()) << dm->LastError();
    txn.rollback();

    const QString backup = dm->DatabaseBackupDir() + QStringLiteral("20160303140509.db");
    EXPECT_EQ(QDir(dm->DatabaseBackupDir()).entryList(QDir::Files), QStringList{QStringLiteral("20160303140509.db")});
    // The file does not start with the plain SQLite header, so the copy is stored encrypted.
    EXPECT_FALSE(ReadBytes(backup).startsWith("SQLite format 3"));
    // Only the owner may read or write the copy.
    EXPECT_EQ(FileMode(backup), 0600);
    EXPECT_TRUE(dm->TryNewDatabase(backup));
    Database copy;
    ASSERT_TRUE(copy.open(backup, TDataModule1::DatabaseKey(), Database::OpenMode::ReadOnly));
    // The copy holds the committed value, not the one written inside the transaction.
    EXPECT_EQ(Rows(copy, QStringLiteral("select ParamValue from SystemParams where ParamName='Marker'")),
              QStringList{QStringLiteral("before backup")});

    // A named target is replaced.
    const QString named = DataDir() + QStringLiteral("/mine.db");
    // An existing file at the named target is overwritten by the backup.
    ASSERT_TRUE(WriteBytes(named, "old content"));
    ASSERT_TRUE(dm->BackupDatabase(named));
    EXPECT_TRUE(dm->TryNewDatabase(named));
}

TEST_F(DataModuleOpsTest, BackupToAnUnwritablePlaceFailsWithoutLeftovers)
{
    ASSERT_TRUE(WriteBytes(DataDir() + QStringLiteral("/afile"), "x"));
    // The path goes through a regular file, so the copy cannot be created.
    EXPECT_FALSE(dm->BackupDatabase(DataDir() + QStringLiteral("/afile/b.db")));
    EXPECT_FALSE(dm->LastError().isEmpty());
    // The file in the way keeps its content.
    EXPECT_EQ(ReadBytes(DataDir() + QStringLiteral("/afile")), QByteArray("x"));
}

TEST_F(DataModuleOpsTest, TryNewDatabaseAcceptsOnlyFilesOfThisKey)
{
    const QString plain = DataDir() + QStringLiteral("/plain.db");
    {
        Database db;
        ASSERT_TRUE(db.open(plain, QString()) && db.exec(QStringLiteral("create table t (v)")));
    }
    const QString garbage = DataDir() + QStringLiteral("/garbage.db");
    ASSERT_TRUE(WriteBytes(garbage, QByteArray(8192, '\x01')));
    const QString empty = DataDir() + QStringLiteral("/empty.db");
    ASSERT_TRUE(WriteBytes(empty, QByteArray()));
    const QString backup = DataDir() + QStringLiteral("/backup.db");
    ASSERT_TRUE(dm->BackupDatabase(backup));

    struct Case
    {
        QString path;
        bool expected;
    };
    // Only files that open with this key are accepted. An unencrypted database, random bytes, an
    // empty file, a missing path and a folder are all refused.
    const Case cases[] = {{plain, false},   {garbage, false}, {empty, false},
                          {DataDir() + QStringLiteral("/missing.db"), false},
                          {DataDir(), false}, {backup, true}, {DbFile(), true}};
    for (const Case &c : cases) {
        const QByteArray before = ReadBytes(c.path);
        EXPECT_EQ(dm->TryNewDatabase(c.path), c.expected) << c.path;
        // The check leaves every file's bytes as they were.
        EXPECT_EQ(ReadBytes(c.path), before) << c.path;
    }
    // Checking a missing path does not create it.
    EXPECT_FALSE(QFileInfo::exists(DataDir() + QStringLiteral("/missing.db")));
}

TEST_F(DataModuleOpsTest, RestoreReplacesTheDatabaseFile)
{
    dm->SetSystemParam(QStringLiteral("Marker"), QStringLiteral("in backup"));
    const QString backup = DataDir() + QStringLiteral("/backup.db");
    ASSERT_TRUE(dm->BackupDatabase(backup));
    dm->SetSystemParam(QStringLiteral("Marker"), QStringLiteral("after backup"));
    // The module is closed before the restore replaces its file.
    dm->Close();
    EXPECT_FALSE(dm->IsOpen());

    const QByteArray current = ReadBytes(DbFile());
    // A missing source fails.
    EXPECT_FALSE(dm->RestoreDatabase(DataDir() + QStringLiteral("/missing.db")));
    EXPECT_EQ(ReadBytes(DbFile()), current); // a failed restore changes nothing

    ASSERT_TRUE(dm->RestoreDatabase(backup)) << dm->LastError();
    // The restored file is a byte-for-byte copy of the backup, readable by the owner only.
    EXPECT_EQ(ReadBytes(DbFile()), ReadBytes(backup));
    EXPECT_EQ(FileMode(DbFile()), 0600);
    // Only the backup and the database remain in the data folder, so the restore left no temporary
    // file behind.
    EXPECT_EQ(QDir(DataDir()).entryList(QDir::Files), (QStringList{QStringLiteral("backup.db"), QStringLiteral("msgkeep.db")}));

    // Reopening shows the backup's content in place.
    dm = OpenModule();
    EXPECT_EQ(dm->GetSystemParam(QStringLiteral("Marker"), QString()), QStringLiteral("in backup"));
}

// A copy with one damaged page opens (only the first page is read then) but is no backup.
QByteArray DamageLastPage(const QByteArray &bytes)
{
    // Bytes from 2000 to 1000 before the end are XORed with 0x5a. For an 8192-byte file that is
    // bytes 6192 to 7191, inside the last page.
    QByteArray damaged = bytes;
    for (qsizetype i = damaged.size() - 2000; i < damaged.size() - 1000; ++i)
        damaged[i] = char(damaged[i] ^ 0x5a);
    return damaged;
}

TEST_F(DataModuleOpsTest, RestoreKeepsACheckedCopyOfTheCurrentFileFirst)
{
    dm->SetSystemParam(QStringLiteral("Marker"), QStringLiteral("in backup"));
    const QString backup = DataDir() + QStringLiteral("/backup.db");
    ASSERT_TRUE(dm->BackupDatabase(backup)) << dm->LastError();
    dm->SetSystemParam(QStringLiteral("Marker"), QStringLiteral("current"));

    // Files that are no sound database of this key change nothing and leave no copy.
    const QString damaged = DataDir() + QStringLiteral("/damaged.db");
    ASSERT_TRUE(WriteBytes(damaged, DamageLastPage(ReadBytes(backup))));
    const QString plain = DataDir() + QStringLiteral("/plain.db");
    {
        Database db;
        ASSERT_TRUE(db.open(plain, QString()) && db.exec(QStringLiteral("create table t (v)")));
    }
    const QByteArray current = ReadBytes(DbFile());
    // A damaged copy, an unencrypted file and a missing path each fail the check and the restore.
    // Each gives the open-failure message, the module stays open, the file keeps its bytes and no
    // safety copy is written.
    for (const QString &bad : QStringList{damaged, plain, DataDir() + QStringLiteral("/missing.db")}) {
        SCOPED_TRACE(bad.toStdString());
        QString error;
        EXPECT_FALSE(dm->TryNewDatabase(bad));
        EXPECT_FALSE(dm->RestoreWithSafetyCopy(bad, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("无法打开选择的数据库！"))) << error.toStdString();
        EXPECT_TRUE(dm->IsOpen());
        EXPECT_EQ(ReadBytes(DbFile()), current);
        EXPECT_TRUE(QDir(dm->DatabaseBackupDir()).entryList(QDir::Files).isEmpty());
    }

    // The fixed clock gives the safety copy its fourteen-digit name.
    TClock::SetFixed(QDateTime(QDate(2026, 12, 14), QTime(21, 30, 0)));
    QString error;
    ASSERT_TRUE(dm->RestoreWithSafetyCopy(backup, &error)) << error.toStdString();
    // A successful restore leaves the module closed.
    EXPECT_FALSE(dm->IsOpen());
    const QString safety = dm->DatabaseBackupDir() + QStringLiteral("20261214213000.db");
    // The module reports where it put the safety copy.
    EXPECT_EQ(dm->LastBackupFile(), safety);
    EXPECT_EQ(ReadBytes(DbFile()), ReadBytes(backup));
    Database copy;
    ASSERT_TRUE(copy.open(safety, TDataModule1::DatabaseKey(), Database::OpenMode::ReadOnly)) << copy.errorText();
    EXPECT_EQ(Rows(copy, QStringLiteral("select ParamValue from SystemParams where ParamName='Marker'")),
              QStringList{QStringLiteral("current")});

    // The replacing step checks its own copy too: a damaged file never takes the name.
    EXPECT_FALSE(dm->RestoreDatabase(damaged));
    // The failed restore of the damaged file leaves the restored backup in place.
    EXPECT_EQ(ReadBytes(DbFile()), ReadBytes(backup));
    // No temporary file from the failed restore is left.
    EXPECT_EQ(QDir(DataDir()).entryList({QStringLiteral("msgkeep.db.restore*")}, QDir::Files), QStringList());
}

// The disk has no room for the safety copy: the restore stops before anything is changed and
// says why; the backup folder keeps no half-written copy.
TEST_F(DataModuleOpsTest, RestoreStopsWhenTheSafetyCopyCannotBeWritten)
{
    dm->SetSystemParam(QStringLiteral("Marker"), QStringLiteral("in backup"));
    const QString backup = DataDir() + QStringLiteral("/backup.db");
    ASSERT_TRUE(dm->BackupDatabase(backup)) << dm->LastError();
    dm->SetSystemParam(QStringLiteral("Marker"), QStringLiteral("current"));
    // About one megabyte of filler keeps the current file larger than the 256 KiB limit set below.
    dm->SetSystemParam(QStringLiteral("Filler"), QString(1 << 20, QLatin1Char('x')));
    const QByteArray current = ReadBytes(DbFile());
    ASSERT_GT(current.size(), 1 << 20);

    QString error;
    {
        // The limit holds only inside this block.
        TFileSizeLimit disk(256 * 1024);
        // The test stops if the limit could not be set, since the failures below depend on it.
        ASSERT_TRUE(disk.Active());
        EXPECT_FALSE(dm->RestoreWithSafetyCopy(backup, &error));
        // A plain backup of the same file fails for the same reason.
        EXPECT_FALSE(dm->BackupDatabase());
    }
    EXPECT_TRUE(error.startsWith(QStringLiteral("无法先备份当前的数据库，恢复已取消，当前数据库没有任何改动："))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("文件大小超出限制"))) << error.toStdString();
    // The module's last error also carries the reason.
    EXPECT_TRUE(dm->LastError().contains(QStringLiteral("文件大小超出限制"))) << dm->LastError().toStdString();
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_EQ(ReadBytes(DbFile()), current);
    EXPECT_EQ(dm->GetSystemParam(QStringLiteral("Marker"), QString()), QStringLiteral("current"));
    // Hidden files are listed too, so a hidden partial copy would also count.
    EXPECT_TRUE(QDir(dm->DatabaseBackupDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The restore itself is cut short too: the file in place stays as it was.
    const QString big = DataDir() + QStringLiteral("/big.db");
    dm->SetSystemParam(QStringLiteral("Marker"), QStringLiteral("big one"));
    // The big backup is written before any limit is set.
    ASSERT_TRUE(dm->BackupDatabase(big)) << dm->LastError();
    dm->SetSystemParam(QStringLiteral("Marker"), QStringLiteral("current"));
    dm->Close();
    const QByteArray before = ReadBytes(DbFile());
    {
        TFileSizeLimit disk(256 * 1024);
        // The restore's own copy of the big file passes the limit and fails, and the database file
        // keeps its bytes.
        EXPECT_FALSE(dm->RestoreDatabase(big));
    }
    EXPECT_TRUE(dm->LastError().contains(QStringLiteral("文件大小超出限制"))) << dm->LastError().toStdString();
    EXPECT_EQ(ReadBytes(DbFile()), before);
    // No temporary file from the cut-short restore is left.
    EXPECT_EQ(QDir(DataDir()).entryList({QStringLiteral("msgkeep.db.restore*")}, QDir::Files), QStringList());
}

} // namespace
