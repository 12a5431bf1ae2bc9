#pragma once

#include <QByteArray>
#include <QString>

/// Facade over the rolling-file logger. Every operation is safe to call from any thread
/// and absorbs every error of the logger: logging never fails its caller.
class TLogHandler final
{
public:
    /// Prepares the properties file in the data folder and configures the logger from it.
    /// Empty `logfile` means "<data folder>/logs/A.log"; empty `filesize` means "2" (MB);
    /// empty `propertiesName` means PropertiesFileName() (another program, such as the
    /// command-line tool, keeps its own so that the two never rewrite each other's file path).
    /// The log folder is made readable by its owner only, and so is the log file: entries
    /// name accounts and numbers.
    static void Init(const QString &logfile, const QString &filesize, const QString &propertiesName = QString());

    /// Stops logging and closes the log file (end of the process, tests). Init starts it again.
    static void Shutdown();

    static void Write(const QString &msg); // same as Debug
    static void Debug(const QString &msg);
    static void DebugA(const QString &msg);
    static void Trace(const QString &msg);
    static void Info(const QString &msg);
    static void Warn(const QString &msg);
    static void Error(const QString &msg);
    static void Hex(const void *bytes, int len);      // DEBUG entry with ToHex of the bytes
    static void TraceHex(const void *bytes, int len); // the same as Hex

    /// Each byte as two upper-case hex digits, separated by one space; empty for len 0.
    static QString ToHex(const void *bytes, int len);

    /// Name of the properties file inside the data folder.
    static QString PropertiesFileName() { return QStringLiteral("log4cplus.properties"); }
};
