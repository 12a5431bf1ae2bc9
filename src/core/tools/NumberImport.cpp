#include "NumberImport.h"

#include "office/WorkbookReader.h"
#include "util/MobileNoFilter.h"

namespace {

constexpr int kTitleRow = 0;
constexpr int kFirstDataRow = 1;

} // namespace

void TNumberImport::AddLine(const QString &line, QStringList &list, TMobileNoSet &taken)
{
    TMobileNoFilter::AddLine(line, list, taken);
}

TImportStatus TNumberImport::ReadText(const QString &fileName, QStringList &list, TMobileNoSet &taken,
                                      const TImportProgress &progress)
{
    return TImportFiles::ReadLines(
        fileName, [&list, &taken](const QString &line) { AddLine(line, list, taken); }, progress);
}

QList<TSheetColumn> TNumberImport::Columns(const TWorkbookReader &reader)
{
    QList<TSheetColumn> columns = TSmsNoteImport::Columns(reader);
    for (TSheetColumn &column : columns) {
        const QString title = reader.CellText(kTitleRow, column.col);
        if (!title.isEmpty())
            column.label += u'(' + title + u')';
    }
    return columns;
}

int TNumberImport::FirstNumberColumn(const TWorkbookReader &reader)
{
    if (reader.FirstCol() < 0)
        return -1;
    for (int col = reader.FirstCol(); col <= reader.LastCol(); ++col) {
        QStringList found;
        TMobileNoSet none;
        TMobileNoFilter::Filter(reader.CellText(kFirstDataRow, col), found, none);
        if (!found.isEmpty())
            return col;
    }
    return -1;
}

bool TNumberImport::ReadSheet(const TWorkbookReader &reader, const QList<int> &cols, QStringList &list,
                              TMobileNoSet &taken, const TImportProgress &progress)
{
    const qint64 rows = qMax(0, reader.LastRow() - kFirstDataRow + 1);
    const qint64 total = rows * cols.size();
    qint64 done = 0;
    for (int col : cols) {
        for (int row = kFirstDataRow; row <= reader.LastRow(); ++row, ++done) {
            if (progress && (done & 0xFFF) == 0 && !progress(done, total))
                return false;
            const QString text = reader.CellText(row, col).trimmed();
            if (!text.isEmpty())
                TMobileNoFilter::Filter(text, list, taken);
        }
    }
    return !progress || progress(total, total);
}

TMobileNoSet TNumberImport::TakenSet(const QStringList &list)
{
    TMobileNoSet taken;
    taken.reserve(list.size());
    for (const QString &number : list)
        taken.insert(number);
    return taken;
}
