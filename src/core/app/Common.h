#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>

/// Stored form of a remembered password: a check byte, the length and the text padded with
/// random letters to at least 32 characters, as complemented hexadecimal. Only the low 8 bits
/// of each character are kept. Empty for an empty password.
QString EncodePassword(const QString &password);

/// The password of a stored form; empty when the form is too short, its check byte does not
/// match or it holds anything but hexadecimal digits.
QString DecodePassword(const QString &stored);

/// Reads a date, optionally followed by a blank and a time (H:m or H:m:s), trying in turn
/// year-month-day with "-" (when the text has a "-") or month/day/year with "/", then
/// month/day/two-digit year, then year/month/day. A two-digit year falls in the hundred years
/// starting fifty years before today. The zero date-time 1899-12-30 00:00:00 when nothing fits.
QDateTime ParseDateTimeText(const QString &text);

/// The program's version "a.b.c.d" when `path` names an existing file, else empty.
QString GetFileVersionText(const QString &path);

/// Turns a typed character other than a digit or backspace into the null character.
void FilterDigitKey(QChar &key);

/// `text` with every single quote doubled, for use between single quotes. No quotes are added.
QString QuoteSqlText(const QString &text);

/// `whenTrue` when `flag` is set, else `whenFalse`.
template <typename T>
constexpr T IfThenValue(bool flag, T whenTrue, T whenFalse)
{
    return flag ? whenTrue : whenFalse;
}

/// Makes the program start with the user's session (true) or stops it (false). Linux: the XDG
/// autostart entry "telvoro.desktop"; Windows: the per-user Run key. False when the change
/// could not be made.
bool SetRunOnWindowStart(bool flag);

/// The autostart entry file that SetRunOnWindowStart writes on Linux.
QString AutostartEntryPath();

/// The Exec value of a desktop entry that starts `program` with no arguments: the path as one
/// quoted argument, escaped for the quoting rules and then for the entry's string rules.
QString DesktopEntryExecValue(const QString &program);
