/*
 * Reads an Excel 97-2003 workbook stream, and Excel 5/95 streams too, into memory and turns its
 * records into cells. Load opens the compound file and copies the "Workbook" or "Book" stream into
 * m_stream. ReadGlobals then walks the global records up to their EOF and fills the code page, the
 * 1904 flag, the format maps, the XF list, the sheet list and, through ReadSst, the shared
 * strings. LoadSheet later reads one sheet's substream from its BOF offset and adds its cells to a
 * TCellStore, using KindOfXf and the 1904 flag to mark dates. String decodes text with the version
 * and code page set by ReadGlobals, so Load must succeed before LoadSheet is called.
 */
#include "core/office/BiffWorkbook.h"

#include "core/office/BiffContainer.h"
#include "core/office/OfficeTexts.h"

#include <algorithm>
#include <cstring>

namespace {

// Record ids that ReadGlobals acts on; it skips every other id.
constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kFilePass = 0x002F, kCodePage = 0x0042, kDateMode = 0x0022,
                        kFormat = 0x041E, kXf = 0x00E0, kBoundSheet = 0x0085, kSst = 0x00FC;
// Cell record ids read by LoadSheet; kShrFmla, kArray and kTable are listed only so that they keep
// a formula's pending text result alive.
constexpr std::uint16_t kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD, kLabelSst = 0x00FD, kLabel = 0x0204,
                        kRString = 0x00D6, kBoolErr = 0x0205, kFormula = 0x0006, kString = 0x0207,
                        kShrFmla = 0x04BC, kArray = 0x0221, kTable = 0x0236;
// Substream type in a BOF record that marks the workbook globals.
constexpr std::uint16_t kGlobals = 0x0005;
// BOUNDSHEET types whose sheets LoadSheet returns as empty.
constexpr std::uint8_t kChart = 2, kModule = 6;
// Days between the 1904 and the 1900 date systems.
constexpr double kDate1904Offset = 1462.0;
// Progress is reported after this many bytes of a sheet's records.
constexpr std::uint32_t kProgressStep = 1u << 18;

// Any code not listed here, unknown ones included, reads as "#N/A".
const char *ErrorText(unsigned code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    default: return "#N/A";
    }
}

// An RK value: a 30-bit integer or the top 30 bits of a double, optionally divided by 100.
double RkValue(std::uint32_t rk)
{
    // Bit 1 set: bits 2-31 hold a signed integer, and the arithmetic shift keeps its sign. For
    // example, 0x0A gives 2 and 0x0B gives 2 / 100 = 0.02.
    double v = 0;
    if ((rk & 0x02) != 0) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        // Otherwise bits 2-31 are the top 30 bits of a double; the cleared flag bits and the zero
        // low word complete the 64-bit pattern.
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 0x01) != 0 ? v / 100 : v;
}

} // namespace

bool TBiffWorkbook::Load(const QByteArray &file, QString &error)
{
    {
        // The container exists only inside this block, so it is destroyed once its stream has been
        // read into m_stream.
        TBiffContainer container;
        switch (container.Open(file)) {
        case TBiffContainer::TStatus::NotContainer:
            error = TOfficeTexts::NotWorkbook();
            return false;
        case TBiffContainer::TStatus::Damaged:
            error = TOfficeTexts::Damaged();
            return false;
        case TBiffContainer::TStatus::Ok:
            break;
        }
        const QString workbook = QStringLiteral("Workbook"), book = QStringLiteral("Book");
        // Prefers "Workbook" and falls back to "Book"; the check below handles the case where
        // neither exists.
        const QString &name = container.HasStream(workbook) ? workbook : book;
        if (!container.HasStream(name)) {
            // A password-protected .xlsx is a compound file holding the encrypted package.
            error = container.HasStream(QStringLiteral("EncryptedPackage")) ? TOfficeTexts::Encrypted()
                                                                            : TOfficeTexts::NotWorkbook();
            return false;
        }
        if (!container.ReadStream(name, m_stream)) {
            error = TOfficeTexts::Damaged();
            return false;
        }
    }
    // Record offsets are 32-bit.
    if (static_cast<std::uint64_t>(m_stream.size()) > 0xFFFFFFF0u) {
        error = TOfficeTexts::TooLarge();
        return false;
    }
    // ReadGlobals sets `error` itself on every failure.
    return ReadGlobals(error);
}

bool TBiffWorkbook::String(TBiffCursor &cur, bool wideCount, QString &out) const
{
    std::uint32_t count = 0;
    if (wideCount) {
        std::uint16_t n = 0;
        if (!cur.U16(n))
            return false;
        count = n;
    } else {
        std::uint8_t n = 0;
        if (!cur.U8(n))
            return false;
        count = n;
    }
    // A BIFF8 string is read as a Unicode string; a BIFF5 string is decoded through the workbook's
    // code page.
    return m_biff8 ? cur.UnicodeString(count, m_codePage, out) : cur.CodePageString(count, m_codePage, out);
}

bool TBiffWorkbook::ReadGlobals(QString &error)
{
    // The globals substream starts at offset 0, so the stream's first record must be its BOF.
    TBiffRecordReader reader(m_stream, 0);
    TBiffRecord rec;
    std::uint16_t version = 0, type = 0;
    {
        if (reader.Next(rec) != TBiffRecordReader::TStep::Record || rec.id != kBof) {
            error = TOfficeTexts::NotWorkbook();
            return false;
        }
        TBiffCursor cur(m_stream, rec);
        // Only BIFF8 (0x0600) and BIFF5 (0x0500) globals are accepted.
        if (!cur.U16(version) || !cur.U16(type) || (version != 0x0600 && version != 0x0500) || type != kGlobals) {
            error = TOfficeTexts::NotWorkbook();
            return false;
        }
    }
    m_biff8 = version == 0x0600;
    // Default until a CODEPAGE record overrides it: 1200 for BIFF8, 1252 for BIFF5.
    m_codePage.Set(m_biff8 ? 1200 : 1252);

    // Preset so that every bare `return false` below reports damage; EOF clears it, and FILEPASS
    // and SST replace it.
    error = TOfficeTexts::Damaged();
    for (;;) {
        if (reader.Next(rec) != TBiffRecordReader::TStep::Record)
            return false; // the globals end with EOF
        TBiffCursor cur(m_stream, rec);
        switch (rec.id) {
        case kEof:
            error.clear();
            return true;
        // Everything after FILEPASS is encrypted, so reading stops here.
        case kFilePass:
            error = TOfficeTexts::Encrypted();
            return false;
        case kCodePage: {
            std::uint16_t cp = 0;
            if (!cur.U16(cp))
                return false;
            m_codePage.Set(cp);
            break;
        }
        case kDateMode: {
            std::uint16_t mode = 0;
            if (!cur.U16(mode))
                return false;
            // Every value except 1 keeps the 1900 date system.
            m_date1904 = mode == 1;
            break;
        }
        case kFormat: {
            std::uint16_t id = 0;
            QString code;
            if (!cur.U16(id) || !String(cur, m_biff8, code))
                return false;
            // Both the kind and the code are kept under the same id; a repeated id replaces the
            // earlier entry.
            m_formats[id] = TCellFormat::FormatCodeKind(code.toStdString());
            m_formatCodes[id] = code.toStdString();
            break;
        }
        case kXf: {
            std::uint16_t font = 0, format = 0;
            if (!cur.U16(font) || !cur.U16(format))
                return false;
            // The position in m_xfFormats is the XF index that cells refer to, so every XF record
            // must be pushed in file order. The font is read only to step past it.
            m_xfFormats.push_back(format);
            break;
        }
        case kBoundSheet: {
            TSheet sheet;
            if (!cur.U32(sheet.offset) || !cur.U8(sheet.state) || !cur.U8(sheet.type) || !String(cur, false, sheet.name))
                return false;
            // Only the low two bits hold the visibility.
            sheet.state &= 0x03;
            m_sheets.push_back(std::move(sheet));
            break;
        }
        case kSst:
            // A BIFF5 stream has no table of this form, so its SST record is skipped.
            if (!m_biff8)
                break;
            switch (ReadSst(rec)) {
            case TResult::Ok:
                break;
            case TResult::Damaged:
                return false;
            case TResult::TooLarge:
                error = TOfficeTexts::TooLarge();
                return false;
            }
            break;
        default:
            break;
        }
    }
}

TBiffWorkbook::TResult TBiffWorkbook::ReadSst(const TBiffRecord &rec)
{
    TBiffCursor cur(m_stream, rec);
    std::uint32_t total = 0, unique = 0;
    if (!cur.U32(total) || !cur.U32(unique))
        return TResult::Damaged;
    // A later SST record replaces the whole table.
    m_strings = {};
    // The reserve is capped at 2^20 entries so that an inflated count cannot force a huge
    // allocation.
    m_strings.spans.reserve(std::min<std::uint32_t>(unique, 1u << 20));
    QString text;
    // Some writers count more strings than they write; the table ends with its records.
    for (std::uint32_t i = 0; i < unique && cur.Remaining() > 0; ++i) {
        if (!String(cur, true, text))
            return TResult::Damaged;
        const QByteArray utf8 = text.toUtf8();
        // Spans store 32-bit offsets and lengths, so the pool may not grow past 0xFFFFFFFF bytes.
        if (m_strings.pool.size() + static_cast<std::size_t>(utf8.size()) > 0xFFFFFFFFu)
            return TResult::TooLarge;
        // Span i holds (offset, length) in the pool, and i is the index that LABELSST records use.
        m_strings.spans.emplace_back(static_cast<std::uint32_t>(m_strings.pool.size()),
                                     static_cast<std::uint32_t>(utf8.size()));
        m_strings.pool.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
    return TResult::Ok;
}

TDateKind TBiffWorkbook::KindOfXf(std::uint16_t xf) const
{
    // An out-of-range XF index makes the cell a plain number.
    if (xf >= m_xfFormats.size())
        return TDateKind::None;
    const std::uint16_t fmt = m_xfFormats[xf];
    const auto it = m_formats.find(fmt);
    // A custom format with the same id takes precedence over the built-in one.
    return it != m_formats.end() ? it->second : TCellFormat::BuiltInKind(fmt);
}

bool TBiffWorkbook::LoadSheet(int index, TCellStore &cells, const TWorkbookProgress &progress, QString &error) const
{
    error.clear();
    if (index < 0 || static_cast<std::size_t>(index) >= m_sheets.size()) {
        error = TOfficeTexts::NoSheet();
        return false;
    }
    const TSheet &sheet = m_sheets[static_cast<std::size_t>(index)];
    const auto streamSize = static_cast<std::uint32_t>(m_stream.size());
    // Progress counts the bytes from the sheet's BOF to the end of the stream; the value is 0 when
    // the offset lies past the end, which the check below then rejects.
    const std::uint32_t total = sheet.offset < streamSize ? streamSize - sheet.offset : 0;
    if (progress && !progress(0, total)) {
        error = TOfficeTexts::Cancelled();
        return false;
    }
    if (sheet.type == kChart || sheet.type == kModule) {
        if (progress)
            progress(total, total);
        return true; // no cells
    }

    std::vector<std::string> codes;
    codes.reserve(m_xfFormats.size());
    // `codes` is indexed by XF like m_xfFormats; when an id has no custom code, the built-in code
    // is used, which may be empty.
    for (const std::uint16_t fmt : m_xfFormats) {
        const auto it = m_formatCodes.find(fmt);
        codes.emplace_back(it != m_formatCodes.end() ? std::string_view(it->second) : TCellFormat::BuiltInCode(fmt));
    }
    cells.SetNumberFormats(std::move(codes));

    TBiffRecordReader reader(m_stream, sheet.offset);
    TBiffRecord rec;
    error = TOfficeTexts::Damaged();
    if (sheet.offset >= streamSize || reader.Next(rec) != TBiffRecordReader::TStep::Record || rec.id != kBof)
        return false;

    const auto tooLarge = [&error] {
        error = TOfficeTexts::TooLarge();
        return false;
    };
    // A column at or beyond kMaxCols counts as damage.
    const auto placeOk = [](std::uint32_t col) { return col < TCellStore::kMaxCols; };
    const auto addNumber = [&](std::uint16_t row, std::uint16_t col, std::uint16_t xf, double v) {
        const TDateKind kind = KindOfXf(xf);
        // Shifts a 1904-system serial onto the 1900 base: 0 becomes 1462, which DateText shows as
        // 1904-01-01.
        if (kind != TDateKind::None && m_date1904)
            v += kDate1904Offset;
        return cells.AddNumber(row, col, v, kind, xf);
    };

    // Each nested BOF raises the depth and each EOF lowers it. Records at depth > 0 are skipped,
    // and only an EOF at depth 0 ends the sheet.
    int depth = 0; // charts embedded in the sheet have their own BOF ... EOF
    bool pendingString = false;
    std::uint16_t pendingRow = 0, pendingCol = 0;
    std::uint32_t reported = sheet.offset;
    QString text;
    for (;;) {
        if (reader.Next(rec) != TBiffRecordReader::TStep::Record)
            return false; // a sheet ends with EOF
        // Progress is checked at most once per 262144 bytes of records, and the callback can
        // cancel there.
        if (progress && reader.Position() - reported >= kProgressStep) {
            reported = reader.Position();
            if (!progress(reported - sheet.offset, total)) {
                error = TOfficeTexts::Cancelled();
                return false;
            }
        }
        if (rec.id == kBof) {
            ++depth;
            continue;
        }
        if (rec.id == kEof) {
            // The comparison happens before the decrement, so the sheet's own EOF is the one that
            // finds the depth at 0.
            if (depth-- == 0)
                break;
            continue;
        }
        if (depth > 0)
            continue;

        // A formula's text result is in the STRING record after it (and after the shared or
        // array formula that the cell may refer to).
        const bool waiting = pendingString;
        // Any other record clears the pending result, so a STRING record counts only right after
        // its FORMULA or these three records.
        if (rec.id != kShrFmla && rec.id != kArray && rec.id != kTable)
            pendingString = false;

        TBiffCursor cur(m_stream, rec);
        std::uint16_t row = 0, col = 0, xf = 0;
        const bool isCell = rec.id == kNumber || rec.id == kRk || rec.id == kLabelSst || rec.id == kLabel
                            || rec.id == kRString || rec.id == kBoolErr || rec.id == kFormula;
        // Every cell record starts with row, column and XF.
        if (isCell && (!cur.U16(row) || !cur.U16(col) || !cur.U16(xf) || !placeOk(col)))
            return false;
        bool stored = true;
        switch (rec.id) {
        case kNumber: {
            double v = 0;
            if (!cur.F64(v))
                return false;
            stored = addNumber(row, col, xf, v);
            break;
        }
        case kRk: {
            std::uint32_t rk = 0;
            if (!cur.U32(rk))
                return false;
            stored = addNumber(row, col, xf, RkValue(rk));
            break;
        }
        case kMulRk: {
            // row, first column, (XF, RK) per cell, last column
            const std::uint64_t size = rec.Size();
            // The layout is 4 bytes for row and first column, 6 per cell, and 2 for the last
            // column. Size 18 therefore gives (18 - 6) / 6 = 2 cells, and 12 is the smallest
            // record with one cell.
            if (size < 12 || (size - 6) % 6 != 0 || !cur.U16(row) || !cur.U16(col))
                return false;
            const auto count = static_cast<std::uint32_t>((size - 6) / 6);
            std::uint16_t last = 0;
            for (std::uint32_t i = 0; i < count && stored; ++i) {
                std::uint32_t rk = 0;
                if (!cur.U16(xf) || !cur.U32(rk) || !placeOk(std::uint32_t{col} + i))
                    return false;
                stored = addNumber(row, static_cast<std::uint16_t>(col + i), xf, RkValue(rk));
            }
            // With first column 3 and 2 cells, the last column must be 4.
            if (!cur.U16(last) || std::uint32_t{last} != col + count - 1)
                return false;
            break;
        }
        case kLabelSst: {
            std::uint32_t index = 0;
            // A BIFF5 file loads no shared strings, so any LABELSST record in it fails here as
            // damage.
            if (!cur.U32(index) || index >= m_strings.spans.size())
                return false;
            stored = cells.AddSharedText(row, col, index);
            break;
        }
        case kLabel:
        case kRString:
            if (!String(cur, true, text))
                return false;
            stored = cells.AddText(row, col, text.toStdString());
            break;
        case kBoolErr: {
            std::uint8_t value = 0, isError = 0;
            if (!cur.U8(value) || !cur.U8(isError))
                return false;
            stored = isError != 0 ? cells.AddText(row, col, ErrorText(value), TCellStore::TKind::Error)
                                  : cells.AddBool(row, col, value != 0);
            break;
        }
        case kFormula: {
            // The FORMULA record's 8-byte result follows the common header.
            unsigned char r[8];
            for (unsigned char &b : r) {
                std::uint8_t v = 0;
                if (!cur.U8(v))
                    return false;
                b = v;
            }
            // Bytes 6 and 7 both 0xFF mark a non-numeric result: byte 0 gives its type and byte 2
            // its value. Any other pattern is a double.
            if (r[6] == 0xFF && r[7] == 0xFF) {
                switch (r[0]) {
                case 0: // text, in the STRING record that follows
                    pendingString = true;
                    pendingRow = row;
                    pendingCol = col;
                    break;
                case 1:
                    stored = cells.AddBool(row, col, r[2] != 0);
                    break;
                case 2:
                    stored = cells.AddText(row, col, ErrorText(r[2]), TCellStore::TKind::Error);
                    break;
                default: // empty text
                    break;
                }
            } else {
                double v = 0;
                std::uint64_t bits = 0;
                // Builds the double's bit pattern from r[7] down to r[0], so the bytes are read as
                // little-endian whatever the host's byte order.
                for (int i = 7; i >= 0; --i)
                    bits = (bits << 8) | r[i];
                std::memcpy(&v, &bits, sizeof v);
                stored = addNumber(row, col, xf, v);
            }
            break;
        }
        case kString:
            // A STRING record without a pending formula is ignored; the text goes to the formula's
            // cell, not to the STRING record's position.
            if (waiting) {
                if (!String(cur, true, text))
                    return false;
                stored = cells.AddText(pendingRow, pendingCol, text.toStdString());
            }
            break;
        default:
            break;
        }
        // Every refusal by the cell store is reported as the sheet being too large.
        if (!stored)
            return tooLarge();
    }
    if (progress)
        progress(total, total);
    error.clear();
    return true;
}
