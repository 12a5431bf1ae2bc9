/*
 * Tests TLogHandler: the first Init writes a log4cplus properties file into the data folder, and
 * each call then adds one timestamped line carrying its level. Later Init calls keep the user's
 * edits, rewriting only the first log-path line. Init also rolls files at a given size, keeps the
 * log private, stays silent when the folder cannot be written, and keeps lines whole across
 * threads. Each test gets a fresh temporary data folder and ends with Shutdown. The helpers read
 * and write whole files, and TStderrCapture redirects descriptor 2 so the tests can check that
 * nothing was printed.
 */
#include "core/app/DataPaths.h"
#include "core/app/LogHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// The properties key whose value is the log path; it is the line a later Init with a log file
// rewrites.
const QString kFileKey = QStringLiteral("log4cplus.appender.fileAppender.File");

// A missing or unreadable file reads as empty, so a log that was never created counts as having no
// lines.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT here only leaves this helper; the calling test continues.
void WriteAll(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Splitting "a\nb\n" gives "a", "b" and "", so the trailing empty piece is dropped to make the
// count equal the entries; an empty file gives an empty list.
QStringList ReadLines(const QString &path)
{
    QStringList lines = QString::fromUtf8(ReadAll(path)).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Collects whatever the process writes to file descriptor 2 while it lives.
class TStderrCapture final
{
public:
    // Both the C++ and C streams are flushed before the swap, so output buffered earlier does not
    // land in the capture. The dup keeps the real stderr for Stop to restore.
    TStderrCapture()
    {
        m_file.open();
        std::cerr.flush();
        std::fflush(stderr);
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    // Restores descriptor 2 even when an ASSERT ends the test early.
    ~TStderrCapture() { Stop(); }

    // Flushes again so output buffered during capture reaches the file. Resetting m_saved to -1
    // makes a second call only reread the file.
    QByteArray Stop()
    {
        if (m_saved >= 0) {
            std::cerr.flush();
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
        }
        return ReadAll(m_file.fileName());
    }

private:
    // Receives everything written to descriptor 2 while capturing.
    QTemporaryFile m_file;
    // Duplicate of the original descriptor 2, or -1 once it has been restored.
    int m_saved = -1;
};

// Each test points the data folder at its own empty temporary folder, so the first Init there
// finds no properties file. TearDown calls Shutdown even after a failed assertion.
class LogHandler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        TDataPaths::SetDataDir(m_dir.path());
    }
    void TearDown() override { TLogHandler::Shutdown(); }

    QString PropsPath() const { return m_dir.filePath(TLogHandler::PropertiesFileName()); }
    // The log path the properties file names when Init gets no file of its own, as the expected
    // File line in the first test shows.
    QString LogPath() const { return m_dir.filePath(QStringLiteral("logs/A.log")); }

    QTemporaryDir m_dir;
};

// Group 1 is the level and group 2 the message; the three digits after the comma come from %q in
// the ConversionPattern.
const QRegularExpression kLine(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}\] \[([A-Z]+)\] (.*)$)"));

TEST_F(LogHandler, FirstStartWritesThePropertiesFileAndOneLinePerEntry)
{
    // Empty path and empty size give the default log path and a 2MB limit.
    TLogHandler::Init(QString(), QString());

    const QStringList expected = {
        QStringLiteral("log4cplus.configDebug=false"),
        QStringLiteral("log4cplus.rootLogger=DEBUG, fileAppender"),
        QStringLiteral("log4cplus.appender.fileAppender=log4cplus::RollingFileAppender"),
        QStringLiteral("log4cplus.appender.fileAppender.MaxFileSize=2MB"),
        kFileKey + QLatin1Char('=') + LogPath(),
        QStringLiteral("log4cplus.appender.fileAppender.Append=true"),
        QStringLiteral("log4cplus.appender.fileAppender.MaxBackupIndex=20"),
        QStringLiteral("log4cplus.appender.fileAppender.CreateDirs=true"),
        QStringLiteral("log4cplus.appender.fileAppender.layout=log4cplus::PatternLayout"),
        QStringLiteral("log4cplus.appender.fileAppender.layout.ConversionPattern=[%D{%Y-%m-%d %H:%M:%S,%q}] [%p] %m%n"),
    };
    // The whole file is compared, so the order of lines and any extra line both matter.
    EXPECT_EQ(ReadLines(PropsPath()), expected);

    TLogHandler::Info(QStringLiteral("text"));
    const QStringList lines = ReadLines(LogPath());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}\] \[INFO\] text$)"))
                    .match(lines.first())
                    .hasMatch())
        << lines.first().toStdString();
}

// With umask 022 a new file would be 0644. The old file left with ReadOther must be tightened as
// well.
TEST_F(LogHandler, LogIsReadableByItsOwnerOnly)
{
    // Entries name accounts and numbers: like the database, the log is no one else's to read,
    // whatever the process's umask, and also when the file was left readable by an older version.
    const mode_t savedMask = ::umask(022);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(LogPath()).absolutePath()));
    {
        QFile old(LogPath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    TLogHandler::Init(QString(), QString());
    TLogHandler::Info(QStringLiteral("text"));
    ::umask(savedMask);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(LogPath()).constData(), &st), 0);
    // Masking with 0777 keeps only the permission bits: the file must be 0600 and its folder 0700.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(LogPath()).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The existing empty file is written to in place, holding just the one entry.
    EXPECT_EQ(ReadLines(LogPath()).size(), 1);
}

TEST_F(LogHandler, EachOperationWritesItsLevelAndTraceIsFilteredByDefault)
{
    TLogHandler::Init(QString(), QString());
    const unsigned char bytes[] = {0x0A, 0xFF};

    // With the root level at DEBUG, the Trace line is filtered out. Write, Debug and DebugA log at
    // DEBUG, and both Hex and TraceHex log "0A FF" at DEBUG.
    TLogHandler::Write(QStringLiteral("write"));
    TLogHandler::Debug(QStringLiteral("debug"));
    TLogHandler::DebugA(QStringLiteral("debugA"));
    TLogHandler::Trace(QStringLiteral("trace"));
    // Non-ASCII text must come back intact through the UTF-8 decoding in ReadLines.
    TLogHandler::Info(QStringLiteral(u"发送短信 ok"));
    TLogHandler::Warn(QStringLiteral("warn"));
    TLogHandler::Error(QStringLiteral("error"));
    TLogHandler::Hex(bytes, 2);
    TLogHandler::TraceHex(bytes, 2);

    const QList<QPair<QString, QString>> expected = {
        {QStringLiteral("DEBUG"), QStringLiteral("write")},  {QStringLiteral("DEBUG"), QStringLiteral("debug")},
        {QStringLiteral("DEBUG"), QStringLiteral("debugA")}, {QStringLiteral("INFO"), QStringLiteral(u"发送短信 ok")},
        {QStringLiteral("WARN"), QStringLiteral("warn")},    {QStringLiteral("ERROR"), QStringLiteral("error")},
        {QStringLiteral("DEBUG"), QStringLiteral("0A FF")},  {QStringLiteral("DEBUG"), QStringLiteral("0A FF")},
    };
    const QStringList lines = ReadLines(LogPath());
    ASSERT_EQ(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = kLine.match(lines.at(i));
        ASSERT_TRUE(m.hasMatch()) << lines.at(i).toStdString();
        EXPECT_EQ(m.captured(1), expected.at(i).first);
        EXPECT_EQ(m.captured(2), expected.at(i).second);
    }
}

TEST_F(LogHandler, RootLevelSetByTheUserIsKept)
{
    TLogHandler::Init(QString(), QString());
    QByteArray props = ReadAll(PropsPath());
    // The user raises the root level to TRACE. A second Init with another log path must leave that
    // line alone, and the trace entry must reach the new file.
    props.replace("rootLogger=DEBUG", "rootLogger=TRACE");
    WriteAll(PropsPath(), props);

    const QString otherLog = m_dir.filePath(QStringLiteral("other/B.log"));
    TLogHandler::Init(otherLog, QString());
    TLogHandler::Trace(QStringLiteral("mobile=13800138000&content=hello"));

    EXPECT_TRUE(ReadAll(PropsPath()).contains("rootLogger=TRACE"));
    const QStringList lines = ReadLines(otherLog);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("] [TRACE] mobile=13800138000&content=hello")));
}

TEST_F(LogHandler, OnlyTheFirstFileLineIsRewritten)
{
    const QByteArray key = kFileKey.toUtf8();
    // Only the first line starting with the key is rewritten, keeping its CRLF or missing line
    // end. A commented copy is kept as it is. A file without the line gets nothing added, and the
    // size argument adds no MaxFileSize line.
    const struct
    {
        const char *name;
        QByteArray before;
        QByteArray after; // with @ standing for the new log path
    } cases[] = {
        {"second File line kept",
         "log4cplus.rootLogger=INFO, fileAppender\n" + key + "=/old/one.log\n#" + key + "=/old/two.log\n",
         "log4cplus.rootLogger=INFO, fileAppender\n" + key + "=@\n#" + key + "=/old/two.log\n"},
        {"line ends kept", "# mine\r\n" + key + "=/old/one.log\r\nlog4cplus.rootLogger=INFO\r\n",
         "# mine\r\n" + key + "=@\r\nlog4cplus.rootLogger=INFO\r\n"},
        {"last line without an end", "a=b\n" + key + "=/old/one.log", "a=b\n" + key + "=@"},
        {"no File line: untouched", "log4cplus.rootLogger=INFO\n# File\n", "log4cplus.rootLogger=INFO\n# File\n"},
    };
    const QString newLog = m_dir.filePath(QStringLiteral("new.log"));
    for (const auto &c : cases) {
        WriteAll(PropsPath(), c.before);
        TLogHandler::Init(newLog, QStringLiteral("5"));
        QByteArray after = c.after;
        // '@' in the expected text becomes the new log path.
        after.replace('@', newLog.toUtf8());
        EXPECT_EQ(ReadAll(PropsPath()), after) << c.name;
    }
}

TEST_F(LogHandler, FilesRollAtTheGivenSize)
{
    // A size of "1" is read as megabytes. Each line is 1000 characters plus about 35 bytes of
    // timestamp, level and newline, so 1300 lines give about 1.35 million bytes. That is more than
    // one 1,048,576-byte file but less than two, so exactly one backup, ".1", exists and the
    // current file is below the limit.
    TLogHandler::Init(QString(), QStringLiteral("1"));
    const QString line(1000, QLatin1Char('x'));
    for (int i = 0; i < 1300; ++i)
        TLogHandler::Debug(line);

    EXPECT_TRUE(QFile::exists(LogPath() + QStringLiteral(".1")));
    EXPECT_FALSE(QFile::exists(LogPath() + QStringLiteral(".2")));
    EXPECT_LT(QFile(LogPath()).size(), 1024 * 1024);
}

// The first case is a path below a plain file. The second is a data folder in /proc, and the third
// is only the log file in /proc.
TEST_F(LogHandler, UnwritablePlacesGiveNoLogsAndNoMessages)
{
    // Running as root ignores permission bits, so the unwritable places are ones that even
    // root cannot write: a folder below a plain file, and a folder of /proc.
    QTemporaryFile plainFile;
    ASSERT_TRUE(plainFile.open());
    const struct
    {
        const char *name;
        QString dataDir;
        QString logfile;
    } cases[] = {
        {"data folder below a file", plainFile.fileName() + QStringLiteral("/data"), QString()},
        {"read-only data folder", QStringLiteral("/proc/self"), QString()},
        {"read-only log folder", m_dir.path(), QStringLiteral("/proc/self/logs/A.log")},
    };
    for (const auto &c : cases) {
        // A working configuration first: a failing Init must also stop it.
        TDataPaths::SetDataDir(m_dir.path());
        // Removing the properties file makes Init write a fresh one for this data folder.
        QFile::remove(PropsPath());
        TLogHandler::Init(QString(), QString());
        TLogHandler::Info(QStringLiteral("before"));

        // Capture starts after the working Init, so only the failing Init and the calls after it
        // are checked.
        TStderrCapture capture;
        TDataPaths::SetDataDir(c.dataDir);
        TLogHandler::Init(c.logfile, QString());
        TLogHandler::Error(QStringLiteral("after"));
        TLogHandler::Trace(QStringLiteral("after"));
        const unsigned char byte = 1;
        TLogHandler::Hex(&byte, 1);
        EXPECT_EQ(capture.Stop().toStdString(), "") << c.name;
        // "after" must not reach the log of the earlier working configuration either.
        EXPECT_FALSE(ReadAll(LogPath()).contains("after")) << c.name;
    }
}

TEST_F(LogHandler, ManyThreadsWriteWholeLines)
{
    // 8 threads each write 400 unique messages, alternating Info and Debug, padded to make
    // interleaving likely. Every line must match the whole format, and 3200 distinct messages must
    // appear, so none are lost, merged or duplicated.
    TLogHandler::Init(QString(), QString());
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    const QString padding(200, QLatin1Char('p'));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &padding] {
            for (int i = 0; i < kLines; ++i)
                (i % 2 ? TLogHandler::Info : TLogHandler::Debug)(QStringLiteral("t%1 n%2 ").arg(t).arg(i) + padding);
        });
    for (std::thread &thread : threads)
        thread.join();

    const QRegularExpression message(QStringLiteral("^t(\\d+) n(\\d+) p{200}$"));
    QSet<QString> seen;
    const QStringList lines = ReadLines(LogPath());
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = kLine.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        ASSERT_TRUE(message.match(m.captured(2)).hasMatch()) << line.toStdString();
        seen.insert(m.captured(2));
    }
    EXPECT_EQ(lines.size(), kThreads * kLines);
    EXPECT_EQ(seen.size(), kThreads * kLines);
}

// Each byte becomes two upper-case digits joined by single blanks with no trailing blank. Empty
// input gives empty text, and a null pointer gives empty text whatever the length.
TEST(ToHex, TwoUpperCaseDigitsPerByteSeparatedByBlanks)
{
    const struct
    {
        QByteArray bytes;
        const char *hex;
    } cases[] = {
        {QByteArray("\x0A\xFF", 2), "0A FF"},
        {QByteArray("\x00", 1), "00"},
        {QByteArray("\x01\x23\xab\xcd\xef", 5), "01 23 AB CD EF"},
        {QByteArray(), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TLogHandler::ToHex(c.bytes.constData(), int(c.bytes.size())).toStdString(), c.hex);
    EXPECT_EQ(TLogHandler::ToHex(nullptr, 3), QString());
}

} // namespace
