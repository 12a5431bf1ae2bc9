/*
 * Shared front end for the two workbook formats. OpenWorkbook picks the .xlsx or .xls reader from
 * the file's first bytes. SelectSheet wraps each reader's LoadSheet so that any failure, including
 * running out of memory, leaves no sheet selected, an empty cell store and a message in m_error.
 * CellDateSerial turns the store's date lookup into a status for callers.
 */
#include "core/office/WorkbookReader.h"

#include "core/office/OfficeTexts.h"
#include "core/office/XlsReader.h"
#include "core/office/XlsxReader.h"

#include <QFile>

#include <cstring>
#include <new>

bool TWorkbookReader::SelectSheet(int index, const TWorkbookProgress &progress)
{
    // Cleared first, so a failed call never leaves the previous sheet selected or its cells
    // readable.
    m_selected = -1;
    m_cells.Clear();
    m_error.clear();
    if (index < 0 || index >= SheetCount()) {
        m_error = TOfficeTexts::NoSheet();
        return false;
    }
    bool ok = false;
    // A sheet too big for memory shows up as std::bad_alloc from the cell store. It becomes the
    // TooLarge message instead of escaping to the caller.
    try {
        ok = LoadSheet(index, progress);
    } catch (const std::bad_alloc &) {
        m_error = TOfficeTexts::TooLarge();
    }
    if (!ok) {
        m_cells.Clear();
        // LoadSheet may fail without setting a message, so Damaged is the fallback.
        if (m_error.isEmpty())
            m_error = TOfficeTexts::Damaged();
        return false;
    }
    // The store is finished only after the whole sheet has loaded.
    m_cells.Finish();
    m_selected = index;
    return true;
}

TCellDateStatus TWorkbookReader::CellDateSerial(int row, int col, double &serial) const
{
    QString text;
    serial = 0;
    switch (m_cells.DateValue(row, col, serial, text)) {
    case TCellStore::TDateLookup::Number:
        return TCellDateStatus::Ok;
    case TCellStore::TDateLookup::Text: {
        bool ok = false;
        // Surrounding spaces are ignored. " 45000 " gives serial 45000, while "abc" gives
        // TextNotNumber with serial left at 0.
        const double v = text.trimmed().toDouble(&ok);
        if (!ok)
            return TCellDateStatus::TextNotNumber;
        serial = v;
        return TCellDateStatus::Ok;
    }
    case TCellStore::TDateLookup::Empty:
        return TCellDateStatus::Empty;
    case TCellStore::TDateLookup::Other:
        break;
    }
    return TCellDateStatus::WrongKind;
}

std::unique_ptr<TWorkbookReader> OpenWorkbook(const QString &path, QString &error, const TWorkbookProgress &progress)
{
    error.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = TOfficeTexts::CannotRead();
        return nullptr;
    }
    const QByteArray head = file.read(8);
    file.close();
    if (head.isEmpty()) {
        error = TOfficeTexts::EmptyFile();
        return nullptr;
    }
    static constexpr char kZip[] = "PK\x03\x04";
    static constexpr char kOle[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    try {
        // A zip signature in the first four bytes means an .xlsx package.
        if (head.size() >= 4 && std::memcmp(head.constData(), kZip, 4) == 0)
            return TXlsxReader::Open(path, error, progress);
        // The .xls signature needs all eight bytes, so a file shorter than eight bytes can only
        // match as zip or fall through to NotWorkbook.
        if (head.size() == 8 && std::memcmp(head.constData(), kOle, 8) == 0)
            return TXlsReader::Open(path, error);
    } catch (const std::bad_alloc &) {
        error = TOfficeTexts::TooLarge();
        return nullptr;
    }
    error = TOfficeTexts::NotWorkbook();
    return nullptr;
}
