#include "core/util/GbkCodec.h"

#include <QtGlobal>

#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char *kUtf16 = "UTF-16LE";
#else
constexpr const char *kUtf16 = "UTF-16BE";
#endif
constexpr const char *kGbk = "GBK";
constexpr char16_t kReplacement = 0xFFFD;

// Double-byte GBK: lead 0x81..0xFE, trail 0x40..0xFE (0x7F is never a trail byte).
constexpr int kLeadFirst = 0x81;
constexpr int kLeadCount = 0xFE - kLeadFirst + 1;
constexpr int kTrailFirst = 0x40;
constexpr int kTrailCount = 0xFE - kTrailFirst + 1;

iconv_t InvalidHandle()
{
    return reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
}

/// GBK -> UTF-16 for every non-ASCII byte sequence, taken once from iconv. Decoding a file of
/// a million lines through a table lookup per character is an order of magnitude faster than
/// calling iconv per block, and a table makes chunk ends trivial: only a lead byte can be cut.
struct TGbkTable
{
    bool Valid = false;
    char16_t Byte80 = 0; // code page 936 maps the single byte 0x80 to the euro sign
    std::array<char16_t, kLeadCount * kTrailCount> Pairs{}; // 0: not a GBK character
};

// One GBK sequence through iconv; 0 when iconv rejects it or it is not one UTF-16 unit.
char16_t ConvertOne(iconv_t cd, const char *bytes, size_t length)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char inBuf[2] = {bytes[0], length > 1 ? bytes[1] : '\0'};
    char16_t outBuf[2] = {0, 0};
    char *in = inBuf;
    size_t inLeft = length;
    char *out = reinterpret_cast<char *>(outBuf);
    size_t outLeft = sizeof outBuf;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return 0;
    return outLeft == sizeof outBuf - sizeof(char16_t) ? outBuf[0] : 0;
}

TGbkTable BuildTable()
{
    TGbkTable table;
    iconv_t cd = iconv_open(kUtf16, kGbk);
    if (cd == InvalidHandle())
        return table;
    const char euro = static_cast<char>(0x80);
    table.Byte80 = ConvertOne(cd, &euro, 1);
    for (int lead = 0; lead < kLeadCount; ++lead) {
        for (int trail = 0; trail < kTrailCount; ++trail) {
            const char pair[2] = {static_cast<char>(kLeadFirst + lead), static_cast<char>(kTrailFirst + trail)};
            table.Pairs[static_cast<size_t>(lead * kTrailCount + trail)] = ConvertOne(cd, pair, 2);
        }
    }
    iconv_close(cd);
    table.Valid = true;
    return table;
}

const TGbkTable &Table()
{
    static const TGbkTable table = BuildTable();
    return table;
}

char16_t LookUpPair(const TGbkTable &table, unsigned lead, unsigned trail)
{
    if (trail < kTrailFirst || trail > 0xFE)
        return 0;
    return table.Pairs[(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

bool TGbkCodec::IsAvailable()
{
    return Table().Valid;
}

QByteArray TGbkCodec::Encode(QStringView text)
{
    if (text.isEmpty())
        return {};
    iconv_t cd = iconv_open(kGbk, kUtf16);
    if (cd == InvalidHandle())
        return {};

    // At most two bytes per UTF-16 unit, so the buffer normally never grows.
    QByteArray result(text.size() * 2 + 16, Qt::Uninitialized);
    size_t used = 0;
    // iconv takes a non-const input pointer but only reads through it.
    const char16_t *units = text.utf16();
    char *in = reinterpret_cast<char *>(const_cast<char16_t *>(units));
    size_t inLeft = static_cast<size_t>(text.size()) * sizeof(char16_t);

    auto ensureRoom = [&](size_t needed) {
        if (static_cast<size_t>(result.size()) - used < needed)
            result.resize(result.size() * 2 + static_cast<qsizetype>(needed));
    };
    while (inLeft > 0) {
        char *out = result.data() + used;
        size_t outLeft = static_cast<size_t>(result.size()) - used;
        const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        used = static_cast<size_t>(out - result.data());
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            ensureRoom(16);
            continue;
        }
        // EILSEQ (no GBK form, lone surrogate) or EINVAL (cut surrogate pair at the end):
        // one "?" for the whole character, then go on after it.
        ensureRoom(1);
        result[static_cast<qsizetype>(used++)] = '?';
        const qsizetype at = (reinterpret_cast<const char16_t *>(in) - units);
        qsizetype skip = 1;
        if (IsHighSurrogate(units[at]) && at + 1 < text.size() && IsLowSurrogate(units[at + 1]))
            skip = 2;
        in += skip * static_cast<qsizetype>(sizeof(char16_t));
        inLeft -= static_cast<size_t>(skip) * sizeof(char16_t);
    }
    iconv_close(cd);
    result.truncate(static_cast<qsizetype>(used));
    return result;
}

QString TGbkCodec::Decode(QByteArrayView bytes)
{
    TGbkDecoder decoder;
    QString text;
    decoder.DecodeAppend(bytes, text);
    decoder.FinishAppend(text);
    return text;
}

void TGbkDecoder::DecodeAppend(QByteArrayView chunk, QString &out)
{
    if (chunk.isEmpty())
        return;
    const TGbkTable &table = Table();
    const qsizetype start = out.size();
    // One character per byte at most, plus the one completed from a kept lead byte.
    out.resize(start + chunk.size() + 1);
    char16_t *o = reinterpret_cast<char16_t *>(out.data()) + start;
    const auto *p = reinterpret_cast<const uchar *>(chunk.data());
    const uchar *const end = p + chunk.size();

    // A lead byte with a trail byte that makes no character gives U+FFFD. An ASCII trail byte
    // is decoded again on its own, so a broken character never swallows a line break or a digit.
    auto pair = [&](unsigned lead, unsigned trail) {
        const char16_t c = LookUpPair(table, lead, trail);
        if (c != 0) {
            *o++ = c;
            return true;
        }
        *o++ = kReplacement;
        return trail >= 0x80;
    };

    if (m_pending >= 0) {
        if (pair(static_cast<unsigned>(m_pending), *p))
            ++p;
        m_pending = -1;
    }
    while (p < end) {
        const uchar b = *p;
        if (b < 0x80) {
            *o++ = b;
            ++p;
        } else if (b == 0x80) {
            *o++ = table.Byte80 != 0 ? table.Byte80 : kReplacement;
            ++p;
        } else if (b == 0xFF) {
            *o++ = kReplacement;
            ++p;
        } else if (p + 1 == end) {
            m_pending = b;
            ++p;
        } else {
            p += pair(b, p[1]) ? 2 : 1;
        }
    }
    out.resize(o - reinterpret_cast<const char16_t *>(out.constData()));
}

void TGbkDecoder::FinishAppend(QString &out)
{
    if (m_pending >= 0)
        out.append(QChar(kReplacement));
    m_pending = -1;
}
