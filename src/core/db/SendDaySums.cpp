#include "core/db/SendDaySums.h"

#include "core/db/Database.h"

namespace {

// The inner grouping follows the covering index Idx_SmsRecordDetailsDaySums (RecordId,
// SendTime, State, Success, SmsCount, for rows with a time) in its own order, so it needs no
// sorting and never reads the table; the outer one folds the few groups per send into days.
QString FillStatement(const QString &oneSend)
{
    return QStringLiteral("insert into SmsRecordDaySums (RecordId,SendDay,State,Units) "
                          "select RecordId,substr(SendTime,1,10),St,sum(Units) from "
                          "(select RecordId,SendTime,coalesce(State,CASE WHEN Success=1 THEN 2 ELSE 3 END) as St,"
                          "sum(SmsCount) as Units from SmsRecordDetails where SendTime IS NOT NULL") +
           oneSend +
           QStringLiteral(" group by RecordId,SendTime,State,Success) "
                          "group by RecordId,substr(SendTime,1,10),St");
}

} // namespace

namespace SendDaySums {

bool Create(Database &db)
{
    return db.exec(QStringLiteral("CREATE TABLE [SmsRecordDaySums] ([RecordId] integer, [SendDay] text, "
                                  "[State] integer, [Units] integer, PRIMARY KEY ([RecordId], [SendDay], [State])) "
                                  "WITHOUT ROWID")) &&
           db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS [Trg_SmsRecordDaySums_Delete] AFTER DELETE ON "
                                  "[SmsRecords] BEGIN delete from SmsRecordDaySums where RecordId=old.ID; END")) &&
           db.exec(FillStatement(QString()));
}

bool Recount(Database &db, qint64 recordId)
{
    Statement clear(db, QStringLiteral("delete from SmsRecordDaySums where RecordId=?"));
    Statement fill(db, FillStatement(QStringLiteral(" and RecordId=?1")));
    return clear.bind(1, recordId) && clear.exec() && fill.bind(1, recordId) && fill.exec();
}

bool RecountAll(Database &db)
{
    return db.exec(QStringLiteral("delete from SmsRecordDaySums")) && db.exec(FillStatement(QString()));
}

} // namespace SendDaySums
