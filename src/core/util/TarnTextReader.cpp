#include "core/util/TarnTextReader.h"

#include "core/util/Texts.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Length of an unfinished character at the end of `bytes`, which the next block completes.
// Blocks are decoded without carried decoder state, so a character is never cut in two.
qsizetype IncompleteTail(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    const qsizetype size = bytes.size();
    if (encoding == QStringConverter::Utf8) {
        // Step back over up to three continuation bytes to the lead byte they belong to.
        qsizetype lead = size - 1;
        while (lead >= 0 && size - lead <= 3 && (static_cast<uchar>(bytes[lead]) & 0xC0) == 0x80)
            --lead;
        if (lead < 0 || size - lead > 3)
            return 0;
        const auto b = static_cast<uchar>(bytes[lead]);
        const qsizetype need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return size - lead < need ? size - lead : 0;
    }
    // UTF-16: an odd byte, and a high surrogate waiting for its low half.
    const qsizetype odd = size % 2;
    if (size - odd < 2)
        return odd;
    const qsizetype at = size - odd - 2;
    const auto hi = static_cast<uchar>(bytes[encoding == QStringConverter::Utf16LE ? at + 1 : at]);
    return (hi & 0xFC) == 0xD8 ? odd + 2 : odd;
}

// Without a mark, Auto holds the bytes from the first non-ASCII byte on while it checks them
// as UTF-8. It stops holding and reads UTF-8 once this much valid UTF-8 with this many
// multi-byte characters was seen (a GBK text of that size is never valid UTF-8), and in any
// case at the hold limit, so memory stays bounded on any file.
constexpr qsizetype kDecideBytes = 4 << 20;
constexpr qint64 kDecideSequences = 4096;
constexpr qsizetype kHoldLimit = 16 << 20;

} // namespace

QString TextEncodingName(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Auto:
        return S(CommonTexts::Auto);
    case TTextEncoding::Gbk:
        return QStringLiteral("GBK");
    case TTextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TTextEncoding::Utf16LE:
        return QStringLiteral("UTF-16LE");
    case TTextEncoding::Utf16BE:
        return QStringLiteral("UTF-16BE");
    }
    return {};
}

TTarnTextReader::TTarnTextReader(const QString &AFileName, TTextEncoding encoding)
    : FFileName(AFileName), m_requested(encoding)
{
}

TTarnTextReader::~TTarnTextReader()
{
    Close();
}

TTextEncoding TTarnTextReader::Encoding() const
{
    if (FIsAscii)
        return TTextEncoding::Gbk;
    switch (m_encoding) {
    case QStringConverter::Utf16LE:
        return TTextEncoding::Utf16LE;
    case QStringConverter::Utf16BE:
        return TTextEncoding::Utf16BE;
    default:
        return TTextEncoding::Utf8;
    }
}

bool TTarnTextReader::Open()
{
    if (FIsOpen)
        return true;

    m_file.setFileName(FFileName);
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    char probe[3] = {0, 0, 0};
    const qint64 probed = m_file.read(probe, 3);
    if (probed < 2) {
        m_file.close();
        return false;
    }

    const auto b0 = static_cast<uchar>(probe[0]);
    const auto b1 = static_cast<uchar>(probe[1]);
    const bool utf16le = b0 == 0xFF && b1 == 0xFE;
    const bool utf16be = b0 == 0xFE && b1 == 0xFF;
    const bool utf8 = b0 == 0xEF && b1 == 0xBB;
    // "EF BB" without the final "BF" is no mark: the bytes are text.
    const bool utf8Mark = utf8 && probed == 3 && static_cast<uchar>(probe[2]) == 0xBF;

    // The mark itself is skipped. Asked for UTF-16, a mark still tells the byte order; asked
    // for GBK, every byte is text, a mark included.
    qint64 markLength = 0;
    m_decided = true;
    QStringConverter::Encoding unicode = QStringConverter::Utf8;
    switch (m_requested) {
    case TTextEncoding::Auto:
        FIsAscii = !(utf16le || utf16be || utf8);
        m_decided = !FIsAscii;
        if (utf16le || utf16be) {
            markLength = 2;
            unicode = utf16le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        } else if (utf8Mark) {
            markLength = 3;
        }
        break;
    case TTextEncoding::Gbk:
        FIsAscii = true;
        break;
    case TTextEncoding::Utf8:
        FIsAscii = false;
        markLength = utf8Mark ? 3 : 0;
        break;
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE:
        FIsAscii = false;
        markLength = utf16le || utf16be ? 2 : 0;
        unicode = utf16be || (!utf16le && m_requested == TTextEncoding::Utf16BE) ? QStringConverter::Utf16BE
                                                                                : QStringConverter::Utf16LE;
        break;
    }
    if (!m_file.seek(markLength)) {
        m_file.close();
        return false;
    }

    m_gbk.Reset();
    StartUnicode(unicode);
    m_held = QByteArray();
    m_utf8Need = 0;
    m_utf8Low = 0x80;
    m_utf8High = 0xBF;
    m_utf8Sequences = 0;
    m_block.resize(m_blockSize + 4); // room for the unfinished character carried from the last block
    m_carry = 0;
    m_text.clear();
    m_pos = 0;
    m_eof = false;
    m_readError = false;
    m_lineTooLong = false;
    FIsOpen = true;
    // A first block already settles most files, so the caller sees the encoding at once.
    if (!m_decided)
        Fill();
    return true;
}

void TTarnTextReader::StartUnicode(QStringConverter::Encoding encoding)
{
    m_encoding = encoding;
    // Stateless, and a U+FEFF after the mark is text: blocks are handed over whole characters only.
    m_unicode = QStringDecoder(m_encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
}

void TTarnTextReader::Close()
{
    if (!FIsOpen)
        return;
    m_file.close();
    m_gbk.Reset();
    m_text = QString();
    m_block = QByteArray();
    m_held = QByteArray();
    m_pos = 0;
    m_eof = false;
    FIsOpen = false;
}

// Checks `bytes` as the continuation of the UTF-8 seen so far (shortest forms only, no
// surrogates, nothing above U+10FFFF); false at the first byte that breaks it.
bool TTarnTextReader::ScanUtf8(QByteArrayView bytes)
{
    for (const char ch : bytes) {
        const auto b = static_cast<uchar>(ch);
        if (m_utf8Need > 0) {
            if (b < m_utf8Low || b > m_utf8High)
                return false;
            m_utf8Low = 0x80;
            m_utf8High = 0xBF;
            if (--m_utf8Need == 0)
                ++m_utf8Sequences;
        } else if (b >= 0x80) {
            if (b < 0xC2 || b > 0xF4)
                return false;
            m_utf8Need = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
            if (b == 0xE0)
                m_utf8Low = 0xA0;
            else if (b == 0xED)
                m_utf8High = 0x9F;
            else if (b == 0xF0)
                m_utf8Low = 0x90;
            else if (b == 0xF4)
                m_utf8High = 0x8F;
        }
    }
    return true;
}

// Settles Auto and decodes the held bytes in the chosen encoding.
void TTarnTextReader::Decide(bool utf8)
{
    m_decided = true;
    const QByteArray held = std::exchange(m_held, QByteArray());
    if (utf8) {
        FIsAscii = false;
        StartUnicode(QStringConverter::Utf8);
        DecodeUnicodeBlock(held);
    } else {
        m_gbk.DecodeAppend(held, m_text);
    }
}

// Decodes the whole characters of `bytes`; an unfinished one at the end is carried to the start
// of m_block for the next read.
void TTarnTextReader::DecodeUnicodeBlock(QByteArrayView bytes)
{
    const qsizetype tail = IncompleteTail(bytes, m_encoding);
    AppendUnicode(bytes.first(bytes.size() - tail));
    std::memmove(m_block.data(), bytes.data() + bytes.size() - tail, static_cast<size_t>(tail));
    m_carry = tail;
}

// Drops the text already returned and decodes blocks until new text arrives or the file ends.
// Returns whether new text arrived. Positions in m_text shift by the dropped length.
bool TTarnTextReader::Fill()
{
    if (m_pos > 0) {
        m_text.remove(0, m_pos);
        m_pos = 0;
    }
    const qsizetype before = m_text.size();
    while (!m_eof && m_text.size() == before) {
        const qint64 n = m_file.read(m_block.data() + m_carry, m_blockSize);
        if (n < 0)
            m_readError = true;
        if (n <= 0) {
            m_eof = true;
            // The whole file was checked: UTF-8 when it held non-ASCII bytes, all valid.
            if (!m_decided)
                Decide(!m_held.isEmpty() && m_utf8Need == 0);
            // A character cut off by the end of the file becomes U+FFFD.
            if (FIsAscii) {
                m_gbk.FinishAppend(m_text);
            } else if (m_carry > 0) {
                const bool oddByte = m_encoding != QStringConverter::Utf8 && m_carry % 2 != 0;
                AppendUnicode(QByteArrayView(m_block.constData(), m_carry - (oddByte ? 1 : 0)));
                if (oddByte)
                    m_text.append(QChar(QChar::ReplacementCharacter));
            }
            m_carry = 0;
            break;
        }
        const QByteArrayView bytes(m_block.constData(), m_carry + static_cast<qsizetype>(n));
        if (!m_decided) {
            // ASCII reads the same either way and goes out at once; from the first other byte
            // on, bytes wait for the decision.
            QByteArrayView rest = bytes;
            if (m_held.isEmpty()) {
                qsizetype ascii = 0;
                while (ascii < bytes.size() && static_cast<uchar>(bytes[ascii]) < 0x80)
                    ++ascii;
                m_text.append(QLatin1String(bytes.data(), ascii));
                rest = bytes.sliced(ascii);
            }
            if (!rest.isEmpty()) {
                const bool valid = ScanUtf8(rest);
                m_held.append(rest.data(), rest.size());
                if (!valid)
                    Decide(false);
                else if ((m_held.size() >= kDecideBytes && m_utf8Sequences >= kDecideSequences) ||
                         m_held.size() >= kHoldLimit)
                    Decide(true);
            }
        } else if (FIsAscii) {
            m_gbk.DecodeAppend(bytes, m_text);
        } else {
            DecodeUnicodeBlock(bytes);
        }
    }
    return m_text.size() > before;
}

void TTarnTextReader::AppendUnicode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype at = m_text.size();
    m_text.resize(at + m_unicode.requiredSpace(bytes.size()));
    const QChar *end = m_unicode.appendToBuffer(m_text.data() + at, bytes);
    m_text.resize(end - m_text.constData());
}

// The text from m_pos up to `end` (exclusive); reading goes on at `next`.
QString TTarnTextReader::TakeLine(qsizetype end, qsizetype next)
{
    if (OverLong(end - m_pos))
        return {};
    QString line = m_text.mid(m_pos, end - m_pos);
    m_pos = next;
    return line;
}

bool TTarnTextReader::AtEnd()
{
    return m_pos >= m_text.size() && !Fill();
}

QString TTarnTextReader::ReadLine(bool &isend)
{
    isend = false;
    if (!FIsOpen)
        return {};
    if (m_lineTooLong) {
        isend = true;
        return {};
    }
    return FIsAscii ? ReadAsciiLine(isend) : ReadUnicodeLine(isend);
}

// Past the line limit the rest of the line is never read: the text held so far is dropped and
// the file ends here.
bool TTarnTextReader::OverLong(qsizetype scanned)
{
    if (m_maxLine == 0 || scanned <= m_maxLine)
        return false;
    m_lineTooLong = true;
    m_text = QString();
    m_pos = 0;
    m_eof = true;
    return true;
}

QString TTarnTextReader::ReadAsciiLine(bool &isend)
{
    if (AtEnd()) {
        isend = true;
        return {};
    }
    qsizetype scanned = 0; // characters after m_pos known to hold no line feed
    for (;;) {
        const qsizetype lf = m_text.indexOf(u'\n', m_pos + scanned);
        if (lf >= 0) {
            const qsizetype end = lf > m_pos && m_text.at(lf - 1) == u'\r' ? lf - 1 : lf;
            return TakeLine(end, lf + 1);
        }
        scanned = m_text.size() - m_pos;
        if (OverLong(scanned)) {
            isend = true;
            return {};
        }
        if (!Fill())
            return TakeLine(m_text.size(), m_text.size());
    }
}

QString TTarnTextReader::ReadUnicodeLine(bool &isend)
{
    if (AtEnd()) {
        isend = true;
        return {};
    }
    qsizetype scanned = 0;
    QString line;
    for (;;) {
        const QChar *begin = m_text.constData();
        const QChar *from = begin + m_pos + scanned;
        const QChar *stop = begin + m_text.size();
        const QChar *brk = std::find_if(from, stop, [](QChar c) { return c == u'\n' || c == u'\r'; });
        if (brk != stop) {
            const qsizetype at = brk - begin;
            if (*brk == u'\n') {
                line = TakeLine(at, at + 1);
                break;
            }
            // A CR ends the line; a LF right after it belongs to the same break, even when the
            // LF only arrives with the next block.
            line = TakeLine(at, at + 1);
            if (m_pos < m_text.size() || Fill()) {
                if (m_text.at(m_pos) == u'\n')
                    ++m_pos;
            }
            break;
        }
        scanned = m_text.size() - m_pos;
        if (OverLong(scanned)) {
            isend = true;
            return {};
        }
        if (!Fill()) {
            line = TakeLine(m_text.size(), m_text.size());
            break;
        }
    }
    isend = AtEnd();
    return line;
}
