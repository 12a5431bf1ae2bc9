#include "core/tools/NumberImport.h"

#include "core/office/WorkbookReader.h"
#include "core/util/MobileNoFilter.h"
#include "core/util/MobileNoScanner.h"

#include <QFile>

#include <cstring>

namespace {

constexpr int kTitleRow = 0;
constexpr int kFirstDataRow = 1;
// Digit keys reserved before a text file is read (a number in every 64 bytes or so, as in a
// list with names and notes): 16 MB of table at most.
constexpr qint64 kReserveNumbers = 1 << 20;

} // namespace

void TNumberImport::AddLine(const QString &line, QStringList &list, TMobileNoSet &taken)
{
    TMobileNoFilter::AddLine(line, list, taken);
}

TImportStatus TNumberImport::ReadText(const QString &fileName, QStringList &list, TMobileNoSet &taken,
                                      const TImportProgress &progress, qsizetype blockSize)
{
    // The file is read in blocks of bounded size whatever its lines: a file of one endless
    // line costs a block of memory, not the line. Only the digits matter, so nothing is
    // decoded: GBK and UTF-8 are scanned as bytes, UTF-16 (told by its byte order mark) as
    // 16-bit units.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return TImportStatus::CannotOpen;
    const qint64 total = file.size();
    char mark[2] = {0, 0};
    if (file.read(mark, 2) != 2)
        return TImportStatus::CannotOpen; // shorter than two bytes, as the text reader has it
    const auto b0 = static_cast<uchar>(mark[0]);
    const auto b1 = static_cast<uchar>(mark[1]);
    const bool utf16le = b0 == 0xFF && b1 == 0xFE;
    const bool utf16be = b0 == 0xFE && b1 == 0xFF;

    TMobileNoScanner scanner(list, taken);
    // Room for the numbers of a typical list up front, within a bound.
    taken.reserve(qMin<qint64>(total / 64, kReserveNumbers) + taken.size());
    blockSize = qMax<qsizetype>(blockSize, 2);
    QByteArray block(blockSize + 1, Qt::Uninitialized);
    QString units; // one block of UTF-16 in this machine's byte order
    qsizetype carry = 0;
    if (!utf16le && !utf16be) {
        std::memcpy(block.data(), mark, 2);
        carry = 2;
    }
    qint64 done = 2;
    for (;;) {
        if (progress && !progress(qMin(done, total), total))
            return TImportStatus::Cancelled;
        const qint64 n = file.read(block.data() + carry, blockSize);
        if (n < 0)
            return TImportStatus::ReadError;
        if (n == 0)
            break;
        done += n;
        const qsizetype size = carry + static_cast<qsizetype>(n);
        if (!utf16le && !utf16be) {
            scanner.ScanBytes(QByteArrayView(block.constData(), size));
            carry = 0;
            continue;
        }
        // A unit cut by the end of the block waits for the next one.
        const qsizetype count = size / 2;
        units.resize(count);
        const auto *in = reinterpret_cast<const uchar *>(block.constData());
        char16_t *out = reinterpret_cast<char16_t *>(units.data());
        for (qsizetype i = 0; i < count; ++i, in += 2)
            out[i] = utf16le ? char16_t(in[0] | (in[1] << 8)) : char16_t((in[0] << 8) | in[1]);
        scanner.ScanText(units);
        carry = size % 2;
        if (carry != 0)
            block[0] = block[size - 1];
    }
    if (progress && !progress(total, total))
        return TImportStatus::Cancelled;
    return TImportStatus::Ok;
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
        TMobileNoFilter::Filter(reader.CellPlainText(kFirstDataRow, col), found, none);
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
            // A number cell counts by its digits, whatever format dresses it.
            const QString text = reader.CellPlainText(row, col).trimmed();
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
