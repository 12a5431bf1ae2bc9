#pragma once

#include "CellFormat.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// A second look at an .xls file for what FreeXL leaves out: the computed values of formula
/// cells, boolean and error cells, and whether the workbook is encrypted. Reads the OLE2
/// container and the BIFF8 records itself; every offset and length is checked, so a damaged
/// file yields nothing rather than a crash.
class TBiffScanner final
{
public:
    struct TCell
    {
        std::uint32_t row;
        std::uint16_t col;
        enum class TKind : std::uint8_t { Number, Bool, Text, Error } kind;
        TDateKind dateKind;
        double number;
        std::string text; // UTF-8, for Text and Error
    };

    /// Reads the container; false when it is not an OLE2 file with a workbook stream.
    bool Load(const QByteArray &file);

    /// True when the container holds an encrypted .xlsx ("EncryptedPackage") or the workbook
    /// stream is encrypted (FILEPASS record).
    bool Encrypted() const { return m_encrypted; }

    /// False when the sheet list or the formats of a BIFF8 workbook stream are cut short:
    /// such a file is refused before FreeXL, which reads past its buffers on some of them.
    bool Sane() const { return !m_malformed; }

    /// Formula results, booleans and errors of the sheet called `name`.
    std::vector<TCell> SheetCells(const QString &name) const;

private:
// Follows a sector chain; with `exact` false the chain's end may come before `size`.
    bool ReadStream(std::uint32_t start, std::uint64_t size, bool mini, QByteArray &out, bool exact = true) const;
    void ReadGlobals();
    TDateKind KindOfXf(std::uint16_t xf) const;

    QByteArray m_file;
    std::uint32_t m_sectorSize = 512;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    QByteArray m_miniStream;
    QByteArray m_book;
    bool m_encrypted = false;
    bool m_malformed = false;
    bool m_date1904 = false;
    std::map<std::uint16_t, TDateKind> m_formats; // custom formats by id
    std::vector<std::uint16_t> m_xfFormats;       // format id of each XF record
    std::vector<std::pair<QString, std::uint32_t>> m_sheets; // name, stream offset of its BOF
};
