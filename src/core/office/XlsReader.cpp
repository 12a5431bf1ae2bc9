#include "XlsReader.h"

#include "BiffScanner.h"
#include "OfficeTexts.h"

#include <QFile>

#include <freexl.h>

#include <algorithm>
#include <cstring>


TXlsReader::~TXlsReader()
{
    if (m_handle != nullptr)
        freexl_close(m_handle);
}

std::unique_ptr<TWorkbookReader> TXlsReader::Open(const QString &path, QString &error)
{
    std::unique_ptr<TXlsReader> reader(new TXlsReader);
    bool loaded = false;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = TOfficeTexts::CannotRead();
            return nullptr;
        }
        reader->m_biff = std::make_unique<TBiffScanner>();
        loaded = reader->m_biff->Load(file.readAll());
    }
    // FreeXL refuses encrypted files with a generic error; say what is wrong.
    if (reader->m_biff->Encrypted()) {
        error = TOfficeTexts::Encrypted();
        return nullptr;
    }
    // Only a container and record structure that hold together go on to FreeXL.
    if (!loaded || !reader->m_biff->Sane()) {
        error = TOfficeTexts::Damaged();
        return nullptr;
    }
    const QByteArray native = QFile::encodeName(path);
    if (freexl_open(native.constData(), &reader->m_handle) != FREEXL_OK) {
        error = TOfficeTexts::Damaged();
        return nullptr; // the destructor closes the handle, as FreeXL wants even after a failed open
    }
    unsigned int info = 0;
    if (freexl_get_info(reader->m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        error = TOfficeTexts::Encrypted();
        return nullptr;
    }
    unsigned int count = 0;
    if (freexl_get_info(reader->m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
        error = TOfficeTexts::Damaged();
        return nullptr;
    }
    for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(reader->m_handle, static_cast<unsigned short>(i), &name) != FREEXL_OK) {
            error = TOfficeTexts::Damaged();
            return nullptr;
        }
        reader->m_names.append(QString::fromUtf8(name != nullptr ? name : ""));
    }
    return reader;
}

bool TXlsReader::LoadSheet(int index, const TWorkbookProgress &progress)
{
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index)) != FREEXL_OK
        || freexl_worksheet_dimensions(m_handle, &rows, &cols) != FREEXL_OK)
        return false;
    rows = std::min<unsigned int>(rows, TCellStore::kMaxRows);
    // FreeXL gives no value for formulas, booleans and errors; those come from the records.
    // FreeXL's own values are added after them, so they win wherever both have one.
    for (const TBiffScanner::TCell &c : m_biff->SheetCells(m_names.value(index))) {
        if (c.row >= TCellStore::kMaxRows || c.col >= TCellStore::kMaxCols)
            continue;
        bool stored = true;
        switch (c.kind) {
        case TBiffScanner::TCell::TKind::Number:
            stored = m_cells.AddNumber(c.row, c.col, c.number, c.dateKind);
            break;
        case TBiffScanner::TCell::TKind::Bool:
            stored = m_cells.AddBool(c.row, c.col, c.number != 0);
            break;
        case TBiffScanner::TCell::TKind::Text:
            stored = m_cells.AddText(c.row, c.col, c.text);
            break;
        case TBiffScanner::TCell::TKind::Error:
            stored = m_cells.AddText(c.row, c.col, c.text, TCellStore::TKind::Error);
            break;
        }
        if (!stored) {
            m_error = TOfficeTexts::TooLarge();
            return false;
        }
    }
    for (unsigned int r = 0; r < rows; ++r) {
        if (progress && r % 4096 == 0 && !progress(r, rows)) {
            m_error = TOfficeTexts::Cancelled();
            return false;
        }
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(m_handle, r, c, &v) != FREEXL_OK)
                return false;
            bool stored = true;
            switch (v.type) {
            case FREEXL_CELL_INT:
                stored = m_cells.AddNumber(r, c, v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                stored = m_cells.AddNumber(r, c, v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                stored = m_cells.AddText(r, c, v.value.text_value != nullptr ? v.value.text_value : "");
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: {
                // FreeXL renders dates as text; keep them as serials so .xls and .xlsx agree.
                const char *text = v.value.text_value != nullptr ? v.value.text_value : "";
                double serial = 0;
                TDateKind kind = TDateKind::None;
                stored = TCellFormat::ParseDateText(text, serial, kind) ? m_cells.AddNumber(r, c, serial, kind)
                                                                        : m_cells.AddText(r, c, text);
                break;
            }
            default:
                break;
            }
            if (!stored) {
                m_error = TOfficeTexts::TooLarge();
                return false;
            }
        }
    }
    if (progress)
        progress(rows, rows);
    return true;
}
