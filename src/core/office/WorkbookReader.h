#pragma once

#include "core/office/CellStore.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

/// Progress of a long read: bytes (or rows) done out of total. Return false to cancel.
using TWorkbookProgress = std::function<bool(qint64 done, qint64 total)>;

/// Outcome of reading a cell as a date serial.
enum class TCellDateStatus {
    Ok,            ///< a number or date cell, or a text cell holding a number: `serial` is set
    TextNotNumber, ///< a text cell whose text is not a number: `serial` is 0
    Empty,         ///< no value at that place
    WrongKind,     ///< a boolean or error cell
};

/// Read access to one workbook (.xls or .xlsx). Sheets are addressed by their index in
/// workbook order; rows and columns count from 0. The cells of the selected sheet are held in
/// memory, so cell access is random and cheap. Not thread safe: one reader, one thread.
///
/// Cell text is what a user sees in a spreadsheet suite: numbers by their number format
/// (General shows whole numbers in full, "13800138000"), dates as "yyyy-MM-dd" (plus
/// " HH:mm:ss" when the format shows a time, or "HH:mm:ss" alone for a time format),
/// booleans "TRUE"/"FALSE",
/// formulas by their last computed value. The used range is computed from the cells.
class TWorkbookReader
{
public:
    virtual ~TWorkbookReader() = default;
    Q_DISABLE_COPY_MOVE(TWorkbookReader)

    virtual int SheetCount() const = 0;
    /// Empty for an index out of range.
    virtual QString SheetName(int index) const = 0;
    /// Reads sheet `index`; on failure (damaged sheet, cancelled) LastError() tells why and
    /// no sheet is selected.
    bool SelectSheet(int index, const TWorkbookProgress &progress = {});
    int SelectedSheet() const { return m_selected; }

    /// Used range of the selected sheet: -1 when it has no cells (or none is selected).
    int FirstCol() const { return m_cells.FirstCol(); }
    int LastCol() const { return m_cells.LastCol(); }
    int LastRow() const { return m_cells.LastRow(); }

    /// Empty for a missing cell or a place outside the sheet. Numbers are shown by the cell's
    /// number format, as the sheet shows them ("35%", "1,234.50", "¥99.90").
    QString CellText(int row, int col) const { return m_cells.Text(row, col); }
    /// The same, but a number that is not a date in full whatever its format ("13800138000"
    /// under a format that shows "138-0013-8000"): for mobile numbers and other codes.
    QString CellPlainText(int row, int col) const { return m_cells.PlainText(row, col); }
    /// The cell as days since 1899-12-30: a number or date cell gives its number, a text cell
    /// its text read as a number (0 with TextNotNumber when it is not one).
    TCellDateStatus CellDateSerial(int row, int col, double &serial) const;

    QString LastError() const { return m_error; }

protected:
    TWorkbookReader() = default;
    /// Fills m_cells with sheet `index` (already range-checked); false with m_error set.
    virtual bool LoadSheet(int index, const TWorkbookProgress &progress) = 0;

    TCellStore m_cells;
    QString m_error;

private:
    int m_selected = -1;
};

/// Opens a workbook, telling .xls from .xlsx by the file's first bytes (never by its name).
/// Nothing is selected yet. Returns null with a message for the user in `error` when the file
/// cannot be read, is not a workbook, is password-protected or is damaged.
std::unique_ptr<TWorkbookReader> OpenWorkbook(const QString &path, QString &error,
                                              const TWorkbookProgress &progress = {});
