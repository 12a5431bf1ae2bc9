#include "core/account/SavedAccounts.h"

#include "core/db/DataModule.h"

QList<TSavedAccount> LoadSavedAccounts(TDataModule1 &dm)
{
    QList<TSavedAccount> accounts;
    if (!dm.IsOpen())
        return accounts;
    Statement query(dm.Db(), QStringLiteral("select UserName,UserPass,SavePass from SysUserInfo "
                                            "where coalesce(Hidden,'')<>'1' order by LoginTime DESC,ID"));
    while (query.step()) {
        TSavedAccount account;
        account.UserName = query.columnText(0);
        account.UserPass = query.columnText(1);
        account.SavePass = query.columnText(2).trimmed().toInt();
        accounts.append(account);
    }
    if (!query.ok())
        return {};
    return accounts;
}

bool RemoveSavedAccount(TDataModule1 &dm, const QString &userName)
{
    if (!dm.IsOpen())
        return false;
    // The row stays: its id is what the account's customers, groups and sends carry, and a row
    // deleted with the highest id would hand that id to the next new account.
    Statement forget(dm.Db(), QStringLiteral("update SysUserInfo set Hidden='1',UserPass='',SavePass='0' "
                                             "where UserName=?"));
    return forget.bind(1, userName) && forget.exec() && dm.Db().changes() > 0;
}
