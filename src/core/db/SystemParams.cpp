#include "core/db/SystemParams.h"

#include "core/db/DataModule.h"
#include "core/db/Database.h"

bool SaveSystemParams(TDataModule1 &dm, const QList<std::pair<QString, QString>> &params, QString *error)
{
    Transaction transaction(dm.Db());
    for (const auto &[name, value] : params)
        dm.SetSystemParam(name, value);
    if (transaction.commit())
        return true;
    // The rollback keeps the old values, as after any write error.
    if (error)
        *error = dm.Db().errorText();
    return false;
}
