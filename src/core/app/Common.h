#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

/// Stored form of a remembered password: a check byte, the length and the text padded with
/// random letters to at least 32 characters, as complemented hexadecimal. A password with a
/// character above U+00FF is held as UTF-8 bytes (the length field then carries a flag), so
/// every character comes back. Empty for an empty password. This is no encryption: it only
/// keeps the password from being read at a glance.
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
/// autostart entry "telvoro.desktop"; Windows: the per-user Run key. The command carries
/// "--data-dir" when the data folder was chosen on the command line or by TELVORO_DATA_DIR,
/// so the session opens the same folder. False when the change could not be made.
bool SetRunOnWindowStart(bool flag);

/// The command SetRunOnWindowStart registers: the program and its arguments.
QStringList RunOnWindowStartCommand();

/// The autostart entry file that SetRunOnWindowStart writes on Linux.
QString AutostartEntryPath();

/// The Exec value of a desktop entry that runs `command` (program, then arguments): each one
/// quoted argument, escaped for the quoting rules and then for the entry's string rules.
QString DesktopEntryExecValue(const QStringList &command);
