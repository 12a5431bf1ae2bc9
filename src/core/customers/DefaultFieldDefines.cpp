// The default field definitions and group of a new local user.
#include "core/customers/DefaultFieldDefines.h"

#include "core/customers/CustomerType.h"
#include "core/customers/FieldDefines.h"
#include "core/db/DataModule.h"

void CreateCustomFields(TDataModule1 &dm)
{
    {
        Statement probe(dm.Db(), QStringLiteral("select ID from FieldDefines where UserId=? limit 1"));
        probe.bind(1, dm.UserId);
        if (probe.step() || !probe.ok())
            return; // already there, or unreadable: write nothing
    }
    // The result is not checked: the call probes again on its own and returns false both when rows
    // exist and when an insert fails.
    CreateDefaultFieldDefines(dm);
    // The first group is added whether or not the definitions could be written.
    TCustomerType::AddType(dm, 0, QStringLiteral("客户"));
}

bool CreateDefaultFieldDefines(TDataModule1 &dm)
{
    Database &db = dm.Db();
    const int userId = dm.UserId;
    {
        Statement probe(db, QStringLiteral("select ID from FieldDefines where UserId=? limit 1"));
        probe.bind(1, userId);
        if (probe.step() || !probe.ok())
            return false; // already there, or unreadable: write nothing
    }
    {
        Transaction tx(db);
        Statement insert(db,
                         QStringLiteral("insert into FieldDefines (UserId,TableName,FieldName,CustomName,Title,"
                                        "IsDisplay,IsUsed,IsCustom,IsDate,StdExcelColumn,StdTextColumn,IsAutoRemind) "
                                        "values(?,?,?,?,?,?,?,?,?,?,?,?)"));
        // If the transaction did not start or the insert did not prepare, ok starts false and the
        // loop writes nothing.
        bool ok = tx.active() && insert.ok();
        for (const TFieldDefine &d : DefaultFieldDefines()) {
            if (!ok)
                break;
            // The one prepared statement is rebound for each of the 33 rows, with all twelve
            // values bound every time.
            insert.bind(1, userId);
            insert.bind(2, d.TableName);
            insert.bind(3, d.FieldName);
            insert.bind(4, d.CustomName);
            insert.bind(5, d.Title);
            insert.bind(6, d.IsDisplay);
            insert.bind(7, d.IsUsed);
            insert.bind(8, d.IsCustom);
            insert.bind(9, d.IsDate);
            insert.bind(10, d.StdExcelColumn);
            insert.bind(11, d.StdTextColumn);
            insert.bind(12, d.IsAutoRemind);
            ok = insert.exec();
        }
        // The first failed insert stops the loop and skips the commit, so the rows written before
        // it are never committed.
        return ok && tx.commit();
    }
}
