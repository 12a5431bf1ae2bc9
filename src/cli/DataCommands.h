#pragma once

#include <QString>
#include <QStringList>

/// The data folder's own upkeep, without the gateway and without a password, through the same
/// core operations as the window: `backup [FILE]`, `backups`, `restore FILE --yes`, `accounts`
/// and `accounts forget NAME`.
struct TCliDataOptions
{
    QString DataDir;
    QStringList Args; ///< the command and its words
    bool Json = false;
    bool Yes = false;
};

bool IsDataCommand(const QString &command);

/// Runs the command; the exit status: 0 done, 1 refused or failed (the reason on stderr, or as
/// {"error": {"code", "message"}} with --json), 2 bad usage.
int RunDataCommand(const TCliDataOptions &o);
