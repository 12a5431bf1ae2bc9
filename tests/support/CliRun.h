#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

/// What one run of a command-line program left: its exit status and both streams.
struct TCliRun
{
    int exitCode = -1;
    QString out;
    QString err;
    /// Standard output as one JSON document (an array or an object).
    QJsonValue Json() const
    {
        const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8());
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
};
