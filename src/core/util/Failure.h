#pragma once

#include <QString>

/// The failure shape of core's operations: they return false and hand the text to show to the
/// caller's `QString *error`, which may be null when the caller only needs the outcome.
/// `return Failed(q.errorText(), error);`
inline bool Failed(const QString &text, QString *error)
{
    if (error)
        *error = text;
    return false;
}
