#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QTextStream>

/// Standard output and standard error of the command-line tool, one stream each for the whole
/// program so that everything written to one of them keeps its order.
QTextStream &Out();
QTextStream &Err();

/// The exit statuses of every command.
namespace CliExit {
inline constexpr int Ok = 0;
inline constexpr int Failure = 1; ///< the gateway, the database, a file or the data refused it
inline constexpr int Usage = 2;   ///< the command line cannot be read
} // namespace CliExit

/// The `code` of an error document: what kind of thing went wrong, stable for scripts.
namespace CliError {
inline constexpr char16_t Usage[] = u"usage";       ///< the command line cannot be read
inline constexpr char16_t Refused[] = u"refused";   ///< the input breaks a rule of the program
inline constexpr char16_t Checks[] = u"checks";     ///< the checks before a send found something
inline constexpr char16_t Gateway[] = u"gateway";   ///< the gateway refused or could not be reached
inline constexpr char16_t Unknown[] = u"unknown";   ///< a request went out without an answer
inline constexpr char16_t Database[] = u"database"; ///< the local database failed
inline constexpr char16_t File[] = u"file";         ///< a file could not be read or written
inline constexpr char16_t Stopped[] = u"stopped";   ///< a signal stopped the command
} // namespace CliError

/// Whether --json was given: then standard output carries exactly one JSON document, the
/// result or an error, and every sentence meant for people goes to standard error.
void SetJsonOutput(bool json);
bool JsonOutput();

/// `{"code": …, "message": …, "findings": […]}`, the value of "error" in every document.
QJsonObject ErrorObject(const QString &code, const QString &message, const QStringList &findings = {});

/// Reports a failure and returns `status`: the message (and each finding) on standard error,
/// and with --json the document `{"error": ErrorObject(...)}` on standard output unless a
/// document was printed already.
int ReportError(int status, const QString &code, const QString &message, const QStringList &findings = {});

/// The result document on standard output, indented.
void PrintJson(const QJsonValue &value);
/// Whether a document went to standard output already.
bool JsonPrinted();
/// Marks the document as printed by a command that streams it itself.
void NoteJsonPrinted();

/// A sentence for people: on standard output, or on standard error when standard output holds
/// the JSON document.
void Say(const QString &sentence);

/// Columns separated by tabs, a header line first: readable, and easy to cut.
void PrintTable(const QStringList &header, const QList<QStringList> &rows);

/// The JSON name of a database column: its name in camelCase ("MobileNumber" -> "mobileNumber",
/// "QQ" -> "qq"), so a column keeps one name in every command.
QString JsonKey(const QString &fieldName);
