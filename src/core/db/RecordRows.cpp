#include "core/db/RecordRows.h"

#include "core/db/Database.h"

bool RecordRowsOf(Database &db, qint64 recordId, const QString &alias, const QString &stateColumn, TRecordRows &out)
{
    const QString a = alias.isEmpty() ? QString() : alias + u'.';
    Statement record(db, QStringLiteral("select coalesce(BatchJournal,0)=1,FirstDetailId,LastDetailId "
                                        "from SmsRecords where ID=?"));
    if (!record.bind(1, recordId))
        return false;
    const bool found = record.step();
    if (!record.ok())
        return false;
    if (found && record.columnInt(0) == 1) {
        // A range not yet known (a file the schema step has not seen) falls back to the
        // send's rows through any index on RecordId.
        if (record.columnIsNull(1) || record.columnIsNull(2)) {
            out.condition = QStringLiteral("(%1RecordId=?)").arg(a);
            out.values = {recordId};
            return true;
        }
        out.condition = QStringLiteral("(%1ID between ? and ? and %1RecordId=?)").arg(a);
        out.values = {record.columnInt(1), record.columnInt(2), recordId};
        return true;
    }
    out.condition = QStringLiteral("(%1RecordId=? and %1%2 IS NOT 4)").arg(a, stateColumn);
    out.values = {recordId};
    return true;
}

