// telvoro-cli at a terminal: the passwords are asked for on a pseudo-terminal with the echo
// off, what is typed never shows, and the terminal gets its echo back whatever ends the read.

#include "LoopbackGateway.h"

#include <QByteArray>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

extern char **environ;

namespace {

/// What the terminal showed, how the program ended, and whether the terminal echoes again.
struct TTerminalRun
{
    QByteArray screen;
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    bool echoAfter = false;
};

/// A step of the person at the terminal: wait until `waitFor` shows, then type `type`.
struct TKeys
{
    QByteArray waitFor;
    QByteArray type;
};

class CliTerminal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_cli = QStringLiteral(TELVORO_BINARY_DIR "/bin/telvoro-cli").toLocal8Bit();
        ASSERT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(m_cli))) << "telvoro-cli is built with the tests";
        ASSERT_TRUE(TLoopbackGateway::WriteErrMsgs(m_dir.path()));
    }

    // Runs the program with a pseudo-terminal as its controlling terminal and standard streams.
    TTerminalRun RunOnTerminal(const QStringList &args, const std::vector<TKeys> &keys)
    {
        // Everything the child needs is made before the fork: the test process has threads.
        std::vector<QByteArray> argStore{
            m_cli,       "--data-dir", m_dir.path().toLocal8Bit(), "--server", gw.ServerIp().toLocal8Bit(),
            "--account", "demo"};
        for (const QString &a : args)
            argStore.push_back(a.toUtf8());
        std::vector<char *> argv;
        for (QByteArray &a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<QByteArray> envStore;
        for (char **e = environ; *e; ++e) {
            const QByteArray entry(*e);
            if (!entry.startsWith("TELVORO_PASSWORD=") && !entry.startsWith("TELVORO_NEW_PASSWORD=") &&
                !entry.startsWith("LANG=") && !entry.startsWith("LC_ALL="))
                envStore.push_back(entry);
        }
        envStore.push_back("LC_ALL=C.UTF-8");
        std::vector<char *> envp;
        for (QByteArray &e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        TTerminalRun run;
        int master = -1;
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        EXPECT_GT(pid, 0);
        if (pid <= 0)
            return run;

        size_t step = 0;
        for (;;) {
            if (step < keys.size() && run.screen.contains(keys[step].waitFor)) {
                EXPECT_EQ(write(master, keys[step].type.constData(), size_t(keys[step].type.size())),
                          keys[step].type.size());
                ++step;
                continue;
            }
            pollfd fd{master, POLLIN, 0};
            if (poll(&fd, 1, 30000) <= 0) {
                ADD_FAILURE() << "the program stopped answering; the screen: " << run.screen.toStdString();
                kill(pid, SIGKILL);
                break;
            }
            char buffer[512];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) // EIO: the program closed the terminal
                break;
            run.screen.append(buffer, n);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        run.exited = WIFEXITED(status);
        run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        termios t{};
        run.echoAfter = tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO);
        close(master);
        return run;
    }

    QTemporaryDir m_dir;
    TLoopbackGateway gw;
    QByteArray m_cli;
};

TEST_F(CliTerminal, PasswordsAreAskedForAndNeverShown)
{
    const QByteArray prompt = u"密码："_s.toUtf8();
    const QByteArray balance = u"行业短信，余量5000条"_s.toUtf8();
    const struct
    {
        const char *name;
        QStringList args;
        std::vector<TKeys> keys;
        QByteArray shows; ///< on the screen after the answer
    } cases[] = {
        {"--password-stdin", {u"--password-stdin"_s, u"balance"_s}, {{prompt, "demo123\n"}}, balance},
        {"neither the variable nor the option", {u"balance"_s}, {{prompt, "demo123\n"}}, balance},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TTerminalRun run = RunOnTerminal(c.args, c.keys);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 0) << run.screen.toStdString();
        EXPECT_TRUE(run.screen.contains(prompt)) << run.screen.toStdString();
        EXPECT_TRUE(run.screen.contains(c.shows)) << run.screen.toStdString();
        EXPECT_FALSE(run.screen.contains("demo123")) << run.screen.toStdString();
        EXPECT_TRUE(run.echoAfter);
    }
}

TEST_F(CliTerminal, NewPasswordIsNotShownEither)
{
    const TTerminalRun run =
        RunOnTerminal({u"--password-stdin"_s, u"change-password"_s},
                      {{u"密码："_s.toUtf8(), "demo123\n"}, {u"新密码："_s.toUtf8(), "N3w!pass\n"}});
    EXPECT_EQ(run.exitCode, 0) << run.screen.toStdString();
    EXPECT_EQ(gw->Password(u"demo"_s), u"N3w!pass"_s);
    EXPECT_FALSE(run.screen.contains("demo123")) << run.screen.toStdString();
    EXPECT_FALSE(run.screen.contains("N3w!pass")) << run.screen.toStdString();
    EXPECT_TRUE(run.echoAfter);
}

// Ctrl+C at the question ends the program as Ctrl+C does, and leaves a terminal that echoes.
TEST_F(CliTerminal, InterruptAtThePromptGivesTheEchoBack)
{
    const TTerminalRun run = RunOnTerminal({u"balance"_s}, {{u"密码："_s.toUtf8(), "dem\x03"}});
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_TRUE(run.echoAfter);
    EXPECT_EQ(gw->Requests().size(), 0);
}

} // namespace
