#include "gateway/GbkText.h"

#include <QList>
#include <QStringDecoder>

#include <iconv.h>

#include <cerrno>

namespace
{
// Runs iconv over the whole input. On an unconvertible or malformed sequence it emits
// `replacement` and skips `skipBytes` input bytes, so the result is always complete.
QByteArray Convert(const char *to, const char *from, const QByteArray &input, const QByteArray &replacement,
                   size_t skipBytes)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    out.reserve(input.size() * 2 + 16);
    char *in = const_cast<char *>(input.constData());
    size_t inLeft = static_cast<size_t>(input.size());
    char buf[4096];
    while (inLeft > 0) {
        char *outPtr = buf;
        size_t outLeft = sizeof buf;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buf, static_cast<qsizetype>(sizeof buf - outLeft));
        if (rc != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (truncated sequence at the end): replace and move on.
        out.append(replacement);
        const size_t skip = qMin(skipBytes, inLeft);
        in += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    return out;
}
} // namespace

namespace GbkText
{
QByteArray Encode(const QString &text)
{
    // UTF-32 input lets a bad character be skipped as exactly one code point.
    QByteArray utf32;
    utf32.reserve(text.size() * 4);
    for (const uint c : text.toUcs4()) {
        const char bytes[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                               static_cast<char>((c >> 16) & 0xFF), static_cast<char>((c >> 24) & 0xFF)};
        utf32.append(bytes, 4);
    }
    return Convert("GBK", "UTF-32LE", utf32, QByteArrayLiteral("?"), 4);
}

QString Decode(const QByteArray &bytes)
{
    const QByteArray utf8 = Convert("UTF-8", "GBK", bytes, QByteArrayLiteral("\xEF\xBF\xBD"), 1);
    return QString::fromUtf8(utf8);
}

bool IsValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    Q_UNUSED(ignored);
    return !decoder.hasError();
}
} // namespace GbkText
