#pragma once

#include <QList>
#include <QString>

class TDataModule1;

/// One account that has signed in on this computer (a row of SysUserInfo).
struct TSavedAccount
{
    QString UserName;
    QString UserPass; ///< stored password form; empty when the password was not saved
    int SavePass = 0; ///< 1 when the sign-in dialog fills the password in
};

/// The saved accounts, the most recent sign-in first (then by id). Empty on any error.
QList<TSavedAccount> LoadSavedAccounts(TDataModule1 &dm);

/// Deletes the account row named exactly `userName`. Only that row goes: the customers, groups
/// and records of its local id stay. False on a database error.
bool RemoveSavedAccount(TDataModule1 &dm, const QString &userName);
