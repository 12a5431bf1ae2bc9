#pragma once

#include "core/office/BiffCodePage.h"
#include "core/office/BiffRecords.h"
#include "core/office/CellStore.h"
#include "core/office/WorkbookReader.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

/// The workbook stream of an Excel 97-2003 file (BIFF8; Excel 5/95 files, BIFF5, too), read
/// from its compound file. Loading reads the workbook globals: code page, 1904 date system,
/// number formats and cell formats (so date cells are known), the shared string table and the
/// sheet list. A sheet's cells are read on request from its substream. Every length is checked
/// against its record and the stream, so a damaged file gives an error, never a read outside
/// a buffer.
class TBiffWorkbook final
{
public:
    struct TSheet
    {
        QString name;
        std::uint32_t offset = 0; // of the sheet's BOF record in the stream
        std::uint8_t state = 0;   // 0 visible, 1 hidden, 2 very hidden
        std::uint8_t type = 0;    // 0 worksheet, 1 macro sheet, 2 chart, 6 VB module
    };

    /// Reads the container and the workbook globals; false with a message for the user.
    bool Load(const QByteArray &file, QString &error);

    const std::vector<TSheet> &Sheets() const { return m_sheets; }
    bool Date1904() const { return m_date1904; }

    /// Adds the cells of sheet `index` to `cells` (whose shared strings must be Strings()).
    /// Worksheets and macro sheets hold cells; charts and modules read as empty sheets.
    /// False with a message for the user when the sheet is damaged, too large or cancelled.
    bool LoadSheet(int index, TCellStore &cells, const TWorkbookProgress &progress, QString &error) const;

    const TSharedStrings &Strings() const { return m_strings; }

private:
    enum class TResult { Ok, Damaged, TooLarge };

    bool ReadGlobals(QString &error);
    TResult ReadSst(const TBiffRecord &rec);
    TDateKind KindOfXf(std::uint16_t xf) const;
    bool String(TBiffCursor &cur, bool wideCount, QString &out) const;

    QByteArray m_stream;
    bool m_biff8 = true;
    bool m_date1904 = false;
    TBiffCodePage m_codePage;
    std::map<std::uint16_t, TDateKind> m_formats; // custom number formats by id
    std::map<std::uint16_t, std::string> m_formatCodes; // their codes
    std::vector<std::uint16_t> m_xfFormats;       // number format id of each XF record
    TSharedStrings m_strings;
    std::vector<TSheet> m_sheets;
};
