#pragma once

#include <QByteArray>
#include <QString>

/// Code page 936 (GBK) conversions through iconv, for the gateway's GBK request body and for
/// answers and "errmsgs.ini" files written in GBK. Private to the gateway folder.
namespace GbkText
{
/// `text` as GBK bytes; characters GBK cannot hold become "?".
QByteArray Encode(const QString &text);
/// GBK bytes as text; a byte sequence that is not GBK becomes U+FFFD.
QString Decode(const QByteArray &bytes);
/// Whether `bytes` is well-formed UTF-8.
bool IsValidUtf8(const QByteArray &bytes);
} // namespace GbkText
