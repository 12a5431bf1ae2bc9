#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class TBiffCodePage;

/// One BIFF record together with the CONTINUE records that follow it. The body stays in
/// pieces, one per record, because a string cut at a piece boundary carries a new flags byte
/// at the start of the next piece.
struct TBiffRecord final
{
    std::uint16_t id = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces; // offset in the stream, length

    std::uint64_t Size() const;
};

/// Walks the records of a workbook stream from a given offset. Every header and body is
/// checked against the stream's end.
class TBiffRecordReader final
{
public:
    enum class TStep { Record, End, Damaged };

    TBiffRecordReader(const QByteArray &stream, std::uint32_t pos) : m_stream(stream), m_pos(pos) {}

    /// The next record in `rec` (whose storage is reused), End at the stream's exact end, or
    /// Damaged when a header or body runs past it.
    TStep Next(TBiffRecord &rec);
    /// Offset of the next record.
    std::uint32_t Position() const { return m_pos; }

private:
    bool Header(std::uint32_t at, std::uint16_t &id, std::uint16_t &len) const;

    const QByteArray &m_stream;
    std::uint32_t m_pos;
};

/// Reads the body of one record across its pieces. Every read reports false instead of
/// reading past the body's end.
class TBiffCursor final
{
public:
    TBiffCursor(const QByteArray &stream, const TBiffRecord &rec);

    bool U8(std::uint8_t &v);
    bool U16(std::uint16_t &v);
    bool U32(std::uint32_t &v);
    bool F64(double &v);
    bool Skip(std::uint64_t n);
    std::uint64_t Remaining() const { return m_remaining; }

    /// A BIFF8 unicode string whose character count the caller has read: the flags byte, the
    /// counts of rich-text runs and phonetic data when the flags announce them, the characters
    /// (8-bit ones through `codePage`, 16-bit ones as UTF-16; a string cut into the next piece
    /// goes on after a new flags byte there), then the runs and phonetic data, skipped.
    bool UnicodeString(std::uint32_t count, const TBiffCodePage &codePage, QString &out);
    /// `count` bytes of 8-bit text in the code page (strings of Excel 95 files).
    bool CodePageString(std::uint32_t count, const TBiffCodePage &codePage, QString &out);

private:
    /// Makes the current piece non-empty; false at the body's end.
    bool Refill();
    bool NextPiece();

    const char *m_data;
    const TBiffRecord &m_rec;
    std::size_t m_piece = 0;
    const char *m_at = nullptr;
    const char *m_end = nullptr;
    std::uint64_t m_remaining = 0;
};
