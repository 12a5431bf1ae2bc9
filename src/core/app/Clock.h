#pragma once

#include <QDate>
#include <QDateTime>

/// The one source of "now" for the whole program. Tests pin it to a fixed instant
/// (midnight, 08:58:30, 31 May) or move it forward; production reads the system clock.
class TClock final
{
public:
    static QDateTime Now();
    static QDate Today() { return Now().date(); }

    /// Pins "now" to `when` (local time). Thread safe.
    static void SetFixed(const QDateTime &when);
    /// Moves a pinned clock forward by `msecs`; no effect on the system clock.
    static void Advance(qint64 msecs);
    /// Back to the system clock.
    static void Reset();
};
