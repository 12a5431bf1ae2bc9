#pragma once

// The customers the customer benchmarks work on, written with the program's own schema: the
// local user ACCOUNT with its default field definitions, its group "客户" holding COUNT
// customers and the group "单个客户" holding one. Birthdays spread over the year; every 50th
// customer has no birthday ("1899-12-30"), every 51st an empty one.

#include "core/account/SignIn.h"
#include "core/customers/CustomerType.h"
#include "core/db/DataModule.h"
#include "core/db/Database.h"

#include <QDate>
#include <QString>

struct TBenchCustomers
{
    qint64 Big = 0;    ///< the group of COUNT customers
    qint64 Single = 0; ///< the group of one customer
    QString Error;
};

inline TBenchCustomers MakeBenchCustomers(TDataModule1 &dm, const QString &account, long long count)
{
    TBenchCustomers made;
    if (!SignInLocalUser(dm, account, QString(), false, &made.Error))
        return made;
    made.Big = TCustomerType::LoadTypes(dm).value(0).ID;
    made.Single = TCustomerType::AddType(dm, 0, QStringLiteral("单个客户"));
    Database &db = dm.Db();
    Transaction tx(db);
    Statement q(db, QStringLiteral("insert into CustomerInfo (UserId,TypeId,MobileNumber,Name,Appellation,Sex,"
                                   "Birthday,Company,Memo) values(?,?,?,?,?,?,?,?,?)"));
    const QDate first(1960, 1, 1);
    for (long long i = 0; i <= count; ++i) {
        q.bind(1, qint64(dm.UserId));
        q.bind(2, i == count ? made.Single : made.Big);
        q.bind(3, QString::number(13000000000LL + i));
        q.bind(4, QStringLiteral("客户") + QString::number(i));
        q.bind(5, i % 2 ? QStringLiteral("先生") : QStringLiteral("女士"));
        q.bind(6, i % 2 ? QStringLiteral("1") : QStringLiteral("2"));
        q.bind(7, i % 50 == 0   ? QStringLiteral("1899-12-30")
                  : i % 51 == 0 ? QString()
                                : first.addDays(i * 37 % 15000).toString(u"yyyy-MM-dd"));
        q.bind(8, QStringLiteral("某某贸易有限公司"));
        q.bind(9, QString());
        if (!q.exec()) {
            made.Error = q.errorText();
            return made;
        }
    }
    if (!tx.commit())
        made.Error = db.errorText();
    return made;
}
