#include "PasswordPrompt.h"

#include "CliOutput.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

QString ReadPipedLine()
{
    static QTextStream in(stdin);
    return in.readLine();
}

void Ask(const QString &prompt)
{
    Err() << prompt;
    Err().flush();
}

#ifdef Q_OS_WIN

// The console's own switch for the echo; a Ctrl+C ends the process, and the console's mode
// belongs to the process, so nothing stays behind.
QString ReadWithoutEcho(const QString &prompt)
{
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = GetConsoleMode(in, &mode);
    if (console)
        SetConsoleMode(in, mode & ~DWORD(ENABLE_ECHO_INPUT));
    Ask(prompt);
    const QString line = ReadPipedLine();
    if (console)
        SetConsoleMode(in, mode);
    Err() << Qt::endl; // the console does not echo the line end either
    return line;
}

#else

struct termios g_saved;
volatile sig_atomic_t g_echoOff = 0;

void RestoreEcho()
{
    if (g_echoOff) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved); // what is typed after the line stays
        g_echoOff = 0;
    }
}

// Ctrl+C, a hang-up or a kill while the echo is off: put the terminal back, then end the way
// the signal would have.
void OnSignalWhileReading(int signal)
{
    RestoreEcho();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Turns the echo off, and only then asks: what is typed in answer to the question is never
// shown. Typed ahead of the question, it is dropped (and was shown), as getpass does. Reads the
// line byte by byte from the descriptor: nothing past the line end is taken from the
// terminal, and no buffer of a stream holds the secret afterwards.
QString ReadWithoutEcho(const QString &prompt)
{
    if (tcgetattr(STDIN_FILENO, &g_saved) != 0) {
        Ask(prompt);
        return ReadPipedLine();
    }
    struct termios quiet = g_saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL; // the line end still shows, so the next output starts a line
    const int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction previous[std::size(caught)] = {};
    struct sigaction restore = {};
    restore.sa_handler = OnSignalWhileReading;
    sigemptyset(&restore.sa_mask);
    for (size_t i = 0; i < std::size(caught); ++i)
        sigaction(caught[i], &restore, &previous[i]);
    g_echoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    Ask(prompt);

    QByteArray line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1 && c != '\n')
            line += c;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    RestoreEcho();
    for (size_t i = 0; i < std::size(caught); ++i)
        sigaction(caught[i], &previous[i], nullptr);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

#endif

} // namespace

bool StdinIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) == 1;
#endif
}

QString ReadSecretLine(const QString &prompt)
{
    if (!StdinIsTerminal())
        return ReadPipedLine();
    return ReadWithoutEcho(prompt);
}
