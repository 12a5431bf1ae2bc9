#pragma once

#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QTextStream>

/// Standard output and standard error of the command-line tool, one stream each for the whole
/// program so that everything written to one of them keeps its order.
QTextStream &Out();
QTextStream &Err();

/// A JSON array or object on standard output, indented.
void PrintJson(const QJsonValue &value);
/// Columns separated by tabs, a header line first: readable, and easy to cut.
void PrintTable(const QStringList &header, const QList<QStringList> &rows);
