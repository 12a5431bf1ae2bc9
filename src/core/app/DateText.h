#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

/// The program's fixed date and time text. Dates are stored in the database as this text, so
/// every conversion goes through these helpers and never through the user's regional settings.
inline constexpr QStringView kStoredDateFormat = u"yyyy-MM-dd";
inline constexpr QStringView kStoredTimeFormat = u"HH:mm:ss";
inline constexpr QStringView kStoredDateTimeFormat = u"yyyy-MM-dd HH:mm:ss";

/// What a text helper writes for the zero date 1899-12-30, which marks "no date set".
enum class TZeroDate
{
    AsText,  ///< "1899-12-30", like any other date
    AsEmpty, ///< the empty text
};

/// The zero date 1899-12-30 and the zero date-time 1899-12-30 00:00:00 (local time).
QDate ZeroDate();
QDateTime ZeroDateTime();
bool IsZeroDate(const QDate &date);
/// True for an invalid date and for the zero date.
bool IsNoDate(const QDate &date);

/// "yyyy-MM-dd"; empty for an invalid date.
QString DateToText(const QDate &date, TZeroDate zero = TZeroDate::AsText);
/// "HH:mm:ss"; empty for an invalid time.
QString TimeToText(const QTime &time);
/// "yyyy-MM-dd HH:mm:ss"; empty for an invalid date-time.
QString DateTimeToText(const QDateTime &dateTime, TZeroDate zero = TZeroDate::AsText);

/// Strict readers of the fixed forms; an invalid value when the text does not match.
/// DateTimeFromText also takes a bare "yyyy-MM-dd" (midnight), as date columns hold either.
QDate DateFromText(const QString &text);
QDateTime DateTimeFromText(const QString &text);
