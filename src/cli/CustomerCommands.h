#pragma once

#include <QString>
#include <QStringList>

/// What `groups`, `customers` and `reminders` were asked to do. These work on the data
/// folder's database alone, as the local user of the account, without the gateway.
struct TCliCustomerOptions
{
    QString DataDir;
    QString Account;
    QStringList Args; ///< the command and its arguments
    bool Json = false;
    bool HasGroup = false;
    QString Group; ///< --group as given
    bool All = false;
    bool HasSearch = false;
    QString Search;
    QString Layout; ///< "standard" (default) or "custom"
    QString Date;   ///< --date as given, empty for today
};

/// Whether `command` is one of the local customer commands.
bool IsCustomerCommand(const QString &command);

/// Runs a customer command; returns the exit status: 0 done, 1 the database, the file or the
/// data refused it (message on stderr), 2 bad usage.
int RunCustomerCommand(const TCliCustomerOptions &options);
