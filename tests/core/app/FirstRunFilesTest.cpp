// What a new data folder starts with, and what a program without a display still answers.

#include "core/app/DataPaths.h"
#include "core/gateway/SmsInterface.h"

#include "TelvoroVersion.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FirstRunFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_saved = TDataPaths::DataDir();
        TDataPaths::SetDataDir(m_dir.path());
    }
    void TearDown() override { TDataPaths::SetDataDir(m_saved); }

    QString ErrMsgs() const { return m_dir.filePath(QStringLiteral("errmsgs.ini")); }

    QTemporaryDir m_dir;
    QString m_saved;
};

TEST_F(FirstRunFilesTest, NewFolderGetsTheDeploymentsStatusTexts)
{
    TSmsInterface sms;
    // Without the file every refusal reads the same: the text says what is missing.
    EXPECT_EQ(sms.GetErrMsg(QStringLiteral("Func_QueryBalance"), QStringLiteral("102")),
              QStringLiteral("未知错误（缺少状态说明文件 errmsgs.ini）"));

    TDataPaths::InstallDeploymentFiles();
    // The deployment's file as built into the program (by default the loopback gateway's),
    // byte for byte, and the copy is the user's to edit.
    const QByteArray shipped = ReadAll(QStringLiteral(":/deployment/errmsgs.ini"));
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_EQ(ReadAll(ErrMsgs()), shipped);
    EXPECT_TRUE(QFileInfo(ErrMsgs()).isWritable());
    EXPECT_NE(sms.GetErrMsg(QStringLiteral("Func_QueryBalance"), QStringLiteral("102")),
              QStringLiteral("未知错误（缺少状态说明文件 errmsgs.ini）"));

    // A file the user has is never replaced.
    {
        QFile f(ErrMsgs());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Func_QueryBalance]\n102=Own text\n");
    }
    TDataPaths::InstallDeploymentFiles();
    EXPECT_EQ(sms.GetErrMsg(QStringLiteral("Func_QueryBalance"), QStringLiteral("102")), QStringLiteral("Own text"));
}

// --help and --version are answered before the window system is touched: on a machine
// without a display they must not fail.
TEST(ProgramOptions, HelpAndVersionNeedNoDisplay)
{
    const QString program = QStringLiteral(TELVORO_BINARY_DIR "/bin/telvoro");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "telvoro is not built";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const struct
    {
        const char *arg;
        const char *expected;
    } cases[] = {{"--version", "telvoro " TELVORO_VERSION "\n"}, {"-v", "telvoro " TELVORO_VERSION "\n"},
                 {"--help", "--data-dir DIR"}, {"-h", "Usage: telvoro"}};
    for (const auto &c : cases) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {QString::fromLatin1(c.arg)});
        ASSERT_TRUE(p.waitForFinished(30000)) << c.arg;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.arg;
        EXPECT_EQ(p.exitCode(), 0) << c.arg << ": " << p.readAllStandardError().toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().contains(c.expected)) << c.arg;
    }
}

// The three programs say the same version: the project's three numbers, and the revision when
// built from a checkout; never the four-part file version of the about box.
TEST(ProgramOptions, EveryProgramPrintsTheBuildsVersion)
{
    const QString version = QStringLiteral(TELVORO_VERSION);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+(\\+g[0-9a-f]{7,})?$")).match(version).hasMatch())
        << version.toStdString();
    for (const char *program : {"telvoro", "telvoro-cli", "telvoro-gatewaysim"}) {
        const QString path = QStringLiteral(TELVORO_BINARY_DIR "/bin/") + QString::fromLatin1(program);
        if (!QFileInfo::exists(path))
            GTEST_SKIP() << program << " is not built";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(path, {QStringLiteral("--version")});
        ASSERT_TRUE(p.waitForFinished(30000)) << program;
        EXPECT_EQ(p.exitCode(), 0) << program << ": " << p.readAllStandardError().toStdString();
        const QString expected = QString::fromLatin1(program) + u' ' + version + u'\n';
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), expected) << program;
    }
}

} // namespace
