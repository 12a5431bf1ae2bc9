/*
 * Turns a workbook's 8-bit text into QString using the code page given to the last Set call. Set
 * closes any converter opened before and picks one of four modes. Latin-1 is used for a few listed
 * pages and whenever iconv cannot open a converter. Qt's UTF-8 decoder handles 65001 and GbkCodec
 * handles 936. Any other page gets an iconv converter to UTF-8, which the object owns until the
 * next Set or its destruction. Decode tries the cheap paths first and runs iconv only when none
 * applies.
 */
#include "core/office/BiffCodePage.h"

#include "core/util/GbkCodec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace {

iconv_t Handle(void *h)
{
    return static_cast<iconv_t>(h);
}

// Decode uses this to skip conversion when no byte has its high bit set.
bool Ascii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

TBiffCodePage::~TBiffCodePage()
{
    if (m_iconv != nullptr)
        iconv_close(Handle(m_iconv));
}

void TBiffCodePage::Set(int codePage)
{
    if (m_iconv != nullptr) {
        iconv_close(Handle(m_iconv));
        m_iconv = nullptr;
    }
    m_codePage = codePage;
    switch (codePage) {
    case 367:   // US-ASCII
    case 1200:  // UTF-16: 8-bit strings hold the low bytes of UTF-16 characters
    case 1201:
    case 21010: // UTF-16 as Excel 2000 wrote it
    case 28591: // Latin-1
        m_mode = TMode::Latin1;
        return;
    case 65001:
        m_mode = TMode::Utf8;
        return;
    case 936:
        m_mode = TMode::Gbk;
        return;
    default:
        break;
    }
    std::string name;
    // 10000 and 32768 both open the MACINTOSH converter and 32769 opens CP1252. Any other number N
    // asks iconv for "CPN", so 1251 becomes "CP1251".
    if (codePage == 10000 || codePage == 32768)
        name = "MACINTOSH";
    else if (codePage == 32769)
        name = "CP1252";
    else
        name = "CP" + std::to_string(codePage);
    const iconv_t h = iconv_open("UTF-8", name.c_str());
    // iconv_open reports failure with (iconv_t)-1, not null. Such a page decodes as Latin-1 and
    // m_iconv stays null, so the destructor and a later Set close nothing.
    if (h == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) {
        m_mode = TMode::Latin1;
        return;
    }
    m_iconv = h;
    m_mode = TMode::Iconv;
}

QString TBiffCodePage::Decode(QByteArrayView bytes) const
{
    if (m_mode == TMode::Latin1 || Ascii(bytes))
        return QString::fromLatin1(bytes);
    if (m_mode == TMode::Utf8)
        return QString::fromUtf8(bytes);
    if (m_mode == TMode::Gbk)
        return TGbkCodec::Decode(bytes);

    // Resets the converter's shift state, because every Decode call reuses the one handle.
    iconv(Handle(m_iconv), nullptr, nullptr, nullptr, nullptr);
    // A code page character is at most 4 bytes of UTF-8 per input byte, U+FFFD 3.
    std::string out(static_cast<std::size_t>(bytes.size()) * 4, '\0');
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = static_cast<std::size_t>(bytes.size());
    char *dst = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(Handle(m_iconv), &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1))
            break;
        // Only unmappable (EILSEQ) or truncated (EINVAL) input is patched over. Any other error,
        // or too little room for the 3-byte replacement, gives up and returns the whole input as
        // Latin-1.
        if ((errno != EILSEQ && errno != EINVAL) || outLeft < 3)
            return QString::fromLatin1(bytes);
        // A byte the code page does not map becomes U+FFFD, and decoding goes on after it.
        for (const char c : {'\xEF', '\xBF', '\xBD'})
            *dst++ = c;
        outLeft -= 3;
        ++in;
        --inLeft;
    }
    // dst - out.data() is the count of bytes written, so the unused tail of the 4x buffer is
    // dropped.
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(dst - out.data()));
}
