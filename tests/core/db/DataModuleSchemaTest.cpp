// A new database's tables and seed rows, and what later starts do to an existing file.

#include "DbTestHelpers.h"
#include "FileSizeLimit.h"

#include <QDir>
#include <QFileInfo>

#include <thread>
#include <vector>

namespace {

using DataModuleSchemaTest = DbFolderTest;

const QStringList kPersistentTables = {
    QStringLiteral("SysUserInfo"),    QStringLiteral("CustomerTypeInfo"), QStringLiteral("CustomerInfo"),
    QStringLiteral("FieldDefines"),   QStringLiteral("SmsRecords"),       QStringLiteral("SmsRecordDetails"),
    QStringLiteral("SystemParams"),   QStringLiteral("MobileTypes"),      QStringLiteral("MobileNetCodes"),
    QStringLiteral("SmsTypes"),       QStringLiteral("SmsNotes"),         QStringLiteral("OptoutList"),
    QStringLiteral("SmsSendBatches"), QStringLiteral("SmsRecordDaySums"),
};

// Expected SystemParams rows as "name|value", the form Rows returns, in insertion order; 20
// entries, the count later tests expect after a reopen or an upgrade.
QStringList SeedParamRows()
{
    // Build macros are appended to the literal name prefixes, so the expected rows follow whatever
    // values the build was configured with.
    return {
        QStringLiteral("ServerIp|") + QString::fromUtf8(TELVORO_DEFAULT_SERVER),
        QStringLiteral("HttpProtocol|http://"),
        QStringLiteral("Func_BatchSendSMNormal|msg/HttpBatchSendSM"),
        QStringLiteral("Func_BatchSendSMVar|msg/HttpVarSM"),
        QStringLiteral("Func_QueryBalance|msg/QueryBalanceNew"),
        QStringLiteral("Func_ChangePswd|msg/ChangePswd"),
        QStringLiteral("Func_QueryReport|msg/QueryReport"),
        QStringLiteral("Func_QueryReply|msg/QueryMo"),
        QStringLiteral("Func_AgentUserManage|msg/AgentUserManage"),
        QStringLiteral("Func_AgentRecharge|msg/AgentRecharge"),
        QStringLiteral("Func_QueryAgentReport|msg/QueryAgentReport"),
        QStringLiteral("AppTitle|Telvoro"),
        QStringLiteral("CompanyPhone|") + QString::fromUtf8(TELVORO_COMPANY_PHONE),
        QStringLiteral("CompanyWebSite|") + QString::fromUtf8(TELVORO_COMPANY_WEBSITE),
        QStringLiteral("CompanyCopyRight|") + QString::fromUtf8(TELVORO_COMPANY_NAME),
        QStringLiteral("AllExportFileName|所有客户资料"),
        QStringLiteral("SmsOneWordCount|70"),
        QStringLiteral("SmsMultiWordCount|67"),
        QStringLiteral("SmsSendNumberCountNormal|50000"),
        QStringLiteral("SmsSendNumberCountVar|1000"),
    };
}

// Every row count that a second start could wrongly change.
QStringList Snapshot(Database &db)
{
    // Each entry looks like "SmsTypes=1"; the list follows kPersistentTables order, so two
    // snapshots compare element by element.
    QStringList counts;
    for (const QString &t : kPersistentTables)
        counts << t + QLatin1Char('=') + QString::number(DbFolderTest::Count(db, t));
    return counts;
}

TEST_F(DataModuleSchemaTest, NewDatabaseHasEveryTableAndTheSeedRows)
{
    // OpenModule opens the module on the fixture's data folder, which starts without a database
    // file.
    auto dm = OpenModule();
    ASSERT_TRUE(dm->IsOpen()) << dm->LastError();
    EXPECT_TRUE(dm->LastError().isEmpty());
    Database &db = dm->Db();

    // Equality means the file holds exactly these tables in this creation order, with no extra
    // table of its own.
    EXPECT_EQ(Rows(db, QStringLiteral("select name from sqlite_master where type='table' order by rowid")),
              kPersistentTables);
    // Temporary tables live in the connection's temp schema, so each open creates them afresh and
    // nothing of them is stored in the file.
    EXPECT_EQ(Rows(db, QStringLiteral("select name from sqlite_temp_master where type='table' order by rowid")),
              (QStringList{QStringLiteral("tmpQueryReport"), QStringLiteral("tmpQueryAgentReport"),
                           QStringLiteral("tmpQueryReply")}));

    // The declared column texts are stored verbatim; they decide how columns are read back.
    EXPECT_EQ(Rows(db, QStringLiteral("select sql from sqlite_master where name='SystemParams'")),
              QStringList{QStringLiteral("CREATE TABLE [SystemParams] ([ParamName] VARCHAR(80) PRIMARY KEY,[ParamValue] ntext)")});
    EXPECT_EQ(Rows(db, QStringLiteral("select sql from sqlite_master where name='Idx_Title'")),
              QStringList{QStringLiteral("CREATE UNIQUE INDEX [Idx_Title] ON [FieldDefines] ([UserId], [TableName], [Title])")});
    // PRAGMA table_info rows: cid|name|type|notnull|dflt_value|pk
    const QStringList customerColumns = Rows(db, QStringLiteral("PRAGMA table_info(CustomerInfo)"));
    // 38 columns, cid 0 to 37; the sampled rows pin declared types, which keep the spelling they
    // were written with (DateTime beside datetime).
    ASSERT_EQ(customerColumns.size(), 38);
    EXPECT_EQ(customerColumns.at(6), QStringLiteral("6|Birthday|DateTime|0|<null>|0"));
    EXPECT_EQ(customerColumns.at(17), QStringLiteral("17|UserId|integer|0|<null>|0"));
    EXPECT_EQ(customerColumns.at(27), QStringLiteral("27|CustomField10|ntext|0|<null>|0"));
    EXPECT_EQ(customerColumns.at(37), QStringLiteral("37|CustomField20|datetime|0|<null>|0"));
    // Field definitions carry a default of -1 in column 18.
    EXPECT_TRUE(Rows(db, QStringLiteral("PRAGMA table_info(FieldDefines)"))
                    .contains(QStringLiteral("18|AutoRemindProductIndex|integer|0|-1|0")));

    // Ordering by rowid compares the seed rows in the order they were inserted.
    EXPECT_EQ(Rows(db, QStringLiteral("select ParamName, ParamValue from SystemParams order by rowid")), SeedParamRows());
    EXPECT_EQ(Rows(db, QStringLiteral("select ID, Name from MobileTypes order by ID")),
              (QStringList{QStringLiteral("1|移动"), QStringLiteral("2|联通"), QStringLiteral("3|电信")}));
    EXPECT_EQ(Rows(db, QStringLiteral("select ID, Name from SmsTypes")), QStringList{QStringLiteral("0|已发送")});
    // The inner query orders by ID, so group_concat lists each carrier type's prefixes in
    // insertion order: 19 + 9 + 7 = 35, the total checked below.
    EXPECT_EQ(Rows(db, QStringLiteral("select TypeId, group_concat(NetCode) from "
                                      "(select TypeId, NetCode from MobileNetCodes order by ID) group by TypeId")),
              (QStringList{QStringLiteral("1|134,135,136,137,138,139,150,151,152,157,158,159,182,183,184,187,188,147,178"),
                           QStringLiteral("2|130,131,132,155,156,145,185,186,176"),
                           QStringLiteral("3|133,153,180,181,189,177,173")}));
    EXPECT_EQ(Count(db, QStringLiteral("MobileNetCodes")), 35);

    // Within one account and table no two field definitions share a title.
    ASSERT_TRUE(db.exec(QStringLiteral("insert into FieldDefines (UserId,TableName,Title) values(1,'CustomerInfo','姓名')")));
    // Idx_Title is unique on (UserId, TableName, Title), so the same triple is refused; the next
    // insert differs only in UserId and is accepted.
    EXPECT_FALSE(db.exec(QStringLiteral("insert into FieldDefines (UserId,TableName,Title) values(1,'CustomerInfo','姓名')")));
    EXPECT_TRUE(db.exec(QStringLiteral("insert into FieldDefines (UserId,TableName,Title) values(2,'CustomerInfo','姓名')")));

    // Opening sets up the backup folder under the data folder, with a trailing slash, and creates
    // it.
    EXPECT_EQ(dm->DatabaseBackupDir(), DataDir() + QStringLiteral("/dbbacks/"));
    EXPECT_TRUE(QFileInfo(dm->DatabaseBackupDir()).isDir());
    // A fresh open has no account chosen yet.
    EXPECT_EQ(dm->UserId, 0);
    EXPECT_FALSE(dm->UserChanged);
}

TEST_F(DataModuleSchemaTest, NewFileIsEncryptedAndPrivate)
{
    {
        // The scope ends before the bytes are read, so the module has closed the file and its
        // pages are on disk.
        auto dm = OpenModule();
        ASSERT_TRUE(dm->IsOpen());
        // A known value is written so that the raw bytes can be searched for it.
        dm->SetSystemParam(QStringLiteral("Marker"), QStringLiteral("visible-if-plain"));
    }
    const QByteArray bytes = ReadBytes(DbFile());
    // More than 1024 bytes shows real pages were written, so the missing header below comes from
    // encryption, not from an empty file.
    ASSERT_GT(bytes.size(), 1024);
    EXPECT_FALSE(bytes.startsWith("SQLite format 3"));
    EXPECT_FALSE(bytes.contains("visible-if-plain"));
    // Owner read and write only.
    EXPECT_EQ(FileMode(DbFile()), 0600);

    Database plain;
    // Read-only opens so that neither attempt can change the file; the keyless one must fail at
    // open.
    EXPECT_FALSE(plain.open(DbFile(), QString(), Database::OpenMode::ReadOnly));
    Database keyed;
    EXPECT_TRUE(keyed.open(DbFile(), TDataModule1::DatabaseKey(), Database::OpenMode::ReadOnly));
}

TEST_F(DataModuleSchemaTest, SecondStartDuplicatesNothing)
{
    QStringList first;
    {
        auto dm = OpenModule();
        first = Snapshot(dm->Db());
    }
    // The callback given to OpenModule runs only when a migration happens; its bool argument is
    // ignored here.
    bool migrated = false;
    auto dm = OpenModule({}, [&](bool) { migrated = true; });
    ASSERT_TRUE(dm->IsOpen()) << dm->LastError();
    // A file this build made is already current, so the second open migrates nothing.
    EXPECT_FALSE(migrated);
    EXPECT_EQ(Snapshot(dm->Db()), first);
    // Counting the temporary table succeeds on the new connection, so it was created again on this
    // open.
    EXPECT_EQ(Count(dm->Db(), QStringLiteral("tmpQueryReply")), 0); // temp tables exist again
}

TEST_F(DataModuleSchemaTest, MissingTableIsAddedAndTheRestLeftAlone)
{
    {
        // The module makes a complete file first; the statements below then strip parts of it and
        // alter rows.
        auto dm = OpenModule();
        Database &db = dm->Db();
        // A file of a build before the numbered upgrade steps (user_version 0).
        ASSERT_TRUE(db.exec(QStringLiteral("PRAGMA user_version=0; "
                                           "drop table SmsNotes; drop index Idx_Title; drop table FieldDefines; "
                                           "drop table OptoutList; "
                                           "insert into SmsTypes (ID,Name) values(5,'mine'); "
                                           "update SystemParams set ParamValue='9.9.9.9:1' where ParamName='ServerIp'")));
    }
    // Reopening must recreate the three dropped tables with their indexes, including
    // Idx_OptoutNumber on the recreated OptoutList, and leave the existing tables' rows untouched.
    auto dm = OpenModule();
    ASSERT_TRUE(dm->IsOpen());
    Database &db = dm->Db();
    EXPECT_TRUE(db.hasTable(QStringLiteral("SmsNotes")));
    EXPECT_TRUE(db.hasTable(QStringLiteral("FieldDefines")));
    EXPECT_EQ(Rows(db, QStringLiteral("select name from sqlite_master where type='index' and name='Idx_Title'")).size(), 1);
    EXPECT_EQ(Rows(db, QStringLiteral("select name from sqlite_master where type='index' and name='Idx_OptoutNumber'"))
                  .size(),
              1);
    // SmsTypes keeps the added row and gets no second seed row.
    EXPECT_EQ(Rows(db, QStringLiteral("select ID, Name from SmsTypes order by ID")),
              (QStringList{QStringLiteral("0|已发送"), QStringLiteral("5|mine")}));
    // SystemParams is not reseeded: still 20 rows, and the changed ServerIp value survives.
    EXPECT_EQ(Count(db, QStringLiteral("SystemParams")), 20);
    EXPECT_EQ(dm->GetServerIp(), QStringLiteral("9.9.9.9:1"));
}

TEST_F(DataModuleSchemaTest, TablesAreFoundWithoutRegardToCase)
{
    {
        Database db;
        // Opened with the module's key, so the module treats the file as its own and does not
        // migrate it.
        ASSERT_TRUE(db.open(DbFile(), TDataModule1::DatabaseKey()));
        // Only an upper-case SYSTEMPARAMS exists before the module first opens the file.
        ASSERT_TRUE(db.exec(QStringLiteral("create table SYSTEMPARAMS (ParamName text primary key, ParamValue text)")));
    }
    auto dm = OpenModule();
    ASSERT_TRUE(dm->IsOpen());
    // The existing table counts as present: it is not created again and gets no seed rows.
    EXPECT_EQ(Count(dm->Db(), QStringLiteral("SystemParams")), 0);
    // MobileTypes is created but left unseeded too, while absent tables such as SmsNotes are
    // created.
    EXPECT_EQ(Count(dm->Db(), QStringLiteral("MobileTypes")), 0);
    EXPECT_TRUE(dm->Db().hasTable(QStringLiteral("SmsNotes")));
}

qint64 UserVersion(Database &db)
{
    Statement q(db, QStringLiteral("PRAGMA user_version"));
    return q.step() ? q.columnInt(0) : -1;
}

// Files at each stage a build may have left them in reach the current version, each step once:
// a file of a build before the steps, one such file whose account table lacks the column of a
// later step, and one that an earlier build already gave that column without counting the step.
TEST_F(DataModuleSchemaTest, EveryFileGoesThroughTheStepsItHasNotHad)
{
    // One starting state: a label for SCOPED_TRACE and SQL that moves a fresh file back to that
    // state.
    struct Case
    {
        const char *name;
        const char *sql; // run on a new file of this build before it is opened again
    };
    const Case cases[] = {
        {"a new file", ""},
        {"before the numbered steps", "PRAGMA user_version=0"},
        {"partly upgraded: the column is there, the step not counted", "PRAGMA user_version=1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no file, so the first open below builds a new one at version 2.
        QFile::remove(DbFile());
        {
            auto dm = OpenModule();
            ASSERT_TRUE(dm->IsOpen()) << dm->LastError();
            EXPECT_EQ(UserVersion(dm->Db()), 2);
            // The first case has no SQL and reopens the fresh file as it is.
            if (*c.sql) {
                ASSERT_TRUE(dm->Db().exec(QString::fromLatin1(c.sql)));
            }
        }
        auto dm = OpenModule();
        ASSERT_TRUE(dm->IsOpen()) << dm->LastError();
        // Every starting state must end at version 2 with the full seed and with Hidden as the
        // last column of SysUserInfo; the version-1 case already has that column, so its step must
        // not fail adding it again.
        EXPECT_EQ(UserVersion(dm->Db()), 2);
        EXPECT_EQ(Count(dm->Db(), QStringLiteral("SystemParams")), 20);
        EXPECT_TRUE(Rows(dm->Db(), QStringLiteral("PRAGMA table_info(SysUserInfo)")).constLast().contains(u"|Hidden|"));
    }

    // An account table of the oldest kind, in a file without anything else.
    QFile::remove(DbFile());
    {
        Database db;
        // A keyed file holding only the oldest account table and one row, at user_version 0.
        ASSERT_TRUE(db.open(DbFile(), TDataModule1::DatabaseKey()));
        ASSERT_TRUE(db.exec(QStringLiteral("CREATE TABLE [SysUserInfo] ([ID] integer PRIMARY KEY, [UserName] VARCHAR(40), "
                                           "[UserPass] VARCHAR(80), [SavePass] VARCHAR(1), [LoginTime] DateTime);"
                                           "insert into SysUserInfo values(7,'shop','','0','2016-03-01 08:00:00')")));
    }
    auto dm = OpenModule();
    ASSERT_TRUE(dm->IsOpen()) << dm->LastError();
    EXPECT_EQ(UserVersion(dm->Db()), 2);
    // The existing row survives the upgrade; the added Hidden column is NULL for it, shown as '-'.
    EXPECT_EQ(Rows(dm->Db(), QStringLiteral("select ID,UserName,coalesce(Hidden,'-') from SysUserInfo")),
              QStringList{QStringLiteral("7|shop|-")});
    // The other tables are created and seeded around the old one.
    EXPECT_EQ(Count(dm->Db(), QStringLiteral("SystemParams")), 20);
}

// An upgrade that cannot be written (the disk is full) stops the opening with the reason: the
// program does not start on a file it could not bring up to date. The next start tries again.
TEST_F(DataModuleSchemaTest, AnUpgradeThatCannotBeWrittenStopsTheOpeningAndSaysWhy)
{
    {
        auto dm = OpenModule();
        // Moves the file back before step 1, so the next open has an upgrade to write.
        ASSERT_TRUE(dm->Db().exec(QStringLiteral("PRAGMA user_version=0")));
    }
    const QByteArray before = ReadBytes(DbFile());
    {
        // Writes are held to a limit of 512 while this object lives, standing in for a full disk.
        TFileSizeLimit disk(512);
        ASSERT_TRUE(disk.Active());
        auto dm = OpenModule();
        EXPECT_FALSE(dm->IsOpen());
        // The reason names the step that failed.
        EXPECT_TRUE(dm->LastError().startsWith(QStringLiteral("无法升级数据库（第1步）："))) << dm->LastError();
    }
    // The failed upgrade leaves the file byte for byte as it was.
    EXPECT_EQ(ReadBytes(DbFile()), before);
    // With the limit gone, the same file upgrades fully on the next open.
    auto dm = OpenModule();
    ASSERT_TRUE(dm->IsOpen()) << dm->LastError();
    EXPECT_EQ(UserVersion(dm->Db()), 2);
}

TEST_F(DataModuleSchemaTest, KeyComesFromTheEnvironmentWithTheHistoricalDefault)
{
    // The variable is saved here and restored at the end, so other tests see the environment
    // unchanged.
    const QByteArray saved = qgetenv("TELVORO_DB_KEY");
    qunsetenv("TELVORO_DB_KEY");
    // Unset falls back to the built-in key.
    EXPECT_EQ(TDataModule1::DatabaseKey(), QStringLiteral("Wm4#tZ9e"));
    qputenv("TELVORO_DB_KEY", "");
    EXPECT_EQ(TDataModule1::DatabaseKey(), QStringLiteral("Wm4#tZ9e")); // empty never means "no encryption"
    qputenv("TELVORO_DB_KEY", "another key");
    // Any non-empty value is used as given.
    EXPECT_EQ(TDataModule1::DatabaseKey(), QStringLiteral("another key"));
    if (saved.isNull())
        qunsetenv("TELVORO_DB_KEY");
    else
        qputenv("TELVORO_DB_KEY", saved);
}

} // namespace

namespace {

// Two programs started together on a new data folder (two commands of the command-line tool):
// each must find a complete database, seeded once, and read the seeded gateway address.
TEST(DataModuleFirstRun, ProgramsStartedTogetherEachSeeAOnceSeededDatabase)
{
    // Five rounds, each on a new temporary folder, give the race between first starts several
    // chances to show.
    for (int round = 0; round < 5; ++round) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // Pre-sized lists: each thread writes only its own slot, so no list is resized while
        // threads run.
        QStringList urls(4);
        QList<qint64> paramCounts(4, -1);
        std::vector<std::thread> starts;
        for (int i = 0; i < 4; ++i) {
            starts.emplace_back([&, i] {
                // Each thread builds its own module on the same new folder, so all four may try to
                // create and seed the file at once.
                TDataModule1 dm(dir.path());
                urls[i] = dm.GetUrlPath();
                paramCounts[i] = DbFolderTest::Count(dm.Db(), QStringLiteral("SystemParams"));
            });
        }
        for (std::thread &t : starts)
            t.join();
        for (int i = 0; i < 4; ++i) {
            // The URL combines the seeded protocol, the default server and a trailing slash, so it
            // shows the thread read the seeded rows.
            EXPECT_EQ(urls.at(i), QStringLiteral("http://" TELVORO_DEFAULT_SERVER "/")) << "round " << round;
            // Exactly 20 rows in every thread means the seed ran once and no thread saw a
            // half-seeded table.
            EXPECT_EQ(paramCounts.at(i), 20) << "round " << round;
        }
    }
}

} // namespace
