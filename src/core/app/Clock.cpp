/*
 * Keeps an optional pinned instant behind a mutex; Now returns it while it is valid, otherwise the
 * system time, and Reset invalidates it.
 */
#include "core/app/Clock.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_mutex;
QDateTime g_fixed; // invalid: use the system clock
} // namespace

QDateTime TClock::Now()
{
    QMutexLocker lock(&g_mutex);
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}

void TClock::SetFixed(const QDateTime &when)
{
    QMutexLocker lock(&g_mutex);
    g_fixed = when;
}

void TClock::Advance(qint64 msecs)
{
    QMutexLocker lock(&g_mutex);
    // An unpinned clock stays unpinned.
    if (g_fixed.isValid())
        g_fixed = g_fixed.addMSecs(msecs);
}

void TClock::Reset()
{
    QMutexLocker lock(&g_mutex);
    g_fixed = QDateTime();
}
