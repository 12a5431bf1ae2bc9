// telvoro-cli backup, backups, restore and accounts as a script or cron job sees them: exit
// status, output, and the data folder afterwards.

#include "DbTestHelpers.h"
#include "CliRun.h"

#include "core/account/SignIn.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

#include <sys/resource.h>

namespace {

using TRun = TCliRun;

// Each test gets its own data folder and an open module on it. Tests then run the command-line
// tool as a separate process against that folder and compare exit status, output and file bytes.
class CliData : public DbFolderTest
{
protected:
    // The tool is looked up in the build tree, so the test stops at once if it was not built
    // alongside.
    void SetUp() override
    {
        m_cli = QStringLiteral(TELVORO_BINARY_DIR "/bin/telvoro-cli");
        ASSERT_TRUE(QFileInfo::exists(m_cli)) << "telvoro-cli is built with the tests";
        ASSERT_TRUE(m_runtime.isValid());
        dm = OpenModule();
        ASSERT_TRUE(dm->IsOpen()) << dm->LastError();
    }

    /// Runs the tool on the data folder. `fileSizeLimit` > 0: no file the tool writes may grow
    /// past that many bytes, as on a nearly full disk.
    TRun Run(const QStringList &args, rlim_t fileSizeLimit = 0)
    {
        // The child runs with the user's environment, minus the password variable and with its own
        // runtime folder, so nothing set in the caller's shell changes what the tool does.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the runtime directory at this fixture's temporary folder, which lives as long as
        // the fixture.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        // Removing the password variable keeps the tool from picking up a password that happens to
        // be set where the tests run.
        env.remove(QStringLiteral("TELVORO_PASSWORD"));
        p.setProcessEnvironment(env);
        if (fileSizeLimit > 0) {
            // The modifier runs in the child after fork and before exec, so only the tool gets the
            // limit and the test process keeps writing freely.
            p.setChildProcessModifier([fileSizeLimit] {
                rlimit limit{};
                // Reads the current limits first so only the soft limit changes and the hard limit
                // stays as it was.
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = fileSizeLimit;
                setrlimit(RLIMIT_FSIZE, &limit);
                // Without ignoring SIGXFSZ, a write past the limit would kill the tool; ignored,
                // the write fails with EFBIG and the tool must report it.
                std::signal(SIGXFSZ, SIG_IGN);
            });
        }
        p.start(m_cli, QStringList{QStringLiteral("--data-dir"), DataDir()} + args);
        // A run that does not finish within 60 seconds fails the test, but its partial output is
        // still returned.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QString Marker()
    {
        // The Marker parameter shows which copy of the database is in place after a backup or
        // restore.
        return dm->GetSystemParam(QStringLiteral("Marker"), QString());
    }

    // Lists only regular files in the backup folder, so a safety copy left by a restore shows up
    // in the count.
    QStringList BackupFiles() const { return QDir(DataDir() + QStringLiteral("/dbbacks")).entryList(QDir::Files); }

    QTemporaryDir m_runtime;
    QString m_cli;
    std::unique_ptr<TDataModule1> dm;
};

TEST_F(CliData, BackupListAndRestoreGoThroughACheckedCopy)
{
    dm->SetSystemParam(QStringLiteral("Marker"), QStringLiteral("in the backup"));
    TRun r = Run({QStringLiteral("backup"), QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QString backup = r.Json().toObject().value(QStringLiteral("file")).toString();
    // The backup lands in the backup folder and is named by fourteen digits of time.
    EXPECT_EQ(QFileInfo(backup).absolutePath(), QFileInfo(DataDir() + QStringLiteral("/dbbacks")).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(backup).fileName().contains(QRegularExpression(QStringLiteral("^\\d{14}\\.db$")))) << backup;
    EXPECT_TRUE(dm->TryNewDatabase(backup));

    // The list says which files of the folder would restore.
    ASSERT_TRUE(WriteBytes(DataDir() + QStringLiteral("/dbbacks/19990101000000.db"), QByteArray(8192, 'x')));
    // The junk file, named for an earlier time, comes first in the list. Its time is read from the
    // name, and it is marked as not opening.
    r = Run({QStringLiteral("backups"), QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonArray list = r.Json().toArray();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).toObject().value(QStringLiteral("time")).toString(), QStringLiteral("1999-01-01 00:00:00"));
    EXPECT_FALSE(list.at(0).toObject().value(QStringLiteral("opens")).toBool());
    EXPECT_EQ(list.at(1).toObject().value(QStringLiteral("file")).toString(), backup);
    EXPECT_TRUE(list.at(1).toObject().value(QStringLiteral("opens")).toBool());

    dm->SetSystemParam(QStringLiteral("Marker"), QStringLiteral("current"));
    // Closing the module before the byte snapshot ensures the file on disk is what the tool will
    // see and must leave untouched.
    dm.reset();
    const QByteArray current = ReadBytes(DbFile());
    struct Refused
    {
        const char *name;
        QStringList args;
        int exitCode;
    };
    // A missing --yes ends with exit 2, while a file that does not open or does not exist ends
    // with exit 1. In every case the database bytes stay the same.
    const Refused refusals[] = {
        {"without --yes", {QStringLiteral("restore"), backup}, 2},
        {"a file that does not open", {QStringLiteral("restore"), DataDir() + QStringLiteral("/dbbacks/19990101000000.db"),
                                       QStringLiteral("--yes")}, 1},
        {"no such file", {QStringLiteral("restore"), DataDir() + QStringLiteral("/none.db"), QStringLiteral("--yes")}, 1},
    };
    for (const Refused &c : refusals) {
        SCOPED_TRACE(c.name);
        r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_EQ(ReadBytes(DbFile()), current);
    }
    // A send that runs in another program holds its lock beside the database.
    {
        // The lock is taken without waiting. While this object holds it, the tool must refuse the
        // restore with the code "refused".
        QLockFile sending(DataDir() + QStringLiteral("/msgkeep.db.sending-1"));
        ASSERT_TRUE(sending.tryLock(0));
        r = Run({QStringLiteral("restore"), backup, QStringLiteral("--yes"), QStringLiteral("--json")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.Json().toObject().value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
                  QStringLiteral("refused"));
        EXPECT_EQ(ReadBytes(DbFile()), current);
    }
    // Only the backup and the junk file are there, so none of the refused restores wrote a safety
    // copy.
    EXPECT_EQ(BackupFiles().size(), 2) << "no safety copy for a restore that did not happen";

    // The successful restore reports where it put the copy of the file it replaced.
    r = Run({QStringLiteral("restore"), backup, QStringLiteral("--yes"), QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QString safety = r.Json().toObject().value(QStringLiteral("safetyCopy")).toString();
    dm = OpenModule();
    EXPECT_EQ(Marker(), QStringLiteral("in the backup"));
    Database copy;
    // The safety copy opens with the database key and still holds the value that was current
    // before the restore.
    ASSERT_TRUE(copy.open(safety, TDataModule1::DatabaseKey(), Database::OpenMode::ReadOnly)) << copy.errorText();
    EXPECT_EQ(Rows(copy, QStringLiteral("select ParamValue from SystemParams where ParamName='Marker'")),
              QStringList{QStringLiteral("current")});
}

// No room on the disk: the backup fails with the reason and exit 1, and a restore stops before
// it changes anything, because the copy of the current file cannot be written.
TEST_F(CliData, WithoutRoomOnTheDiskNothingChangesAndTheReasonIsGiven)
{
    dm->SetSystemParam(QStringLiteral("Marker"), QStringLiteral("in the backup"));
    const QString backup = DataDir() + QStringLiteral("/old.db");
    // The backup to restore is written while the disk has no limit.
    ASSERT_TRUE(dm->BackupDatabase(backup));
    dm->SetSystemParam(QStringLiteral("Marker"), QStringLiteral("current"));
    // A parameter of about one megabyte makes the current file larger than the 256 KiB limit, so
    // no full copy of it can be written.
    dm->SetSystemParam(QStringLiteral("Filler"), QString(1 << 20, QLatin1Char('x')));
    dm.reset();
    const QByteArray current = ReadBytes(DbFile());
    constexpr rlim_t kRoom = 256 * 1024;

    TRun r = Run({QStringLiteral("backup")}, kRoom);
    EXPECT_EQ(r.exitCode, 1);
    // Plain output starts with the backup-failure text and carries the system's reason for the
    // exceeded file size.
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("备份失败！"))) << r.err;
    EXPECT_TRUE(r.err.contains(QStringLiteral("文件大小超出限制"))) << r.err;
    r = Run({QStringLiteral("backup"), QStringLiteral("--json")}, kRoom);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.Json().toObject().value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
              QStringLiteral("file"));

    // The restore has to copy the current file first. That copy hits the limit, so the restore
    // gives up before touching the database.
    r = Run({QStringLiteral("restore"), backup, QStringLiteral("--yes")}, kRoom);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("无法先备份当前的数据库，恢复已取消"))) << r.err;
    EXPECT_TRUE(r.err.contains(QStringLiteral("文件大小超出限制"))) << r.err;
    EXPECT_EQ(ReadBytes(DbFile()), current);
    // No half-written copy is left in the backup folder.
    EXPECT_TRUE(BackupFiles().isEmpty()) << BackupFiles().join(u' ');
}

// "accounts forget" removes the account with the highest id from the sign-in list; the next
// new account sees none of its customers, and the forgotten one gets them back.
TEST_F(CliData, ForgettingAnAccountKeepsItsIdAndItsData)
{
    ASSERT_TRUE(SignInLocalUser(*dm, QStringLiteral("agent00"), QStringLiteral("pw"), true));
    ASSERT_TRUE(SignInLocalUser(*dm, QStringLiteral("agent01"), QStringLiteral("pw"), true));
    // agent01 is signed in last, so UserId now holds its id.
    const int agentId = dm->UserId;
    Statement add(dm->Db(), QStringLiteral("insert into CustomerInfo (UserId,Name,MobileNumber) values(?,'张三','13800000001')"));
    add.bind(1, agentId);
    ASSERT_TRUE(add.exec());

    TRun r = Run({QStringLiteral("accounts"), QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.Json().toArray().size(), 2);
    // agent01 has the highest id, and it is the account forgotten.
    r = Run({QStringLiteral("accounts"), QStringLiteral("forget"), QStringLiteral("agent01")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Run({QStringLiteral("accounts")});
    // The first line of plain output is a header; the one remaining tab-separated line is agent00.
    EXPECT_EQ(r.out.split(u'\n', Qt::SkipEmptyParts).mid(1), QStringList{QStringLiteral("agent00\t是")});
    // An unknown name is refused with exit 1.
    r = Run({QStringLiteral("accounts"), QStringLiteral("forget"), QStringLiteral("nobody"), QStringLiteral("--json")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.Json().toObject().value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
              QStringLiteral("refused"));

    // Counts customers of whichever account is signed in now. A query that yields no row gives -1,
    // which tells it apart from zero.
    const auto customers = [this] {
        Statement q(dm->Db(), QStringLiteral("select count(*) from CustomerInfo where UserId=?"));
        q.bind(1, dm->UserId);
        return q.step() ? q.columnInt(0) : -1;
    };
    ASSERT_TRUE(SignInLocalUser(*dm, QStringLiteral("user01"), QStringLiteral("pw"), false));
    // The new account gets a different id from the forgotten one, so it cannot see that account's
    // customer.
    EXPECT_NE(dm->UserId, agentId);
    EXPECT_EQ(customers(), 0);
    // Signing in again as agent01 gives back the same id and with it the customer row.
    ASSERT_TRUE(SignInLocalUser(*dm, QStringLiteral("agent01"), QStringLiteral("pw"), false));
    EXPECT_EQ(dm->UserId, agentId);
    EXPECT_EQ(customers(), 1);
}

// A file that needs an upgrade which cannot be written (here: no room for the engine's journal)
// stops every command at once with the reason and exit 1, instead of exit 0 and a failure at
// the first write.
TEST_F(CliData, AFailedUpgradeAtStartStopsTheCommandWithTheReason)
{
    ASSERT_TRUE(SignInLocalUser(*dm, QStringLiteral("shop"), QStringLiteral("pw"), false));
    // Setting user_version to 0 makes the next open run the upgrade from its first step.
    ASSERT_TRUE(dm->Db().exec(QStringLiteral("PRAGMA user_version=0")));
    dm.reset();
    const QByteArray before = ReadBytes(DbFile());
    const QStringList commands[] = {
        {QStringLiteral("--account"), QStringLiteral("shop"), QStringLiteral("groups")},
        {QStringLiteral("--account"), QStringLiteral("shop"), QStringLiteral("optout"), QStringLiteral("list")},
        {QStringLiteral("backups")},
    };
    for (const QStringList &args : commands) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        // A 512-byte file limit leaves no room for the engine's journal, so the upgrade cannot be
        // written.
        const TRun r = Run(args, 512);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("操作数据库出错>>无法升级数据库（第1步）："))) << r.err;
        // The file keeps its bytes, so the failed upgrade left nothing half applied.
        EXPECT_EQ(ReadBytes(DbFile()), before);
    }
    // Without the limit, the same command upgrades the file and succeeds.
    const TRun r = Run({QStringLiteral("--account"), QStringLiteral("shop"), QStringLiteral("groups")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

} // namespace
