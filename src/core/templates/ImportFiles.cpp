#include "core/templates/ImportFiles.h"

#include "core/util/TarnTextReader.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Lines between two progress reports: often enough for a prompt cancel, rare enough to cost
// nothing against the reading itself.
constexpr int kLinesPerReport = 2048;

// Bytes a decoded character takes, roughly, so that the characters read can be set against the
// file size: two for UTF-16 files, one otherwise (exact for the digits and ASCII of number
// lists; a Chinese text file then finishes early, which a progress bar tolerates).
int BytesPerChar(const QString &fileName)
{
    // Only a regular file can be opened a second time without taking bytes from the reader.
    if (!QFileInfo(fileName).isFile())
        return 1;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray head = f.read(2);
    const bool utf16 = head == QByteArrayLiteral("\xFF\xFE") || head == QByteArrayLiteral("\xFE\xFF");
    return utf16 ? 2 : 1;
}

// Maps a phase's own progress into [from, to) of one overall 0..1000 scale.
TImportProgress Phase(const TImportProgress &progress, qint64 from, qint64 to)
{
    if (!progress)
        return {};
    return [progress, from, to](qint64 done, qint64 total) {
        const qint64 part = total > 0 ? from + (to - from) * qBound<qint64>(0, done, total) / total : from;
        return progress(part, 1000);
    };
}

} // namespace

QString TImportFiles::ColumnName(int col)
{
    QString name;
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(static_cast<char16_t>(u'A' + (n - 1) % 26)));
    return name;
}

TImportStatus TImportFiles::ReadLines(const QString &fileName, const std::function<void(const QString &)> &onLine,
                                      const TImportProgress &progress)
{
    const int bytesPerChar = BytesPerChar(fileName);
    TTarnTextReader reader(fileName);
    if (!reader.Open())
        return TImportStatus::CannotOpen;
    const qint64 total = QFileInfo(fileName).size();
    qint64 done = 0;
    int sinceReport = 0;
    bool isend = false;
    do {
        const QString line = reader.ReadLine(isend).trimmed();
        done += (line.size() + 1) * bytesPerChar;
        if (!line.isEmpty())
            onLine(line);
        if (progress && ++sinceReport >= kLinesPerReport) {
            sinceReport = 0;
            if (!progress(qMin(done, total), total))
                return TImportStatus::Cancelled;
        }
    } while (!isend);
    if (reader.HasReadError())
        return TImportStatus::ReadError;
    if (progress && !progress(total, total))
        return TImportStatus::Cancelled;
    return TImportStatus::Ok;
}

TImportFiles::TBook TImportFiles::OpenBook(const QString &fileName, const TImportProgress &progress)
{
    TBook book;
    // Opening reads the package and its shared strings; most of the time goes to the sheet.
    std::unique_ptr<TWorkbookReader> reader = OpenWorkbook(fileName, book.error, Phase(progress, 0, 250));
    if (!reader)
        return book;
    for (int i = 0; i < reader->SheetCount(); ++i)
        book.sheetNames.append(reader->SheetName(i));
    if (!book.sheetNames.isEmpty() && !reader->SelectSheet(0, Phase(progress, 250, 1000))) {
        book.error = reader->LastError();
        return book;
    }
    book.reader = std::move(reader);
    return book;
}
