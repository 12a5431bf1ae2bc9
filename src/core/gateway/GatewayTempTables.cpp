/*
 * Stores parsed gateway rows in the connection's temporary tables through one shared template.
 * Each public function passes its table's delete and insert statements, plus a lambda that binds
 * one row's fields to the numbered placeholders. Replace then runs the delete, and the insert once
 * per row, inside a single transaction.
 */
#include "core/gateway/GatewayTempTables.h"

#include "core/db/Database.h"

using namespace Qt::StringLiterals;

namespace
{
// Empties `table` and runs `insert` once per row with `bindRow` supplying the values.
template <typename Row, typename Bind>
bool Replace(Database &db, const QString &deleteSql, const QString &insertSql, const QList<Row> &rows, Bind bindRow)
{
    // A failure anywhere below returns before commit, so neither the delete nor any row already
    // inserted is kept. An empty rows list still commits, leaving the table empty.
    Transaction txn(db, Transaction::Scope::TempTablesOnly);
    if (!txn.active() || !db.exec(deleteSql))
        return false;
    // Prepared once and re-bound for every row, rather than prepared per row.
    Statement insert(db, insertSql);
    if (!insert.ok())
        return false;
    for (const Row &row : rows) {
        bindRow(insert, row);
        if (!insert.exec())
            return false;
    }
    return txn.commit();
}
} // namespace

namespace GatewayTempTables
{
bool StoreReportRows(Database &db, const QList<TQueryReportRow> &rows)
{
    // Placeholder numbers follow the column list, so binding 1 to SumDate through 5 to
    // UnknownCount must change together with it.
    return Replace(db, u"delete from tmpQueryReport"_s,
                   u"insert into tmpQueryReport (SumDate,TotalCount,SendCount,FailCount,UnknownCount) "
                   "values(?,?,?,?,?)"_s,
                   rows, [](Statement &s, const TQueryReportRow &r) {
                       s.bind(1, r.SumDate);
                       s.bind(2, r.TotalCount);
                       s.bind(3, r.SendCount);
                       s.bind(4, r.FailCount);
                       s.bind(5, r.UnknownCount);
                   });
}

bool StoreReplyRows(Database &db, const QList<TQueryReplyRow> &rows)
{
    return Replace(db, u"delete from tmpQueryReply"_s,
                   u"insert into tmpQueryReply (FromNumber,ToNumber,ToTime,Note) values(?,?,?,?)"_s, rows,
                   [](Statement &s, const TQueryReplyRow &r) {
                       s.bind(1, r.FromNumber);
                       s.bind(2, r.ToNumber);
                       s.bind(3, r.ToTime);
                       s.bind(4, r.Note);
                   });
}

bool StoreAgentReportRows(Database &db, const QList<TQueryAgentReportRow> &rows)
{
    // Six columns here: SubAccount sits second, so the counts move to placeholders 3 to 6.
    return Replace(db, u"delete from tmpQueryAgentReport"_s,
                   u"insert into tmpQueryAgentReport (SumDate,SubAccount,TotalCount,SendCount,FailCount,"
                   "UnknownCount) values(?,?,?,?,?,?)"_s,
                   rows, [](Statement &s, const TQueryAgentReportRow &r) {
                       s.bind(1, r.SumDate);
                       s.bind(2, r.SubAccount);
                       s.bind(3, r.TotalCount);
                       s.bind(4, r.SendCount);
                       s.bind(5, r.FailCount);
                       s.bind(6, r.UnknownCount);
                   });
}
} // namespace GatewayTempTables
