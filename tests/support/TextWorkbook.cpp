/*
 * Builds the test workbook with the program's own writer, so any failure to open or close comes
 * back as a gtest failure that carries the writer's error text.
 */
#include "TextWorkbook.h"

#include "core/office/XlsxWriter.h"

::testing::AssertionResult WriteTextWorkbook(const QString &path, const QList<QStringList> &rows)
{
    TXlsxWriter w;
    if (!w.Open(path))
        return ::testing::AssertionFailure() << "cannot create " << path.toStdString() << ": "
                                             << w.LastError().toStdString();
    w.AddSheet(QStringLiteral("名单"));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                w.WriteText(r, c, rows[r][c]);
    if (!w.Close())
        return ::testing::AssertionFailure() << w.LastError().toStdString();
    return ::testing::AssertionSuccess();
}
