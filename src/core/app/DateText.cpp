/*
 * Converts dates and times to and from the fixed stored text forms through the C locale, so the
 * user's regional settings never change what is written or read. The zero date 1899-12-30 can be
 * written as empty text.
 */
#include "core/app/DateText.h"

#include <QLocale>

QDate ZeroDate()
{
    return QDate(1899, 12, 30);
}

QDateTime ZeroDateTime()
{
    return QDateTime(ZeroDate(), QTime(0, 0));
}

bool IsZeroDate(const QDate &date)
{
    return date == ZeroDate();
}

bool IsNoDate(const QDate &date)
{
    return !date.isValid() || IsZeroDate(date);
}

QString DateToText(const QDate &date, TZeroDate zero)
{
    // The zero date is a valid date, so only AsEmpty turns it into empty text; AsText writes it
    // like any other.
    if (!date.isValid() || (zero == TZeroDate::AsEmpty && IsZeroDate(date)))
        return {};
    return QLocale::c().toString(date, kStoredDateFormat);
}

QString TimeToText(const QTime &time)
{
    if (!time.isValid())
        return {};
    return QLocale::c().toString(time, kStoredTimeFormat);
}

QString DateTimeToText(const QDateTime &dateTime, TZeroDate zero)
{
    if (!dateTime.isValid() || (zero == TZeroDate::AsEmpty && IsZeroDate(dateTime.date())))
        return {};
    return QLocale::c().toString(dateTime, kStoredDateTimeFormat);
}

QDate DateFromText(const QString &text)
{
    return QLocale::c().toDate(text.trimmed(), kStoredDateFormat.toString());
}

QDateTime DateTimeFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // A text of the date form's length (ten characters) is read as a bare date at midnight; any
    // other length must match the full date-time form.
    if (trimmed.size() == kStoredDateFormat.size()) {
        const QDate date = DateFromText(trimmed);
        return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    }
    return QLocale::c().toDateTime(trimmed, kStoredDateTimeFormat.toString());
}
