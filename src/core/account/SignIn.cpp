#include "core/account/SignIn.h"

#include "core/account/PasswordStore.h"
#include "core/app/Clock.h"
#include "core/app/Common.h"
#include "core/app/DateText.h"
#include "core/customers/DefaultFieldDefines.h"
#include "core/db/DataModule.h"
#include "core/util/Failure.h"

bool SignInLocalUserKeepingChoice(TDataModule1 &dm, const QString &account, const QString &password, QString *error)
{
    bool saved = false;
    QString keyStore;
    {
        // Ended before the writes below: an open read would keep them from waiting for another
        // program's write.
        Statement find(dm.Db(), QStringLiteral("select SavePass,UserPass From SysUserInfo where UserName=?"));
        find.bind(1, account);
        const bool found = find.step();
        saved = found && find.columnText(0) == QLatin1String("1");
        // A password kept in the desktop's key store stays there; the database keeps its marker.
        keyStore = found ? find.columnText(1) : QString();
        if (!find.ok())
            return Failed(find.errorText(), error);
    }
    return SignInLocalUser(dm, account, password, saved, error,
                           saved && TPasswordStore::IsMarker(keyStore) ? &keyStore : nullptr);
}

bool SignInLocalUser(TDataModule1 &dm, const QString &account, const QString &password, bool savePass, QString *error,
                     const QString *userPass)
{
    Database &db = dm.Db();
    const QString stored = !savePass ? QString() : userPass ? *userPass : EncodePassword(password);
    const QString saveFlag = savePass ? QStringLiteral("1") : QStringLiteral("0");
    const QString now = DateTimeToText(TClock::Now());

    qint64 existing = 0;
    {
        Statement find(db, QStringLiteral("select ID From SysUserInfo where UserName=?"));
        find.bind(1, account);
        if (find.step())
            existing = find.columnInt(0);
        if (!find.ok())
            return Failed(find.errorText(), error);
    }

    if (existing == 0) {
        // A new account's id is above every id in use, also above the ids of rows that an
        // earlier version deleted from SysUserInfo while their groups, field definitions and
        // sends stayed: reusing such an id would show those rows to the new account.
        qint64 nextId = 1;
        {
            Statement highest(db, QStringLiteral(
                                      "select max(coalesce((select max(ID) from SysUserInfo),0),"
                                      "coalesce((select max(UserId) from CustomerTypeInfo),0),"
                                      "coalesce((select max(UserId) from FieldDefines),0),"
                                      "coalesce((select max(UserId) from SmsRecords),0),"
                                      "coalesce((select max(UserId) from OptoutList),0))"));
            if (!highest.step())
                return Failed(highest.errorText(), error);
            nextId = highest.columnInt(0) + 1;
        }
        Statement insert(db, QStringLiteral("insert into SysUserInfo (ID,UserName,UserPass,SavePass,LoginTime) "
                                            "values(?,?,?,?,?)"));
        insert.bind(1, nextId);
        insert.bind(2, account);
        insert.bind(3, stored);
        insert.bind(4, saveFlag);
        insert.bind(5, now);
        if (!insert.exec())
            return Failed(insert.errorText(), error);
        dm.UserChanged = true;
        dm.UserId = int(db.lastInsertRowId());
        CreateCustomFields(dm);
    } else {
        Statement update(db, QStringLiteral("update SysUserInfo set UserPass=?,SavePass=?,LoginTime=?,Hidden='0' where UserName=?"));
        update.bind(1, stored);
        update.bind(2, saveFlag);
        update.bind(3, now);
        update.bind(4, account);
        if (!update.exec())
            return Failed(update.errorText(), error);
        dm.UserChanged = existing != dm.UserId;
        dm.UserId = int(existing);
        // An account carried over from an older file may have no field definitions; without
        // them every page would show the raw column names instead of the Chinese captions.
        CreateDefaultFieldDefines(dm);
    }
    dm.ClearHistoryRecords();
    dm.UserName = account;
    return true;
}

bool UseLocalUser(TDataModule1 &dm, const QString &account, QString *error)
{
    Statement find(dm.Db(), QStringLiteral("select ID from SysUserInfo where UserName=?"));
    find.bind(1, account);
    if (!find.step()) {
        if (!find.ok())
            return Failed(find.errorText(), error);
        return SignInLocalUser(dm, account, QString(), false, error);
    }
    dm.UserChanged = find.columnInt(0) != dm.UserId;
    dm.UserId = int(find.columnInt(0));
    dm.UserName = account;
    return true;
}
