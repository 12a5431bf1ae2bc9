#include "core/app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// A second process is this test binary started again with TELVORO_LOCK_CHILD set to
// "<mode>:<folder>". The environment below then does only that job and ends the process
// before any test runs:
//   try   exit code 0 when the lock could be taken (and gives it back), 1 when refused;
//   hold  takes the lock, prints "held" and waits to be killed.
constexpr char kChildVariable[] = "TELVORO_LOCK_CHILD";

class TLockChildEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const QString job = qEnvironmentVariable(kChildVariable);
        if (job.isEmpty())
            return;
        const QString mode = job.section(QLatin1Char(':'), 0, 0);
        TSingleInstance lock(TSingleInstance::LockName.toString(), job.section(QLatin1Char(':'), 1));
        const bool taken = lock.TryAcquire();
        if (mode == QStringLiteral("hold") && taken) {
            std::printf("held\n");
            std::fflush(stdout);
            QThread::sleep(60);
        }
        lock.Release();
        std::fflush(stdout);
        std::_Exit(taken ? 0 : 1);
    }
};

[[maybe_unused]] ::testing::Environment *const g_childEnvironment =
    ::testing::AddGlobalTestEnvironment(new TLockChildEnvironment);

class SingleInstance : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    void StartChild(QProcess &child, const char *mode) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), QString::fromLatin1(mode) + QLatin1Char(':') + m_dir.path());
        child.setProcessEnvironment(env);
        // The filter must select a test, or gtest skips the environment's set-up.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SingleInstance.*")});
    }

    // Exit code of a child that tries the lock: 0 taken, 1 refused.
    int ChildTry() const
    {
        QProcess child;
        StartChild(child, "try");
        if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit)
            return -1;
        return child.exitCode();
    }

    QTemporaryDir m_dir;
};

TEST_F(SingleInstance, SecondInstanceRefusedUntilReleased)
{
    auto first = std::make_unique<TSingleInstance>(TSingleInstance::LockName.toString(), m_dir.path());
    ASSERT_TRUE(first->TryAcquire());
    EXPECT_TRUE(first->IsHeld());
    EXPECT_TRUE(first->TryAcquire()); // already ours

    EXPECT_EQ(ChildTry(), 1);
    TSingleInstance sameProcess(TSingleInstance::LockName.toString(), m_dir.path());
    EXPECT_FALSE(sameProcess.TryAcquire());

    first->Release();
    EXPECT_FALSE(first->IsHeld());
    EXPECT_EQ(ChildTry(), 0);

    ASSERT_TRUE(first->TryAcquire());
    first.reset(); // the destructor gives it back too
    EXPECT_EQ(ChildTry(), 0);
}

TEST_F(SingleInstance, HolderKilledLeavesTheLockFree)
{
    QProcess holder;
    StartChild(holder, "hold");
    QByteArray output; // gtest's own header comes first
    while (!output.contains("\nheld\n") && holder.waitForReadyRead(30000))
        output += holder.readAllStandardOutput();
    ASSERT_TRUE(output.contains("\nheld\n")) << output.toStdString();

    TSingleInstance lock(TSingleInstance::LockName.toString(), m_dir.path());
    EXPECT_FALSE(lock.TryAcquire());

    holder.kill(); // SIGKILL: no destructor, the lock file stays behind
    ASSERT_TRUE(holder.waitForFinished(30000));
    ASSERT_TRUE(QFile::exists(lock.LockFilePath()));

    EXPECT_TRUE(lock.TryAcquire());
    EXPECT_EQ(ChildTry(), 1);
}

TEST_F(SingleInstance, NoLockFileAtAllDoesNotKeepTheUserOut)
{
    QTemporaryFile plainFile;
    ASSERT_TRUE(plainFile.open());
    TSingleInstance lock(TSingleInstance::LockName.toString(), plainFile.fileName() + QStringLiteral("/run"));
    EXPECT_TRUE(lock.TryAcquire());
    EXPECT_FALSE(lock.IsHeld());
}

TEST_F(SingleInstance, LockLivesInTheSessionRuntimeFolder)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const bool hadSaved = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");

    qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8());
    EXPECT_EQ(TSingleInstance::DefaultFolder(), m_dir.path());
    EXPECT_EQ(TSingleInstance().LockFilePath(), m_dir.path() + QStringLiteral("/Tarnix_SMSCLIENT.lock"));

    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(TSingleInstance::DefaultFolder(), QDir::tempPath() + QStringLiteral("/telvoro-%1").arg(::getuid()));

    if (hadSaved)
        qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
