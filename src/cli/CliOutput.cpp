#include "CliOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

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

void PrintJson(const QJsonValue &v)
{
    const QJsonDocument doc = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    Out() << doc.toJson(QJsonDocument::Indented);
    Out().flush();
}

void PrintTable(const QStringList &header, const QList<QStringList> &rows)
{
    Out() << header.join(u'\t') << '\n';
    for (const QStringList &r : rows)
        Out() << r.join(u'\t') << '\n';
    Out().flush();
}
