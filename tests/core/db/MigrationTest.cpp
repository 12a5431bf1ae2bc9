// Turning an old unencrypted file into an encrypted one, and what happens to files that are
// neither: nothing the user had may be lost.

#include "DbTestHelpers.h"

#include "core/app/Clock.h"
#include "core/db/Migration.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

class MigrationTest : public DbFolderTest
{
protected:
    // An old plain file as an earlier version wrote it: some of today's tables, dates in the
    // old forms, a quote in a text, and a table this version does not know.
    void MakeOldPlainFile()
    {
        Database old;
        ASSERT_TRUE(old.open(DbFile(), QString()));
        ASSERT_TRUE(old.exec(QStringLiteral(
            "CREATE TABLE [SysUserInfo] ([ID] integer PRIMARY KEY,[UserName] VARCHAR(40),[UserPass] VARCHAR(80),"
            "[SavePass] VARCHAR(1),[LoginTime] DateTime);"
            "CREATE TABLE [CustomerInfo] ([ID] integer PRIMARY KEY,[TypeId] integer,[Name] NVARCHAR(20),"
            "[Birthday] DateTime,[CreateTime] DateTime,[Memo] ntext,[UserId] integer,[CustomField11] datetime);"
            "CREATE TABLE [SystemParams] ([ParamName] VARCHAR(80) PRIMARY KEY,[ParamValue] ntext);"
            "CREATE TABLE [OldExtras] ([Key] text, [Value] integer);")));
        Statement user(old, QStringLiteral("insert into SysUserInfo values(?,?,?,?,?)"));
        ASSERT_TRUE(user.bind(1, 7) && user.bind(2, QStringLiteral("O'Brien")) && user.bind(3, QStringLiteral("ABCD")) &&
                    user.bind(4, QStringLiteral("1")) && user.bind(5, QStringLiteral("2016-3-1 8:30:05")) && user.exec());
        Statement cust(old, QStringLiteral("insert into CustomerInfo values(?,?,?,?,?,?,?,?)"));
        struct Row
        {
            int id;
            const char *birthday;
            const char *created;
            const char *custom11;
        };
        for (const Row &r : {Row{1, "1899-12-30", "2016-03-01 08:30:00", ""}, Row{2, "1980-02-29", "2016/03/02", "not a date"},
                             Row{3, "1899-12-30 00:00:00", "2016-03-03T09:10", "2016-03-04 10:11:12.345"}}) {
            ASSERT_TRUE(cust.bind(1, r.id) && cust.bind(2, 3) && cust.bind(3, QStringLiteral("客户'") + QString::number(r.id)) &&
                        cust.bind(4, QString::fromUtf8(r.birthday)) && cust.bind(5, QString::fromUtf8(r.created)) &&
                        cust.bindNull(6) && cust.bind(7, 7) && cust.bind(8, QString::fromUtf8(r.custom11)) && cust.exec())
                << cust.errorText();
        }
        ASSERT_TRUE(old.exec(QStringLiteral("insert into SystemParams values('ServerIp','10.0.0.1:8080');"
                                            "insert into SystemParams values('CompanyCopyRight','Dan''s Shop');"
                                            "insert into OldExtras values('a', 1);")));
    }
};

TEST_F(MigrationTest, PlainFileBecomesEncryptedWithAllItsRows)
{
    MakeOldPlainFile();
    const QByteArray original = ReadBytes(DbFile());
    ASSERT_TRUE(original.startsWith("SQLite format 3"));

    QStringList progress;
    QList<bool> hook;
    auto dm = OpenModule([&](const QString &text) { progress << text; }, [&](bool started) { hook << started; });
    ASSERT_TRUE(dm->IsOpen()) << dm->LastError();
    EXPECT_TRUE(dm->LastError().isEmpty()) << dm->LastError();
    EXPECT_EQ(hook, (QList<bool>{true, false}));

    // The old file is kept unchanged beside the new encrypted one.
    EXPECT_EQ(ReadBytes(dm->OldDatabaseFile()), original);
    EXPECT_FALSE(ReadBytes(DbFile()).startsWith("SQLite format 3"));
    EXPECT_FALSE(QFileInfo::exists(DbFile() + QStringLiteral(".new")));

    Database &db = dm->Db();
    EXPECT_EQ(db.pageSize(), Database::kPageSize);
    EXPECT_EQ(Rows(db, QStringLiteral("select ID, UserName, LoginTime from SysUserInfo")),
              QStringList{QStringLiteral("7|O'Brien|2016-03-01 08:30:05")});
    // The empty date becomes the empty text, other date-times take the stored form, a text that
    // is no date stays as it was, and NULL stays NULL.
    EXPECT_EQ(Rows(db, QStringLiteral("select ID, Name, Birthday, CreateTime, CustomField11, Memo from CustomerInfo order by ID")),
              (QStringList{QStringLiteral("1|客户'1||2016-03-01 08:30:00||<null>"),
                           QStringLiteral("2|客户'2|1980-02-29 00:00:00|2016-03-02 00:00:00|not a date|<null>"),
                           QStringLiteral("3|客户'3||2016-03-03 09:10:00|2016-03-04 10:11:12|<null>")}));
    // Tables the old file had replace the seed rows; tables it lacked keep them.
    EXPECT_EQ(Rows(db, QStringLiteral("select ParamName, ParamValue from SystemParams order by rowid")),
              (QStringList{QStringLiteral("ServerIp|10.0.0.1:8080"), QStringLiteral("CompanyCopyRight|Dan's Shop")}));
    EXPECT_EQ(Count(db, QStringLiteral("MobileTypes")), 3);
    EXPECT_EQ(Count(db, QStringLiteral("MobileNetCodes")), 35);
    EXPECT_EQ(Rows(db, QStringLiteral("select Key, Value from OldExtras")), QStringList{QStringLiteral("a|1")});
    EXPECT_EQ(dm->CompanyCopyRight(), QStringLiteral("Dan's Shop"));
    // Missing parameters fall back to the built-in defaults.
    EXPECT_EQ(dm->CachedParam(QStringLiteral("Func_QueryReply"), QStringLiteral("msg/QueryMo")),
              QStringLiteral("msg/QueryMo"));
    EXPECT_EQ(dm->CachedParamInt(QStringLiteral("SmsSendNumberCountNormal"), 50000), 50000);

    // Tables in the old file's order: SysUserInfo, CustomerInfo, SystemParams, OldExtras.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), QStringLiteral("1/4(1/1)"));
    EXPECT_TRUE(progress.contains(QStringLiteral("2/4(1/3)")));
    EXPECT_TRUE(progress.contains(QStringLiteral("2/4(3/3)")));
    EXPECT_EQ(progress.last(), QStringLiteral("4/4(1/1)"));

    // The next start finds an encrypted file: no second migration.
    dm.reset();
    hook.clear();
    auto again = OpenModule({}, [&](bool started) { hook << started; });
    EXPECT_TRUE(again->IsOpen());
    EXPECT_TRUE(hook.isEmpty());
    EXPECT_EQ(Count(again->Db(), QStringLiteral("CustomerInfo")), 3);
}

TEST_F(MigrationTest, ColumnsAreCopiedByNameWhateverTheOldTableHasMoreOrLess)
{
    {
        Database old;
        ASSERT_TRUE(old.open(DbFile(), QString()));
        // SmsNotes has a column this version lacks (a modified older version's), SmsTypes lacks
        // nothing but its columns come in another order, CustomerTypeInfo lacks IsDisplay.
        ASSERT_TRUE(old.exec(QStringLiteral(
            "CREATE TABLE SmsTypes (Name text, ID integer PRIMARY KEY);"
            "insert into SmsTypes values('常用', 4);"
            "CREATE TABLE SmsNotes (ID integer PRIMARY KEY, TypeId integer, Colour text, SmsNote text);"
            "insert into SmsNotes values(1, 4, 'red', '节日快乐');"
            "CREATE TABLE CustomerTypeInfo (ID integer PRIMARY KEY, UserId integer, Title text, LeftNode integer,"
            " RightNode integer, Level integer, NodeType SmallInt);"
            "insert into CustomerTypeInfo values(1, 7, '客户', 1, 2, 1, 0);")));
    }
    const QByteArray original = ReadBytes(DbFile());

    auto dm = OpenModule();
    ASSERT_TRUE(dm->IsOpen()) << dm->LastError();
    EXPECT_TRUE(dm->LastError().isEmpty()) << dm->LastError();
    EXPECT_EQ(ReadBytes(dm->OldDatabaseFile()), original);
    Database &db = dm->Db();
    EXPECT_EQ(Rows(db, QStringLiteral("select ID, Name from SmsTypes")), QStringList{QStringLiteral("4|常用")});
    EXPECT_EQ(Rows(db, QStringLiteral("select ID, TypeId, SmsNote from SmsNotes")),
              QStringList{QStringLiteral("1|4|节日快乐")});
    // The column the old table lacked takes its default.
    EXPECT_EQ(Rows(db, QStringLiteral("select ID, Title, IsDisplay from CustomerTypeInfo")),
              QStringList{QStringLiteral("1|客户|1")});
}

// The old file's sends come over summed per send, day and state, as the statistics read them:
// a row with Success 1 was sent, any other refused; a row without a time is in no day.
TEST_F(MigrationTest, OldSendsArriveSummedPerDay)
{
    {
        Database old;
        ASSERT_TRUE(old.open(DbFile(), QString()));
        ASSERT_TRUE(old.exec(QStringLiteral(
            "CREATE TABLE SmsRecords (ID integer PRIMARY KEY, UserId integer, SendType varchar(1), TimerTime datetime,"
            " SendTime datetime, TotalCount integer, SendCount integer, SmsNote ntext, InvestReplys ntext);"
            "insert into SmsRecords values(3, 7, '1', '', '2016-3-1 8:30:00', 6, 4, 'a', '');"
            "CREATE TABLE SmsRecordDetails (ID integer PRIMARY KEY, RecordId integer, SendTime datetime,"
            " Success integer, SmsCount integer, MobileNumber VARCHAR(24), SmsNote ntext);"
            "insert into SmsRecordDetails values(1, 3, '2016-3-1 8:30:01', 1, 2, '13800138000', '');"
            "insert into SmsRecordDetails values(2, 3, '2016-3-1 8:31:00', 1, 1, '13800138001', '');"
            "insert into SmsRecordDetails values(3, 3, '2016-3-1 23:59:59', 0, 1, '13800138002', '');"
            "insert into SmsRecordDetails values(4, 3, '2016-3-2 0:00:00', 1, 1, '13800138003', '');"
            "insert into SmsRecordDetails values(5, 3, NULL, 0, 1, '13800138004', '');")));
    }
    auto dm = OpenModule();
    ASSERT_TRUE(dm->IsOpen()) << dm->LastError();
    EXPECT_EQ(Rows(dm->Db(), QStringLiteral("select RecordId, SendDay, State, Units from SmsRecordDaySums "
                                            "order by SendDay, State")),
              (QStringList{QStringLiteral("3|2016-03-01|2|3"), QStringLiteral("3|2016-03-01|3|1"),
                           QStringLiteral("3|2016-03-02|2|1")}));
}

TEST_F(MigrationTest, FailedMigrationLeavesTheOldFileInPlaceAndSaysSo)
{
    {
        Database old;
        ASSERT_TRUE(old.open(DbFile(), QString()));
        // Two definitions with one title: the old file had no unique index, the new one has.
        ASSERT_TRUE(old.exec(QStringLiteral(
            "CREATE TABLE SysUserInfo (ID integer PRIMARY KEY, UserName text, UserPass text, SavePass text, LoginTime text);"
            "insert into SysUserInfo values(1, 'shop', '', '0', '2016-03-01 08:00:00');"
            "CREATE TABLE FieldDefines (ID integer PRIMARY KEY, UserId integer, TableName text, FieldName text, Title text);"
            "insert into FieldDefines values(1, 1, 'CustomerInfo', 'Name', '姓名');"
            "insert into FieldDefines values(2, 1, 'CustomerInfo', 'CustomField1', '姓名');")));
    }
    const QByteArray original = ReadBytes(DbFile());

    QList<bool> hook;
    auto dm = OpenModule({}, [&](bool started) { hook << started; });
    EXPECT_FALSE(dm->IsOpen());
    EXPECT_EQ(hook, (QList<bool>{true, false}));
    // The message names the file and the problem; nothing was renamed or left behind.
    EXPECT_TRUE(dm->LastError().contains(DbFile())) << dm->LastError();
    EXPECT_TRUE(dm->LastError().contains(QStringLiteral("UNIQUE"))) << dm->LastError();
    EXPECT_EQ(ReadBytes(DbFile()), original);
    EXPECT_EQ(QDir(DataDir()).entryList(QDir::Files), QStringList{QStringLiteral("msgkeep.db")});
    // Nothing runs on an empty database: reads give their defaults.
    EXPECT_EQ(dm->GetServerIp(), QString());

    // The next start tries again, on the same untouched file.
    dm.reset();
    hook.clear();
    EXPECT_TRUE(DatabaseNeedsMigration(DataDir()));
    QString error;
    EXPECT_FALSE(MigrateDatabaseIfNeeded(DataDir(), {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadBytes(DbFile()), original);
}

TEST_F(MigrationTest, MigrationAheadOfOpeningReportsProgressFromItsThread)
{
    MakeOldPlainFile();
    ASSERT_TRUE(DatabaseNeedsMigration(DataDir()));
    QStringList progress;
    QString error;
    EXPECT_TRUE(MigrateDatabaseIfNeeded(DataDir(), [&](const QString &text) { progress << text; }, &error)) << error.toStdString();
    EXPECT_EQ(progress.last(), QStringLiteral("4/4(1/1)"));
    EXPECT_FALSE(DatabaseNeedsMigration(DataDir()));
    // Nothing left to do: the module opens the new file without a second migration.
    bool migrated = false;
    auto dm = OpenModule({}, [&](bool) { migrated = true; });
    ASSERT_TRUE(dm->IsOpen()) << dm->LastError();
    EXPECT_FALSE(migrated);
    EXPECT_EQ(Count(dm->Db(), QStringLiteral("CustomerInfo")), 3);
    EXPECT_TRUE(MigrateDatabaseIfNeeded(DataDir(), {}, &error)) << error.toStdString();
}

TEST_F(MigrationTest, StaleFilesOfInterruptedWorkAreRemovedButNotTheUsersCopies)
{
    MakeOldPlainFile();
    QString error;
    ASSERT_TRUE(MigrateDatabaseIfNeeded(DataDir(), {}, &error)) << error.toStdString();
    const QString old = DbFile() + QStringLiteral(".old");
    const QByteArray oldBytes = ReadBytes(old);
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-1);
    struct FileCase
    {
        QString path;
        QByteArray bytes;
        bool aged;
        bool kept;
    };
    const FileCase files[] = {
        {DbFile() + QStringLiteral(".new"), "half a migration", false, false},
        {DbFile() + QStringLiteral(".restore"), "half a restore", true, false},
        {DbFile() + QStringLiteral(".restore-2"), "a restore running now", false, true},
        {DataDir() + QStringLiteral("/dbbacks/20160303140509.db.part"), "half a backup", true, false},
        {DataDir() + QStringLiteral("/dbbacks/20160303140509.db"), "a finished backup", true, true},
        {old + QStringLiteral("-20160303140509"), oldBytes, true, false},       // a duplicate of ".old"
        {old + QStringLiteral("-20150101000000"), "earlier data", true, true}, // the user's
    };
    ASSERT_TRUE(QDir().mkpath(DataDir() + QStringLiteral("/dbbacks")));
    for (const FileCase &f : files) {
        ASSERT_TRUE(WriteBytes(f.path, f.bytes)) << f.path;
        if (f.aged) {
            QFile file(f.path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
    }
    auto dm = OpenModule();
    ASSERT_TRUE(dm->IsOpen()) << dm->LastError();
    for (const FileCase &f : files)
        EXPECT_EQ(QFileInfo::exists(f.path), f.kept) << f.path;
    EXPECT_EQ(ReadBytes(old), oldBytes);
}

TEST_F(MigrationTest, EarlierOldCopyIsMovedAsideNotDeleted)
{
    TClock::SetFixed(QDateTime(QDate(2016, 3, 3), QTime(14, 5, 9)));
    ASSERT_TRUE(WriteBytes(DbFile() + QStringLiteral(".old"), "data of an earlier migration"));
    MakeOldPlainFile();
    auto dm = OpenModule();
    TClock::Reset();
    ASSERT_TRUE(dm->IsOpen());
    EXPECT_EQ(ReadBytes(DbFile() + QStringLiteral(".old-20160303140509")), QByteArray("data of an earlier migration"));
    EXPECT_TRUE(ReadBytes(dm->OldDatabaseFile()).startsWith("SQLite format 3"));
}

struct ForeignFileCase
{
    const char *name;
    bool otherKey; // written as a database with another key; otherwise raw bytes
};

void PrintTo(const ForeignFileCase &c, std::ostream *os)
{
    *os << c.name;
}

class ForeignFileTest : public MigrationTest, public ::testing::WithParamInterface<ForeignFileCase>
{
};

// A damaged file, or one encrypted with another key (say TELVORO_DB_KEY was set wrongly), is
// not a plain file to migrate: it stays exactly where it is and the module reports the error.
TEST_P(ForeignFileTest, IsLeftUntouched)
{
    if (GetParam().otherKey) {
        Database other;
        ASSERT_TRUE(other.open(DbFile(), QStringLiteral("some other key")));
        ASSERT_TRUE(other.exec(QStringLiteral("create table t (v); insert into t values('precious')")));
    } else {
        QByteArray garbage("SQLite format 3");
        garbage.append(4096, '\x5a');
        ASSERT_TRUE(WriteBytes(DbFile(), garbage));
    }
    const QByteArray before = ReadBytes(DbFile());

    bool migrated = false;
    auto dm = OpenModule({}, [&](bool) { migrated = true; });
    EXPECT_FALSE(dm->IsOpen());
    // The user reads what is wrong with which file and what to do, not the engine's English.
    EXPECT_TRUE(dm->LastError().startsWith(QStringLiteral("数据库文件“") + DbFile() + QStringLiteral("”无法打开")))
        << dm->LastError();
    EXPECT_TRUE(dm->LastError().contains(QStringLiteral("备份"))) << dm->LastError();
    EXPECT_FALSE(migrated);
    EXPECT_EQ(ReadBytes(DbFile()), before);
    EXPECT_EQ(QDir(DataDir()).entryList(QDir::Files), QStringList{QStringLiteral("msgkeep.db")});

    // The module stays usable as far as it can: reads give their defaults, writes do nothing.
    EXPECT_EQ(dm->GetSystemParam(QStringLiteral("AppTitle"), QStringLiteral("Telvoro")), QStringLiteral("Telvoro"));
    dm->SetSystemParam(QStringLiteral("AppTitle"), QStringLiteral("x"));
    dm->ClearHistoryRecords();
    EXPECT_EQ(dm->GetLastInsertId(QStringLiteral("SmsRecords")), 1);
    EXPECT_EQ(dm->CachedParamInt(QStringLiteral("SmsOneWordCount"), 70), 70);
    EXPECT_FALSE(dm->BackupDatabase());
    EXPECT_EQ(ReadBytes(DbFile()), before);
}

INSTANTIATE_TEST_SUITE_P(Files, ForeignFileTest,
                         ::testing::Values(ForeignFileCase{"garbage", false}, ForeignFileCase{"other_key", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Another program's plain SQLite file under our name is no old version of ours: it is refused
// with a message that says so, and stays byte for byte as it was, without a ".old" copy.
TEST_F(MigrationTest, PlainFileOfAnotherProgramIsRefusedAndLeftAlone)
{
    {
        Database other;
        ASSERT_TRUE(other.open(DbFile(), QString()));
        ASSERT_TRUE(other.exec(QStringLiteral("create table photos (id integer primary key, path text);"
                                              "insert into photos (path) values('/home/a.jpg')")));
    }
    const QByteArray before = ReadBytes(DbFile());

    QString error;
    EXPECT_FALSE(MigrateDatabaseIfNeeded(DataDir(), {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("不是本程序的数据库"))) << error.toStdString();
    auto dm = OpenModule();
    EXPECT_FALSE(dm->IsOpen());
    EXPECT_TRUE(dm->LastError().contains(QStringLiteral("不是本程序的数据库"))) << dm->LastError();
    EXPECT_EQ(ReadBytes(DbFile()), before);
    EXPECT_EQ(QDir(DataDir()).entryList(QDir::Files), QStringList{QStringLiteral("msgkeep.db")});
}

// An old file of 20,000 customers with one damaged page in the middle: the copy stops at the
// page it cannot read instead of migrating the customers before it. The file is refused with a
// message and stays byte for byte as it was.
TEST_F(MigrationTest, OldFileWithADamagedPageIsRefusedAndLeftAsItWas)
{
    qint64 pageSize = 0;
    qint64 pages = 0;
    {
        Database old;
        ASSERT_TRUE(old.open(DbFile(), QString()));
        ASSERT_TRUE(old.exec(QStringLiteral(
            "CREATE TABLE [CustomerInfo] ([ID] integer PRIMARY KEY,[TypeId] integer,[Name] NVARCHAR(20),"
            "[MobileNumber] VARCHAR(24),[UserId] integer)")));
        Transaction txn(old);
        Statement add(old, QStringLiteral("insert into CustomerInfo (TypeId,Name,MobileNumber,UserId) values(1,?,?,1)"));
        for (int i = 0; i < 20000; ++i) {
            ASSERT_TRUE(add.bind(1, QStringLiteral("客户%1").arg(i)) &&
                        add.bind(2, QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'))) && add.exec());
        }
        ASSERT_TRUE(txn.commit());
        Statement size(old, QStringLiteral("PRAGMA page_size"));
        ASSERT_TRUE(size.step());
        pageSize = size.columnInt(0);
        Statement count(old, QStringLiteral("PRAGMA page_count"));
        ASSERT_TRUE(count.step());
        pages = count.columnInt(0);
    }
    ASSERT_GT(pages, 20);
    {
        // The rows of a leaf page in the middle of the table become unreadable; its header stays
        // whole, so counting the rows still works and only reading them fails.
        QFile file(DbFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        qint64 page = pages / 2;
        QByteArray head;
        for (;; ++page) {
            ASSERT_LT(page, pages);
            ASSERT_TRUE(file.seek((page - 1) * pageSize));
            head = file.read(8);
            // A table leaf (type 13) without free blocks.
            if (head.at(0) == 13 && head.at(1) == 0 && head.at(2) == 0)
                break;
        }
        const qint64 contentStart = (quint8(head.at(5)) << 8) | quint8(head.at(6));
        ASSERT_GT(contentStart, 8);
        ASSERT_TRUE(file.seek((page - 1) * pageSize + contentStart));
        ASSERT_EQ(file.write(QByteArray(int(pageSize - contentStart), '\xff')), pageSize - contentStart);
    }
    const QByteArray before = ReadBytes(DbFile());

    auto dm = OpenModule();
    EXPECT_FALSE(dm->IsOpen());
    EXPECT_TRUE(dm->LastError().contains(QStringLiteral("无法把旧的数据库文件"))) << dm->LastError();
    EXPECT_TRUE(dm->LastError().contains(QStringLiteral("原文件保持原样"))) << dm->LastError();
    EXPECT_EQ(ReadBytes(DbFile()), before);
    EXPECT_EQ(QDir(DataDir()).entryList(QDir::Files), QStringList{QStringLiteral("msgkeep.db")});
}

TEST_F(MigrationTest, UnusableDataFolderIsReportedNotFatal)
{
    ASSERT_TRUE(WriteBytes(DataDir() + QStringLiteral("/plainfile"), "x"));
    TDataModule1 dm(DataDir() + QStringLiteral("/plainfile/sub"));
    EXPECT_FALSE(dm.IsOpen());
    EXPECT_FALSE(dm.LastError().isEmpty());
    EXPECT_EQ(dm.GetUrlPath(), QStringLiteral("/"));
    EXPECT_EQ(ReadBytes(DataDir() + QStringLiteral("/plainfile")), QByteArray("x"));
}

} // namespace
