#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// One entry of the service QQ list: the text a service button shows and the number it opens.
struct TServiceQQ
{
    QString label;
    QString number;
};

/// Splits the stored lines "label=number" at their first "="; a line without "=" is a number
/// with an empty label, blank lines are skipped.
QList<TServiceQQ> ParseServiceQQs(const QStringList &lines);
