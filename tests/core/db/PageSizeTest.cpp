// Files of two cipher page sizes side by side: new files have 4 KiB pages, files of earlier
// versions 1 KiB ones (the fixture was written by an earlier version of the command-line program:
// one send of three numbers). Both open, both are written, and backups go either way.

#include "DbTestHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kNotADatabase = 26; // SQLITE_NOTADB

const QString kOldFixture = QStringLiteral(TELVORO_FIXTURES_DIR "/db/msgkeep-1k.db");
// What the fixture's one send stored.
const QString kOldSend = QStringLiteral("老格式的文件|3|3");

class PageSizeTest : public DbFolderTest
{
protected:
    QString Path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    // `folder` under the test folder with the earlier version's file as its "msgkeep.db".
    QString OldDataDir(const QString &folder)
    {
        const QString data = Path(folder);
        EXPECT_TRUE(QDir().mkpath(data));
        EXPECT_TRUE(QFile::copy(kOldFixture, data + QStringLiteral("/msgkeep.db")));
        QFile::setPermissions(data + QStringLiteral("/msgkeep.db"), QFile::ReadOwner | QFile::WriteOwner);
        return data;
    }
    QString NewDataDir(const QString &folder)
    {
        const QString data = Path(folder);
        EXPECT_TRUE(QDir().mkpath(data));
        TDataModule1 dm(data);
        EXPECT_TRUE(dm.IsOpen()) << dm.LastError();
        return data;
    }

    static int FilePageSize(const QString &file)
    {
        Database db;
        return db.open(file, TDataModule1::DatabaseKey(), Database::OpenMode::ReadOnly) ? db.pageSize() : -1;
    }
};

TEST_F(PageSizeTest, EachFileOpensAtItsOwnPageSizeAndOnlyWithItsKey)
{
    struct Case
    {
        const char *name;
        int written; // 0: the fixture of the earlier version
        int expected;
    };
    const Case cases[] = {{"new file", Database::kPageSize, 4096},
                          {"1 KiB file", Database::kOldPageSize, 1024},
                          {"earlier version's file", 0, 1024}};
    const QString key = TDataModule1::DatabaseKey();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Path(QString::fromUtf8(c.name) + QStringLiteral(".db"));
        if (c.written == 0) {
            ASSERT_TRUE(QFile::copy(kOldFixture, file));
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        } else {
            Database db;
            ASSERT_TRUE(db.open(file, key, Database::OpenMode::ReadWriteCreate, c.written));
            ASSERT_TRUE(db.exec(QStringLiteral("create table SmsRecords (SmsNote, TotalCount, SendCount);"
                                               "insert into SmsRecords values('老格式的文件', 3, 3)")));
        }
        {
            Database db;
            ASSERT_TRUE(db.open(file, key)) << db.errorText();
            EXPECT_EQ(db.pageSize(), c.expected);
            // A write at that size, with more pages than the first; read back after reopening.
            ASSERT_TRUE(db.exec(QStringLiteral("create table Added (v); insert into Added "
                                               "select hex(randomblob(200)) from (select 1 union all select 2 union all "
                                               "select 3 union all select 4 union all select 5 union all select 6)")));
        }
        Database db;
        ASSERT_TRUE(db.open(file, key, Database::OpenMode::ReadOnly)) << db.errorText();
        EXPECT_EQ(db.pageSize(), c.expected);
        EXPECT_EQ(Rows(db, QStringLiteral("select SmsNote, TotalCount, SendCount from SmsRecords")),
                  QStringList{kOldSend});
        EXPECT_EQ(Count(db, QStringLiteral("Added")), 6);

        // A wrong key fails at open whatever the page size, with the engine's code.
        Database wrong;
        EXPECT_FALSE(wrong.open(file, QStringLiteral("another key"), Database::OpenMode::ReadOnly));
        EXPECT_EQ(wrong.errorCode(), kNotADatabase) << wrong.errorText();
        EXPECT_FALSE(wrong.isOpen());
    }
}

// The first read plays back the rollback journal a write cut short left behind, at the page size
// of the journal; the file must come back as it was before that write.
TEST_F(PageSizeTest, AWriteKilledHalfwayIsRolledBackAtEitherPageSize)
{
    for (const int pageSize : {Database::kOldPageSize, Database::kPageSize}) {
        SCOPED_TRACE(pageSize);
        const QString file = Path(QStringLiteral("killed-%1.db").arg(pageSize));
        const QString key = TDataModule1::DatabaseKey();
        {
            Database db;
            ASSERT_TRUE(db.open(file, key, Database::OpenMode::ReadWriteCreate, pageSize));
            ASSERT_TRUE(db.exec(QStringLiteral("create table t (v); insert into t values('before')")));
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A small cache spills the changed pages into the file before the commit, so the file
            // is half written when the process dies.
            Database db;
            if (!db.open(file, key, Database::OpenMode::ReadWrite) || !db.exec(QStringLiteral("PRAGMA cache_size=2")) ||
                !db.exec(QStringLiteral("BEGIN")))
                _exit(1);
            for (int i = 0; i < 400; ++i)
                db.exec(QStringLiteral("insert into t values(hex(randomblob(300)))"));
            ::kill(::getpid(), SIGKILL);
            _exit(2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << WEXITSTATUS(status);
        ASSERT_GT(QFileInfo(file + QStringLiteral("-journal")).size(), 0);

        Database db;
        ASSERT_TRUE(db.open(file, key)) << db.errorText();
        EXPECT_EQ(db.pageSize(), pageSize);
        EXPECT_EQ(Rows(db, QStringLiteral("select v from t")), QStringList{QStringLiteral("before")});
        EXPECT_EQ(Rows(db, QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    }
}

// Backups keep the page size of the file they copy; a restore brings the backup's file back
// whatever the current file's size, with its key and its rows.
TEST_F(PageSizeTest, BackupAndRestoreAcrossPageSizes)
{
    struct Case
    {
        const char *name;
        bool backupOld; // the backed-up file is the earlier version's
        bool restoreIntoOld;
    };
    const Case cases[] = {{"1 KiB into 4 KiB", true, false},
                          {"4 KiB into 1 KiB", false, true},
                          {"1 KiB into 1 KiB", true, true},
                          {"4 KiB into 4 KiB", false, false}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const QString from = c.backupOld ? OldDataDir(QStringLiteral("from%1").arg(n))
                                         : NewDataDir(QStringLiteral("from%1").arg(n));
        const QString into = c.restoreIntoOld ? OldDataDir(QStringLiteral("into%1").arg(n))
                                              : NewDataDir(QStringLiteral("into%1").arg(n));
        const QString backup = Path(QStringLiteral("backup%1.db").arg(n));
        const int fromSize = c.backupOld ? Database::kOldPageSize : Database::kPageSize;
        {
            TDataModule1 dm(from);
            ASSERT_TRUE(dm.IsOpen()) << dm.LastError();
            dm.SetSystemParam(QStringLiteral("Marker"), QStringLiteral("备份'%1").arg(n));
            ASSERT_TRUE(dm.BackupDatabase(backup)) << dm.LastError();
        }
        EXPECT_EQ(FilePageSize(backup), fromSize);

        TDataModule1 dm(into);
        ASSERT_TRUE(dm.IsOpen()) << dm.LastError();
        dm.SetSystemParam(QStringLiteral("Marker"), QStringLiteral("replaced"));
        ASSERT_TRUE(dm.TryNewDatabase(backup));
        dm.Close();
        ASSERT_TRUE(dm.RestoreDatabase(backup)) << dm.LastError();

        TDataModule1 reopened(into);
        ASSERT_TRUE(reopened.IsOpen()) << reopened.LastError();
        EXPECT_EQ(reopened.Db().pageSize(), fromSize);
        EXPECT_EQ(reopened.GetSystemParam(QStringLiteral("Marker"), QString()), QStringLiteral("备份'%1").arg(n));
        EXPECT_EQ(Rows(reopened.Db(), QStringLiteral("select SmsNote, TotalCount, SendCount from SmsRecords")),
                  c.backupOld ? QStringList{kOldSend} : QStringList{});
        // The restored file takes writes at its own size and backs up again.
        reopened.SetSystemParam(QStringLiteral("Marker"), QStringLiteral("after"));
        ASSERT_TRUE(reopened.BackupDatabase(backup + QStringLiteral(".again"))) << reopened.LastError();
        EXPECT_EQ(FilePageSize(backup + QStringLiteral(".again")), fromSize);
    }
}

} // namespace
