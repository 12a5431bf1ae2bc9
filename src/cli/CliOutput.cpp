/*
 * Keeps the tool's console output in one place: two function-local static streams for standard
 * output and standard error, and two file-level flags, one for --json and one recording that a
 * JSON document reached standard output. PrintJson and NoteJsonPrinted set the second flag, and
 * ReportError reads it so that an error document is printed only when no document came before it.
 * Say moves sentences off standard output in JSON mode, and JsonKey gives column names their
 * camelCase keys.
 */
#include "CliOutput.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace {
bool g_json = false;
bool g_printed = false;
} // namespace

QTextStream &Out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &Err()
{
    static QTextStream s(stderr);
    return s;
}

void SetJsonOutput(bool json)
{
    g_json = json;
}

bool JsonOutput()
{
    return g_json;
}

QJsonObject ErrorObject(const QString &code, const QString &message, const QStringList &findings)
{
    return QJsonObject{{QStringLiteral("code"), code},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("findings"), QJsonArray::fromStringList(findings)}};
}

int ReportError(int status, const QString &code, const QString &message, const QStringList &findings)
{
    for (const QString &finding : findings)
        Err() << finding << '\n';
    Err() << message << Qt::endl;
    // Findings and the message always go to standard error. The error document is skipped once a
    // command has printed or begun streaming its own document, so standard output never holds two.
    if (g_json && !g_printed)
        PrintJson(QJsonObject{{QStringLiteral("error"), ErrorObject(code, message, findings)}});
    return status;
}

void PrintJson(const QJsonValue &v)
{
    // A value that is neither an array nor an object becomes an empty object through toObject.
    const QJsonDocument doc = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    Out() << doc.toJson(QJsonDocument::Indented);
    Out().flush();
    g_printed = true;
}

bool JsonPrinted()
{
    return g_printed;
}

void NoteJsonPrinted()
{
    g_printed = true;
}

void Say(const QString &sentence)
{
    QTextStream &s = g_json ? Err() : Out();
    s << sentence << Qt::endl;
}

void PrintTable(const QStringList &header, const QList<QStringList> &rows)
{
    Out() << header.join(u'\t') << '\n';
    for (const QStringList &r : rows)
        Out() << r.join(u'\t') << '\n';
    Out().flush();
}

QString JsonKey(const QString &fieldName)
{
    // The leading capitals become small, except the last of several when a small letter
    // follows it: it starts the next word ("SMSText" -> "smsText").
    QString key = fieldName;
    int capitals = 0;
    while (capitals < key.size() && key.at(capitals).isUpper())
        ++capitals;
    // "SMSText" counts 4 capitals and stops on 'e', so only 3 are lowered. "QQ" counts to the end
    // of the string, so both are lowered. A single leading capital, as in "MobileNumber", is
    // always lowered.
    const int lower = capitals > 1 && capitals < key.size() && key.at(capitals).isLower() ? capitals - 1 : capitals;
    for (int i = 0; i < lower; ++i)
        key[i] = key.at(i).toLower();
    return key;
}
