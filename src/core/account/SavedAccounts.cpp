#include "core/account/SavedAccounts.h"

#include "core/db/DataModule.h"

QList<TSavedAccount> LoadSavedAccounts(TDataModule1 &dm)
{
    QList<TSavedAccount> accounts;
    if (!dm.IsOpen())
        return accounts;
    Statement query(dm.Db(), QStringLiteral("select UserName,UserPass,SavePass from SysUserInfo "
                                            "order by LoginTime DESC,ID"));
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
    Statement del(dm.Db(), QStringLiteral("delete from SysUserInfo where UserName=?"));
    return del.bind(1, userName) && del.exec();
}
