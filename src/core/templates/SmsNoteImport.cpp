/*
 * Turns a text file, or chosen columns of a sheet, into trimmed, non-blank template texts.
 * ReadText reads records with no separator and reports progress from the characters read, scaled
 * to bytes. Columns lists the sheet's used columns with their letter names; their indexes are what
 * ReadSheet takes, and it reads them one column after another.
 */
#include "core/templates/SmsNoteImport.h"

#include "core/office/WorkbookReader.h"
#include "core/util/DelimitedTextReader.h"

#include <QFileInfo>

namespace {

// Records between two progress reports: often enough for a prompt cancel, rare enough to cost
// nothing against the reading itself.
constexpr int kRecordsPerReport = 2048;

} // namespace

TImportStatus TSmsNoteImport::ReadText(const QString &fileName, QStringList &notes, const TImportProgress &progress,
                                       QString *error)
{
    TDelimitedTextReader reader(fileName, TTextEncoding::Auto, TTextDelimiter::None);
    if (!reader.Open())
        return TImportStatus::CannotOpen;
    const qint64 total = QFileInfo(fileName).size();
    // Characters against bytes: close enough for a bar, exact for ASCII.
    const qint64 bytesPerChar = reader.Encoding() == TTextEncoding::Utf16LE || reader.Encoding() == TTextEncoding::Utf16BE ? 2 : 1;
    QStringList read;
    QStringList fields;
    int sinceReport = 0;
    while (reader.ReadRecord(fields)) {
        const QString note = fields.isEmpty() ? QString() : fields.constFirst().trimmed();
        if (!note.isEmpty())
            read.append(note);
        if (progress && ++sinceReport >= kRecordsPerReport) {
            sinceReport = 0;
            // The position is capped at the file size so the bar never passes its end, even when
            // the per-character estimate overshoots.
            if (!progress(qMin(reader.CharsRead() * bytesPerChar, total), total))
                return TImportStatus::Cancelled;
        }
    }
    if (!reader.Error().isEmpty()) {
        if (error)
            *error = reader.Error();
        return TImportStatus::Malformed;
    }
    if (reader.HasReadError())
        return TImportStatus::ReadError;
    if (progress && !progress(total, total))
        return TImportStatus::Cancelled;
    // Records are gathered in `read` and appended only here, so a cancelled, malformed or broken
    // read leaves `notes` unchanged.
    notes.append(read);
    return TImportStatus::Ok;
}

QList<TSheetColumn> TSmsNoteImport::Columns(const TWorkbookReader &reader)
{
    QList<TSheetColumn> columns;
    // A negative FirstCol means the sheet has no used column, and the list stays empty.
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
    // A firstRow past the last used row gives 0 rows, so total is 0 and the loops read nothing.
    const qint64 rows = qMax(0, reader.LastRow() - firstRow + 1);
    const qint64 total = rows * cols.size();
    qint64 done = 0;
    for (int col : cols) {
        for (int row = firstRow; row <= reader.LastRow(); ++row, ++done) {
            // Progress is asked at done 0 and after every 4096 cells, blank cells included.
            if (progress && (done & 0xFFF) == 0 && !progress(done, total))
                return false;
            const QString text = reader.CellText(row, col).trimmed();
            if (!text.isEmpty())
                notes.append(text);
        }
    }
    return !progress || progress(total, total);
}
