#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

/// Conversion between QString and GBK (code page 936), the "ANSI" encoding of the Simplified
/// Chinese systems our files and the gateway come from. The character mapping is glibc iconv's
/// "GBK" table.
///
/// Decoding never fails: a byte that does not start a valid character becomes U+FFFD. Encoding
/// never fails either: a character that GBK cannot represent becomes "?" (code page 936's default
/// character).
class TGbkCodec final
{
public:
    /// False only when the C library has no GBK converter; then Encode() and Decode() return
    /// empty results.
    static bool IsAvailable();

    /// GBK bytes of `text`; every character outside GBK (emoji, lone surrogates) becomes one "?".
    static QByteArray Encode(QStringView text);

    /// Text of a complete GBK byte sequence. A lead byte at the very end becomes U+FFFD.
    static QString Decode(QByteArrayView bytes);
};

/// Incremental GBK decoder for data that arrives in chunks (file blocks, network reads). A lead
/// byte at the end of one chunk is kept and joined with the first byte of the next, so a
/// character split between chunks decodes exactly as if the data had come in one piece.
class TGbkDecoder final
{
public:
    /// Appends the text of `chunk` to `out`.
    void DecodeAppend(QByteArrayView chunk, QString &out);
    /// Ends the stream: a kept lead byte becomes U+FFFD. The decoder is then ready for a new stream.
    void FinishAppend(QString &out);

    /// True when a lead byte waits for the next chunk.
    bool HasPending() const { return m_pending >= 0; }
    void Reset() { m_pending = -1; }

private:
    int m_pending = -1; // kept lead byte, or -1
};
