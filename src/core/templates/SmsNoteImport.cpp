#include "core/templates/SmsNoteImport.h"

#include "core/office/WorkbookReader.h"

TImportStatus TSmsNoteImport::ReadText(const QString &fileName, QStringList &notes, const TImportProgress &progress)
{
    return TImportFiles::ReadLines(
        fileName, [&notes](const QString &line) { notes.append(line); }, progress);
}

QList<TSheetColumn> TSmsNoteImport::Columns(const TWorkbookReader &reader)
{
    QList<TSheetColumn> columns;
    if (reader.FirstCol() < 0)
        return columns;
    columns.reserve(reader.LastCol() - reader.FirstCol() + 1);
    for (int col = reader.FirstCol(); col <= reader.LastCol(); ++col)
        columns.append({col, TImportFiles::ColumnName(col)});
    return columns;
}

bool TSmsNoteImport::ReadSheet(const TWorkbookReader &reader, const QList<int> &cols, int firstRow, QStringList &notes,
                               const TImportProgress &progress)
{
    const qint64 rows = qMax(0, reader.LastRow() - firstRow + 1);
    const qint64 total = rows * cols.size();
    qint64 done = 0;
    for (int col : cols) {
        for (int row = firstRow; row <= reader.LastRow(); ++row, ++done) {
            if (progress && (done & 0xFFF) == 0 && !progress(done, total))
                return false;
            const QString text = reader.CellText(row, col).trimmed();
            if (!text.isEmpty())
                notes.append(text);
        }
    }
    return !progress || progress(total, total);
}
