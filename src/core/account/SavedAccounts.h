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

/// The saved accounts that were not removed, the most recent sign-in first (then by id). Empty
/// on any error.
QList<TSavedAccount> LoadSavedAccounts(TDataModule1 &dm);

/// Removes the account named exactly `userName` from the sign-in list and forgets its saved
/// password. Its row and local id stay, with its customers, groups and records: the id is never
/// given to another account, and signing in with the account again brings all of it back.
/// False on a database error or when no account has that name.
bool RemoveSavedAccount(TDataModule1 &dm, const QString &userName);
