#pragma once

#include <QString>

class TDataModule1;

/// The database step of signing in, run after the gateway accepted the account: maps the
/// gateway account to its local user row in SysUserInfo, creates a new user's default field
/// definitions and group, and clears old history. The sign-in dialog and the command-line tool
/// both use it, so an account maps to the same local user whichever way it signed in.
///
/// On success sets `UserId`, `UserChanged` and `UserName` of `dm` and returns true. On a
/// database error returns false with the database's text in `error` (the caller shows
/// "操作数据库出错>>" + text); `dm` then keeps whatever the steps before the error gave it.
///
/// The password's stored form is kept only when `savePass` is true; otherwise UserPass is
/// emptied, so a password the user did not ask to save is not kept on disk. `userPass`, when
/// given, is what UserPass gets instead of the stored form of `password` (the key store's
/// marker, TPasswordStore).
bool SignInLocalUser(TDataModule1 &dm, const QString &account, const QString &password, bool savePass,
                     QString *error = nullptr, const QString *userPass = nullptr);

/// The same, keeping the account's "save password" choice as it is (a new account: not saved).
/// For signing in without the dialog, e.g. from the command-line tool.
bool SignInLocalUserKeepingChoice(TDataModule1 &dm, const QString &account, const QString &password,
                                  QString *error = nullptr);

/// For local commands that need no gateway: the local user of `account` as its sign-ins made
/// it, with nothing about it changed; an account that never signed in here gets a user
/// without a stored password. Sets `UserId` and `UserName` of `dm`; false with the database's
/// text in `error`.
bool UseLocalUser(TDataModule1 &dm, const QString &account, QString *error = nullptr);
