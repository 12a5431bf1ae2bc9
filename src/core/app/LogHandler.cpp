#include "core/app/LogHandler.h"

#include "core/app/DataPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

#include <log4cplus/configurator.h>
#include <log4cplus/helpers/loglog.h>
#include <log4cplus/hierarchy.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Key of the log file path; Init rewrites the first line that carries it.
constexpr char kFileKey[] = "log4cplus.appender.fileAppender.File";

QMutex g_initMutex;                 // one Init at a time
std::atomic<bool> g_enabled{false}; // false until a configuration took effect

void PrepareLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        log4cplus::initialize();
        // The library reports its own trouble (an unwritable log folder, a bad property) on
        // stderr; logging must stay silent whatever goes wrong, so that output is switched off.
        log4cplus::helpers::getLogLog().setQuietMode(true);
    });
}

QByteArray DefaultProperties(const QString &logfile, const QString &filesize)
{
    const QByteArray file = logfile.toUtf8();
    const QByteArray size = filesize.toUtf8();
    QByteArray text;
    text += "log4cplus.configDebug=false\n";
    text += "log4cplus.rootLogger=DEBUG, fileAppender\n";
    text += "log4cplus.appender.fileAppender=log4cplus::RollingFileAppender\n";
    text += "log4cplus.appender.fileAppender.MaxFileSize=" + size + "MB\n";
    text += QByteArray(kFileKey) + '=' + file + '\n';
    text += "log4cplus.appender.fileAppender.Append=true\n";
    text += "log4cplus.appender.fileAppender.MaxBackupIndex=20\n";
    // Without it a missing logs folder silently loses every line.
    text += "log4cplus.appender.fileAppender.CreateDirs=true\n";
    text += "log4cplus.appender.fileAppender.layout=log4cplus::PatternLayout\n";
    text += "log4cplus.appender.fileAppender.layout.ConversionPattern=[%D{%Y-%m-%d %H:%M:%S,%q}] [%p] %m%n\n";
    return text;
}

// Replaces the first line that contains "<file key>=" by the key, "=" and `logfile`, keeping
// the line's own ending. Returns false when no line carries the key.
bool ReplaceFileLine(QByteArray &text, const QString &logfile)
{
    const QByteArray needle = QByteArray(kFileKey) + '=';
    const qsizetype hit = text.indexOf(needle);
    if (hit < 0)
        return false;
    const qsizetype lineStart = text.lastIndexOf('\n', hit) + 1;
    qsizetype lineEnd = text.indexOf('\n', hit);
    if (lineEnd < 0)
        lineEnd = text.size();
    if (lineEnd > lineStart && text.at(lineEnd - 1) == '\r')
        --lineEnd;
    text.replace(lineStart, lineEnd - lineStart, QByteArray(needle + logfile.toUtf8()));
    return true;
}

bool WriteWhole(const QString &path, const QByteArray &text)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(text);
    return out.commit();
}

// Brings the properties file up to date; false when it cannot be read or written.
bool PrepareProperties(const QString &path, const QString &logfile, const QString &filesize)
{
    QFile in(path);
    if (!in.exists())
        return WriteWhole(path, DefaultProperties(logfile, filesize));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = in.readAll();
    in.close();
    if (!ReplaceFileLine(text, logfile))
        return true; // nothing to update: the user's file stays as it is
    return WriteWhole(path, text);
}

// Creates the log folder and file readable by their owner only (the logger itself would create
// them with the default mode). A file rolled over later is new, but inside that folder.
void MakePrivate(const QString &logfile)
{
    const QFileInfo info(logfile);
    const QString folder = info.absolutePath();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray native = QFile::encodeName(logfile);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    QFile::setPermissions(logfile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void Log(log4cplus::LogLevel level, const QString &msg) noexcept
{
    if (!g_enabled.load(std::memory_order_acquire))
        return;
    try {
        log4cplus::Logger root = log4cplus::Logger::getRoot();
        if (root.isEnabledFor(level))
            root.forcedLog(level, msg.toStdString());
    } catch (...) {
        // Logging never fails its caller.
    }
}

} // namespace

void TLogHandler::Init(const QString &logfile, const QString &filesize, const QString &propertiesName)
{
    QMutexLocker lock(&g_initMutex);
    g_enabled.store(false, std::memory_order_release);
    try {
        PrepareLibrary();
        log4cplus::Logger::getDefaultHierarchy().resetConfiguration();

        if (TDataPaths::DataDir().isEmpty())
            return;
        const QString file = logfile.isEmpty() ? TDataPaths::FilePath(QStringLiteral("logs/A.log")) : logfile;
        const QString size = filesize.isEmpty() ? QStringLiteral("2") : filesize;
        const QString propsPath =
            TDataPaths::FilePath(propertiesName.isEmpty() ? PropertiesFileName() : propertiesName);
        if (!PrepareProperties(propsPath, file, size))
            return;
        MakePrivate(file);

        log4cplus::PropertyConfigurator config(propsPath.toStdString());
        config.configure();
        g_enabled.store(true, std::memory_order_release);
    } catch (...) {
        g_enabled.store(false, std::memory_order_release);
    }
}

void TLogHandler::Shutdown()
{
    QMutexLocker lock(&g_initMutex);
    g_enabled.store(false, std::memory_order_release);
    try {
        log4cplus::Logger::getDefaultHierarchy().resetConfiguration();
    } catch (...) {
    }
}

void TLogHandler::Write(const QString &msg)
{
    Log(log4cplus::DEBUG_LOG_LEVEL, msg);
}

void TLogHandler::Debug(const QString &msg)
{
    Log(log4cplus::DEBUG_LOG_LEVEL, msg);
}

void TLogHandler::DebugA(const QString &msg)
{
    Log(log4cplus::DEBUG_LOG_LEVEL, msg);
}

void TLogHandler::Trace(const QString &msg)
{
    Log(log4cplus::TRACE_LOG_LEVEL, msg);
}

void TLogHandler::Info(const QString &msg)
{
    Log(log4cplus::INFO_LOG_LEVEL, msg);
}

void TLogHandler::Warn(const QString &msg)
{
    Log(log4cplus::WARN_LOG_LEVEL, msg);
}

void TLogHandler::Error(const QString &msg)
{
    Log(log4cplus::ERROR_LOG_LEVEL, msg);
}

void TLogHandler::Hex(const void *bytes, int len)
{
    if (!g_enabled.load(std::memory_order_acquire))
        return;
    Log(log4cplus::DEBUG_LOG_LEVEL, ToHex(bytes, len));
}

void TLogHandler::TraceHex(const void *bytes, int len)
{
    Hex(bytes, len);
}

QString TLogHandler::ToHex(const void *bytes, int len)
{
    if (bytes == nullptr || len <= 0)
        return {};
    const QByteArray raw = QByteArray::fromRawData(static_cast<const char *>(bytes), len);
    return QString::fromLatin1(raw.toHex(' ').toUpper());
}
