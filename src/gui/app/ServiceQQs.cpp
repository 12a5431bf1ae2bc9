/*
 * Turns the stored service lines into label and number pairs for the service buttons, skipping
 * lines that hold only whitespace.
 */
#include "gui/app/ServiceQQs.h"

QList<TServiceQQ> ParseServiceQQs(const QStringList &lines)
{
    QList<TServiceQQ> entries;
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        // For "Sales=a=b" the split is at the first "=", so the label is "Sales" and the number is
        // "a=b".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            entries.append({QString(), line.trimmed()});
        else
            entries.append({line.left(eq), line.mid(eq + 1).trimmed()});
    }
    return entries;
}
