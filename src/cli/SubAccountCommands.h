#pragma once

#include <QString>

class TSmsInterface;

/// What one of the sub-account commands was asked to do.
struct TCliSubAccountOptions
{
    QString Command;     ///< subaccount-add, subaccount-delete, recharge or unsubscribe
    QString SubAccount;
    QString SubPassword; ///< subaccount-add: never from the command line
    QString TrueName;    ///< subaccount-add: --name
    QString Extno;       ///< subaccount-add: --extno; empty proposes the next free code
    QString ProductId;   ///< recharge, unsubscribe: --product
    QString Amount;      ///< recharge: --amount, negative to take balance back
    bool Yes = false;    ///< subaccount-delete, unsubscribe: confirmed beforehand
    bool Json = false;
};

/// Runs a sub-account command the way the sub-account dialogs do: the same checks in the same
/// order with the same texts, the same values sent. `sms` is signed in already. Returns the
/// exit status: 0 done, 1 refused by the gateway or no answer, 2 a check failed or the
/// confirmation is missing.
int RunSubAccountCommand(TSmsInterface &sms, const TCliSubAccountOptions &options);
