/*
 * Reads an .xls file's compound-file tables on its own and pulls out formula and boolean/error
 * cells of a sheet. Load reads the header, FAT, directory and mini FAT, then finds the Workbook or
 * Book stream. ReadGlobals then collects the date system, number formats, XF format indexes and
 * sheet offsets from the globals substream. After a successful full load the raw file and mini
 * stream are released and only the workbook stream is kept. An EncryptedPackage stream or a
 * FILEPASS record sets m_encrypted, after which SheetCells returns nothing. SheetCells walks one
 * sheet's records from its BOUNDSHEET offset and returns cells with type, value and date kind.
 */
#include "BiffScanner.h"

#include <cstring>

namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kMaxRegular = 0xFFFFFFFA;

// BIFF8 record ids.
constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kFilePass = 0x002F, kFormat = 0x041E, kXf = 0x00E0,
                        kBoundSheet = 0x0085, kDate1904 = 0x0022, kFormula = 0x0006, kString = 0x0207,
                        kBoolErr = 0x0205;

// Little-endian reads; false when the bytes are not all there.
bool U16(const QByteArray &b, std::uint64_t at, std::uint16_t &v)
{
    if (at + 2 > static_cast<std::uint64_t>(b.size()))
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + at;
    v = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    return true;
}

bool U32(const QByteArray &b, std::uint64_t at, std::uint32_t &v)
{
    std::uint16_t lo = 0, hi = 0;
    if (!U16(b, at, lo) || !U16(b, at + 2, hi))
        return false;
    v = lo | (static_cast<std::uint32_t>(hi) << 16);
    return true;
}

// An XLUnicodeString body: `cch` characters after a flags byte, 8-bit or UTF-16LE.
std::string Chars(const QByteArray &rec, std::uint64_t at, std::uint32_t cch)
{
    // A missing flags byte gives an empty string. Characters past the record's end are cut off
    // rather than read.
    if (at >= static_cast<std::uint64_t>(rec.size()))
        return {};
    // Only bit 0 of the flags byte is read. 8-bit characters are widened one to one, with no code
    // page.
    const bool wide = (static_cast<unsigned char>(rec[static_cast<qsizetype>(at)]) & 1) != 0;
    ++at;
    QString s;
    for (std::uint32_t i = 0; i < cch; ++i) {
        if (wide) {
            std::uint16_t u = 0;
            if (!U16(rec, at + 2 * std::uint64_t{i}, u))
                break;
            s.append(QChar(static_cast<char16_t>(u)));
        } else {
            if (at + i >= static_cast<std::uint64_t>(rec.size()))
                break;
            s.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(rec[static_cast<qsizetype>(at + i)]))));
        }
    }
    // Converted to UTF-8 for the std::string result.
    return s.toStdString();
}

// Whether a string of `cch` characters with its flags byte at `at` lies inside the record.
bool Fits(const QByteArray &rec, std::uint64_t at, std::uint32_t cch)
{
    if (at >= static_cast<std::uint64_t>(rec.size()))
        return false;
    const bool wide = (static_cast<unsigned char>(rec[static_cast<qsizetype>(at)]) & 1) != 0;
    // A flags byte at 4 with bit 0 set and cch 3 needs the record to hold 4 + 1 + 6 = 11 bytes.
    return at + 1 + std::uint64_t{cch} * (wide ? 2 : 1) <= static_cast<std::uint64_t>(rec.size());
}

const char *ErrorText(unsigned code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    // Any code not listed also reads as #N/A.
    default: return "#N/A";
    }
}

// Walks the records of a BIFF stream from `pos` to the end of its substream.
template <typename F> void Records(const QByteArray &book, std::uint64_t pos, F &&visit)
{
    // first lets the opening BOF through. A later BOF marks the next substream and ends the walk,
    // as EOF does.
    for (bool first = true;; first = false) {
        std::uint16_t id = 0, len = 0;
        // A header or body that runs past the stream's end ends the walk silently.
        if (!U16(book, pos, id) || !U16(book, pos + 2, len) || pos + 4 + len > static_cast<std::uint64_t>(book.size()))
            return;
        // fromRawData points into book without copying, so rec is valid only during visit.
        // CONTINUE records are visited on their own and not joined to the record before them.
        const QByteArray rec = QByteArray::fromRawData(book.constData() + pos + 4, len);
        if (id == kEof || (!first && id == kBof))
            return;
        // visit returns false to stop the walk early.
        if (!visit(id, rec))
            return;
        pos += 4 + std::uint64_t{len};
    }
}

} // namespace

bool TBiffScanner::Load(const QByteArray &file)
{
    m_file = file;
    static constexpr char kMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    std::uint16_t shift = 0, miniShift = 0;
    std::uint32_t fatCount = 0, dirStart = 0, miniFatStart = 0, difatStart = 0, difatCount = 0;
    if (m_file.size() < 512 || std::memcmp(m_file.constData(), kMagic, 8) != 0 || !U16(m_file, 0x1E, shift)
        || !U16(m_file, 0x20, miniShift) || !U32(m_file, 0x2C, fatCount) || !U32(m_file, 0x30, dirStart)
        || !U32(m_file, 0x3C, miniFatStart) || !U32(m_file, 0x44, difatStart) || !U32(m_file, 0x48, difatCount))
        return false;
    // A sector shift of 9 or 12 and a mini shift of 6 are the only accepted values.
    if ((shift != 9 && shift != 12) || miniShift != 6)
        return false;
    m_sectorSize = 1u << shift;
    // The file length divided by the sector size, rounded down, with the header block counted.
    const std::uint64_t sectors = static_cast<std::uint64_t>(m_file.size()) / m_sectorSize;

    // The FAT's own sectors: 109 listed in the header, the rest in the DIFAT chain.
    std::vector<std::uint32_t> fatSectors;
    // Header entries are taken as they are, markers included, until fatCount is reached.
    for (std::uint32_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i) {
        std::uint32_t s = 0;
        U32(m_file, 0x4C + 4 * i, s);
        fatSectors.push_back(s);
    }
    // Each DIFAT sector's last word names the next one. The walk ends after difatCount sectors, at
    // a marker link, or once fatCount FAT sectors are known.
    for (std::uint32_t d = difatStart, n = 0; d <= kMaxRegular && n < difatCount && fatSectors.size() < fatCount; ++n) {
        const std::uint64_t base = (std::uint64_t{d} + 1) * m_sectorSize;
        for (std::uint32_t i = 0; i + 1 < m_sectorSize / 4 && fatSectors.size() < fatCount; ++i) {
            std::uint32_t s = 0;
            if (!U32(m_file, base + 4 * i, s))
                return false;
            fatSectors.push_back(s);
        }
        if (!U32(m_file, base + m_sectorSize - 4, d))
            return false;
    }
    // Any listed FAT sector at or beyond the sector count fails the load.
    for (const std::uint32_t s : fatSectors) {
        if (s >= sectors)
            return false;
        for (std::uint32_t i = 0; i < m_sectorSize / 4; ++i) {
            std::uint32_t next = 0;
            U32(m_file, (std::uint64_t{s} + 1) * m_sectorSize + 4 * i, next);
            m_fat.push_back(next);
        }
    }

    QByteArray dir;
    // The directory has no stored size, so the limit is the FAT's whole reach. exact = false
    // accepts a chain that ends sooner.
    if (!ReadStream(dirStart, std::uint64_t{m_fat.size()} * m_sectorSize, false, dir, false))
        return false;
    QByteArray miniFat;
    // A marker start means there is no mini FAT. Otherwise it is read with the same open-ended
    // limit.
    if (miniFatStart <= kMaxRegular && !ReadStream(miniFatStart, std::uint64_t{m_fat.size()} * m_sectorSize, false, miniFat, false))
        return false;
    // Mini FAT entries are read in 4-byte steps, and a trailing partial word is dropped.
    for (qsizetype i = 0; i + 4 <= miniFat.size(); i += 4) {
        std::uint32_t v = 0;
        U32(miniFat, static_cast<std::uint64_t>(i), v);
        m_miniFat.push_back(v);
    }

    std::uint32_t bookStart = kEndOfChain;
    std::uint64_t bookSize = 0;
    // Takes one 128-byte directory entry per step, and a partial entry at the end is ignored.
    for (qsizetype at = 0; at + 128 <= dir.size(); at += 128) {
        std::uint16_t nameLen = 0;
        U16(dir, static_cast<std::uint64_t>(at) + 0x40, nameLen);
        QString name;
        // The name length counts the terminating null, which i + 2 < nameLen leaves out. For
        // example, nameLen 18 gives 8 characters.
        for (std::uint16_t i = 0; i + 2 < nameLen && i < 62; i += 2) {
            std::uint16_t u = 0;
            U16(dir, static_cast<std::uint64_t>(at) + i, u);
            name.append(QChar(static_cast<char16_t>(u)));
        }
        const auto type = static_cast<unsigned char>(dir[at + 0x42]);
        std::uint32_t start = 0, size = 0;
        U32(dir, static_cast<std::uint64_t>(at) + 0x74, start);
        // Only the low 32 bits of the size are read.
        U32(dir, static_cast<std::uint64_t>(at) + 0x78, size);
        // Type 5 is the root entry, whose chain is the mini stream. The mini stream is filled
        // inside this loop, before the workbook stream that may live in it is read below.
        if (type == 5 && !ReadStream(start, size, false, m_miniStream))
            return false;
        if (type == 2 && name == QLatin1String("EncryptedPackage"))
            m_encrypted = true;
        // Entries anywhere in the directory are compared with exact case, and the last match wins.
        if (type == 2 && (name == QLatin1String("Workbook") || name == QLatin1String("Book"))) {
            bookStart = start;
            bookSize = size;
        }
    }
    // An encrypted package returns success with m_book empty, and the file and mini stream are
    // kept.
    if (m_encrypted)
        return true;
    // A workbook stream under 4096 bytes is read from the mini stream.
    if (bookStart == kEndOfChain || !ReadStream(bookStart, bookSize, bookSize < 4096, m_book))
        return false;
    ReadGlobals();
    m_file.clear();
    m_miniStream.clear();
    return true;
}

bool TBiffScanner::ReadStream(std::uint32_t start, std::uint64_t size, bool mini, QByteArray &out, bool exact) const
{
    out.clear();
    const std::vector<std::uint32_t> &fat = mini ? m_miniFat : m_fat;
    const std::uint32_t unit = mini ? 64 : m_sectorSize;
    const QByteArray &source = mini ? m_miniStream : m_file;
    const std::uint64_t offset = mini ? 0 : m_sectorSize; // regular sector n starts after the header
    // A chain never has more links than the table has entries; more means a loop.
    for (std::size_t steps = 0; start <= kMaxRegular && static_cast<std::uint64_t>(out.size()) < size; ++steps) {
        const std::uint64_t at = offset + std::uint64_t{start} * unit;
        // A unit that would run past its source fails the read. Whole units are appended and cut
        // back to size at the end.
        if (steps > fat.size() || start >= fat.size() || at + unit > static_cast<std::uint64_t>(source.size()))
            return false;
        out.append(source.constData() + at, unit);
        start = fat[start];
    }
    // A chain shorter than size fails only when exact is set. Otherwise the bytes read so far are
    // kept.
    if (static_cast<std::uint64_t>(out.size()) < size)
        return !exact;
    // A 1000-byte stream in 512-byte sectors reads 1024 bytes and is cut back to 1000.
    out.truncate(static_cast<qsizetype>(size));
    return true;
}

void TBiffScanner::ReadGlobals()
{
    // Only BIFF8 (Excel 97 and later); older streams spell their strings differently and are
    // left to FreeXL alone.
    std::uint16_t bof = 0, version = 0;
    // The version is the first field of the opening BOF's body, at stream offset 4.
    if (!U16(m_book, 0, bof) || bof != kBof || !U16(m_book, 4, version) || version != 0x0600)
        return;
    Records(m_book, 0, [this](std::uint16_t id, const QByteArray &rec) {
        std::uint16_t a = 0, b = 0;
        std::uint32_t pos = 0;
        switch (id) {
        // After FILEPASS the rest of the stream is encrypted, so the walk stops here and
        // SheetCells later returns nothing.
        case kFilePass:
            m_encrypted = true;
            return false;
        case kDate1904:
            // A value other than 1, or a record too short to hold one, leaves m_date1904 false.
            m_date1904 = U16(rec, 0, a) && a == 1;
            break;
        case kFormat:
            // The body is a 16-bit format index, a 16-bit character count, then the string. A
            // record too short for its string marks the file malformed and stops the walk.
            if (!U16(rec, 0, a) || !U16(rec, 2, b) || !Fits(rec, 4, b)) {
                m_malformed = true;
                return false;
            }
            // A later FORMAT with the same index replaces the earlier kind.
            m_formats[a] = TCellFormat::FormatCodeKind(Chars(rec, 4, b));
            break;
        case kXf:
            // Pushed in record order, so the vector index is the XF number that KindOfXf receives
            // from a cell. The format index is the XF's second 16-bit field.
            if (U16(rec, 2, a))
                m_xfFormats.push_back(a);
            break;
        case kBoundSheet: {
            // The BOUNDSHEET body is read as a 32-bit offset of the sheet's BOF in the stream, a
            // name length at byte 6, and the name's flags byte at byte 7.
            if (!U32(rec, 0, pos) || rec.size() < 8 || !Fits(rec, 7, static_cast<unsigned char>(rec[6]))) {
                m_malformed = true;
                return false;
            }
            m_sheets.emplace_back(QString::fromStdString(Chars(rec, 7, static_cast<unsigned char>(rec[6]))), pos);
            break;
        }
        default:
            break;
        }
        return true;
    });
}

TDateKind TBiffScanner::KindOfXf(std::uint16_t xf) const
{
    // An XF number beyond those read has no date kind.
    if (xf >= m_xfFormats.size())
        return TDateKind::None;
    const std::uint16_t fmt = m_xfFormats[xf];
    const auto it = m_formats.find(fmt);
    // A format the workbook defines takes precedence over the built-in kind for the same index.
    return it != m_formats.end() ? it->second : TCellFormat::BuiltInKind(fmt);
}

std::vector<TBiffScanner::TCell> TBiffScanner::SheetCells(const QString &name) const
{
    std::vector<TCell> cells;
    std::uint32_t pos = 0;
    bool found = false;
    // The first sheet with an exactly equal name is used.
    for (const auto &[sheetName, offset] : m_sheets) {
        if (sheetName == name) {
            pos = offset;
            found = true;
            break;
        }
    }
    if (!found || m_encrypted)
        return cells;
    // Set after a FORMULA whose result is text, so that the STRING record directly after it fills
    // that cell. Any other record in between clears it.
    bool pendingString = false;
    Records(m_book, pos, [&](std::uint16_t id, const QByteArray &rec) {
        std::uint16_t row = 0, col = 0, xf = 0;
        // pendingString is set only right after a text cell is pushed, so cells.back() is that
        // cell.
        if (id == kString && pendingString) {
            std::uint16_t cch = 0;
            if (U16(rec, 0, cch))
                cells.back().text = Chars(rec, 2, cch);
            pendingString = false;
            return true;
        }
        pendingString = false;
        // Only FORMULA and BOOLERR records are taken here. Plain number, label and other cells are
        // not collected.
        if ((id != kFormula && id != kBoolErr) || !U16(rec, 0, row) || !U16(rec, 2, col) || !U16(rec, 4, xf))
            return true;
        // In BOOLERR, byte 6 is the value and byte 7 separates an error code (nonzero) from a
        // boolean.
        if (id == kBoolErr && rec.size() >= 8) {
            const auto value = static_cast<unsigned char>(rec[6]);
            if (rec[7] != 0)
                cells.push_back({row, col, TCell::TKind::Error, TDateKind::None, 0, ErrorText(value)});
            else
                cells.push_back({row, col, TCell::TKind::Bool, TDateKind::None, value != 0 ? 1.0 : 0.0, {}});
        } else if (id == kFormula && rec.size() >= 14) {
            const auto *r = reinterpret_cast<const unsigned char *>(rec.constData()) + 6;
            // The result is 8 bytes from offset 6. When its last two bytes are both 0xFF, it holds
            // a type tag in byte 0 and a boolean or error code in byte 2 instead of a double.
            if (r[6] == 0xFF && r[7] == 0xFF) {
                switch (r[0]) {
                case 0: // text, in the STRING record that follows
                    cells.push_back({row, col, TCell::TKind::Text, TDateKind::None, 0, {}});
                    pendingString = true;
                    break;
                case 1:
                    cells.push_back({row, col, TCell::TKind::Bool, TDateKind::None, r[2] != 0 ? 1.0 : 0.0, {}});
                    break;
                case 2:
                    cells.push_back({row, col, TCell::TKind::Error, TDateKind::None, 0, ErrorText(r[2])});
                    break;
                default: // empty text
                    break;
                }
            } else {
                double v = 0;
                // Otherwise the 8 bytes are the result itself, taken as a double.
                std::memcpy(&v, r, sizeof v);
                const TDateKind kind = KindOfXf(xf);
                if (kind != TDateKind::None && m_date1904)
                    v += 1462.0;
                cells.push_back({row, col, TCell::TKind::Number, kind, v, {}});
            }
        }
        return true;
    });
    return cells;
}
