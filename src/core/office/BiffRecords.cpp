/*
 * Splits a BIFF stream into records and reads typed values from a record body.
 * TBiffRecordReader::Next returns each record as a list of (offset, length) pieces. These are the
 * record's own body followed by the bodies of any CONTINUE records right after it. TBiffCursor
 * walks those pieces as one body and moves on when the current piece runs out. m_remaining holds
 * the count of unread bytes across all pieces. The reader keeps a reference to the stream and the
 * cursor one to the record, so both must outlive them.
 */
#include "core/office/BiffRecords.h"

#include "core/office/BiffCodePage.h"

#include <cstring>

namespace {

// Record id of CONTINUE, whose body extends the record before it.
constexpr std::uint16_t kContinue = 0x003C;

} // namespace

std::uint64_t TBiffRecord::Size() const
{
    std::uint64_t n = 0;
    for (const auto &p : pieces)
        n += p.second;
    return n;
}

bool TBiffRecordReader::Header(std::uint32_t at, std::uint16_t &id, std::uint16_t &len) const
{
    // A header is four bytes: a 16-bit id, then a 16-bit body length.
    if (std::uint64_t{at} + 4 > static_cast<std::uint64_t>(m_stream.size()))
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(m_stream.constData()) + at;
    id = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    len = static_cast<std::uint16_t>(p[2] | (p[3] << 8));
    return true;
}

TBiffRecordReader::TStep TBiffRecordReader::Next(TBiffRecord &rec)
{
    rec.pieces.clear();
    const auto size = static_cast<std::uint64_t>(m_stream.size());
    // End comes only when the position lands exactly on the stream's end. Trailing bytes too short
    // for a header give Damaged instead.
    if (m_pos == size)
        return TStep::End;
    std::uint16_t id = 0, len = 0;
    if (!Header(m_pos, id, len) || std::uint64_t{m_pos} + 4 + len > size)
        return TStep::Damaged;
    rec.id = id;
    rec.pieces.emplace_back(m_pos + 4, len);
    // Moves past header and body, so a record at 100 with length 20 leaves m_pos at 124.
    m_pos += 4 + std::uint32_t{len};
    // A failed Header here (fewer than 4 bytes left) just ends the record. The next call then
    // reports End or Damaged.
    while (Header(m_pos, id, len) && id == kContinue) {
        if (std::uint64_t{m_pos} + 4 + len > size)
            return TStep::Damaged;
        rec.pieces.emplace_back(m_pos + 4, len);
        m_pos += 4 + std::uint32_t{len};
    }
    return TStep::Record;
}

TBiffCursor::TBiffCursor(const QByteArray &stream, const TBiffRecord &rec)
    : m_data(stream.constData()), m_rec(rec), m_remaining(rec.Size())
{
    if (!rec.pieces.empty()) {
        m_at = m_data + rec.pieces.front().first;
        m_end = m_at + rec.pieces.front().second;
    }
}

bool TBiffCursor::NextPiece()
{
    if (m_piece + 1 >= m_rec.pieces.size())
        return false;
    ++m_piece;
    m_at = m_data + m_rec.pieces[m_piece].first;
    m_end = m_at + m_rec.pieces[m_piece].second;
    return true;
}

bool TBiffCursor::Refill()
{
    // Loops because a CONTINUE record may have zero length, leaving an empty piece to step over.
    while (m_at == m_end) {
        if (!NextPiece())
            return false;
    }
    return true;
}

bool TBiffCursor::U8(std::uint8_t &v)
{
    if (!Refill())
        return false;
    v = static_cast<std::uint8_t>(*m_at++);
    --m_remaining;
    return true;
}

bool TBiffCursor::U16(std::uint16_t &v)
{
    std::uint8_t lo = 0, hi = 0;
    // Fast path when both bytes lie in the current piece. Otherwise each byte goes through U8, so
    // a value split across pieces is joined.
    if (m_end - m_at >= 2) {
        const auto *p = reinterpret_cast<const unsigned char *>(m_at);
        v = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
        m_at += 2;
        m_remaining -= 2;
        return true;
    }
    // If hi fails after lo was read, the cursor has still advanced by one byte.
    if (!U8(lo) || !U8(hi))
        return false;
    v = static_cast<std::uint16_t>(lo | (hi << 8));
    return true;
}

bool TBiffCursor::U32(std::uint32_t &v)
{
    std::uint16_t lo = 0, hi = 0;
    // The low half comes first, in little-endian order, so bytes 01 00 02 00 give 0x00020001.
    if (!U16(lo) || !U16(hi))
        return false;
    v = lo | (static_cast<std::uint32_t>(hi) << 16);
    return true;
}

bool TBiffCursor::F64(double &v)
{
    unsigned char b[8];
    for (unsigned char &c : b) {
        std::uint8_t x = 0;
        if (!U8(x))
            return false;
        c = x;
    }
    std::uint64_t bits = 0;
    // Assembles the bytes as a little-endian 64-bit pattern, so the result does not depend on the
    // host's byte order. memcpy then reinterprets those bits as a double.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | b[i];
    std::memcpy(&v, &bits, sizeof v);
    return true;
}

bool TBiffCursor::Skip(std::uint64_t n)
{
    // Checked up front so that a skip longer than the body fails without moving the cursor.
    if (n > m_remaining)
        return false;
    while (n > 0) {
        if (!Refill())
            return false;
        const auto step = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(m_end - m_at));
        m_at += step;
        m_remaining -= step;
        n -= step;
    }
    return true;
}

bool TBiffCursor::UnicodeString(std::uint32_t count, const TBiffCodePage &codePage, QString &out)
{
    out.clear();
    std::uint8_t flags = 0;
    std::uint16_t runs = 0;
    std::uint32_t phonetic = 0;
    // Flag bits as read here: 0x01 selects 16-bit characters, 0x08 adds a 16-bit run count, and
    // 0x04 adds a 32-bit phonetic size.
    if (!U8(flags) || ((flags & 0x08) != 0 && !U16(runs)) || ((flags & 0x04) != 0 && !U32(phonetic)))
        return false;
    bool wide = (flags & 0x01) != 0;
    // Cheap check before reserving: the characters need at least one byte each.
    if (count > m_remaining)
        return false;
    out.reserve(static_cast<qsizetype>(count));
    QByteArray narrow; // 8-bit characters are decoded together, so a double-byte code page works
    // flush runs before each wide chunk, so 8-bit and 16-bit stretches keep their order in out.
    const auto flush = [&] {
        if (!narrow.isEmpty()) {
            out += codePage.Decode(narrow);
            narrow.clear();
        }
    };
    std::uint32_t left = count;
    while (left > 0) {
        if (m_at == m_end) {
            // The characters go on in the next piece, which starts with its own flags byte.
            if (!NextPiece() || m_at == m_end)
                return false;
            // Only the wide bit of the new flags byte is used. The run and phonetic counts come
            // from the first flags byte alone.
            wide = (static_cast<std::uint8_t>(*m_at++) & 0x01) != 0;
            --m_remaining;
            continue;
        }
        const auto avail = static_cast<std::uint64_t>(m_end - m_at);
        if (wide) {
            // Takes the avail / 2 whole characters that fit. With 5 bytes left and 10 characters
            // wanted it takes 2, and the odd byte left over makes the next pass fail.
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, avail / 2));
            if (n == 0)
                return false; // half a character before the cut
            flush();
            const auto *p = reinterpret_cast<const unsigned char *>(m_at);
            for (std::uint32_t i = 0; i < n; ++i)
                out.append(QChar(static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8))));
            m_at += 2 * std::size_t{n};
            m_remaining -= 2 * std::uint64_t{n};
            left -= n;
        } else {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, avail));
            narrow.append(m_at, static_cast<qsizetype>(n));
            m_at += n;
            m_remaining -= n;
            left -= n;
        }
    }
    flush();
    // Formatting runs (4 bytes each) and the phonetic block follow the characters, with no
    // flags byte even where they cross into the next piece.
    return Skip(4 * std::uint64_t{runs}) && Skip(phonetic);
}

bool TBiffCursor::CodePageString(std::uint32_t count, const TBiffCodePage &codePage, QString &out)
{
    out.clear();
    // count bytes cannot be read when fewer remain, so this is checked before reserving.
    if (count > m_remaining)
        return false;
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(count));
    // No flags bytes appear here. The bytes run straight across piece boundaries and are decoded
    // together, so a double-byte character split by a CONTINUE stays whole.
    while (static_cast<std::uint32_t>(bytes.size()) < count) {
        if (!Refill())
            return false;
        const auto n = std::min<std::uint64_t>(count - static_cast<std::uint32_t>(bytes.size()),
                                               static_cast<std::uint64_t>(m_end - m_at));
        bytes.append(m_at, static_cast<qsizetype>(n));
        m_at += n;
        m_remaining -= n;
    }
    out = codePage.Decode(bytes);
    return true;
}
