/*
 * Reads and writes the signed-in user's rows of CustomerInfo on the data module's database,
 * usually with conditions from TCustomerQuery. Each method builds its statement from fixed text,
 * from column names checked against the known customer columns, and from the query's where text.
 * It binds the query's values first and then its own extra placeholders at the index that Bind
 * returns. Errors are recorded through Failed, and LastError reads them. Methods that change
 * several rows either run one statement or wrap their statements in a Transaction that is
 * committed last.
 */
#include "core/customers/CustomerStore.h"

#include "core/customers/FieldDefines.h"
#include "core/db/DataModule.h"
#include "core/util/MobileNoSet.h"

namespace {

QStringList MakeColumns()
{
    // Thirteen standard columns and twenty custom ones, 33 in all. Fetch reads them after ID and
    // TypeId.
    QStringList columns{QStringLiteral("Name"),    QStringLiteral("Appellation"), QStringLiteral("MobileNumber"),
                        QStringLiteral("Sex"),     QStringLiteral("Birthday"),    QStringLiteral("Fax"),
                        QStringLiteral("Telephone"), QStringLiteral("Email"),     QStringLiteral("QQ"),
                        QStringLiteral("Company"), QStringLiteral("PostCode"),    QStringLiteral("Address"),
                        QStringLiteral("Memo")};
    for (int i = 1; i <= 20; ++i)
        columns << QStringLiteral("CustomField%1").arg(i);
    return columns;
}

const QString kMobileNumber = QStringLiteral("MobileNumber");
// The text SQLite gives for a unique index on MobileNumber (older files may carry one).
const QString kNotUniqueError = QStringLiteral("column MobileNumber is not unique");

} // namespace

TCustomerStore::TCustomerStore(TDataModule1 &dm) : m_dm(dm) {}

const QStringList &TCustomerStore::Columns()
{
    // Built once, on first use, and shared by every store.
    static const QStringList columns = MakeColumns();
    return columns;
}

bool TCustomerStore::IsDateColumn(const QString &column)
{
    // Only the first definition with that name decides. A name with no definition is not a date
    // column.
    for (const TFieldDefine &d : DefaultFieldDefines()) {
        if (d.FieldName == column)
            return d.IsDate == u"1";
    }
    return false;
}

bool TCustomerStore::Failed(const QString &error)
{
    // Returning false lets callers write "return ok || Failed(text)".
    m_error = error;
    return false;
}

qint64 TCustomerStore::Count(const TCustomerQuery &query)
{
    Statement q(m_dm.Db(), QStringLiteral("select count(ID) from CustomerInfo where ") + query.Where());
    query.Bind(q);
    // A count always yields one row, so a failed step means the statement failed.
    if (!q.step()) {
        Failed(q.errorText());
        return -1;
    }
    return q.columnInt(0);
}

bool TCustomerStore::Fetch(const TCustomerQuery &query, qint64 afterId, int limit, QList<TCustomerRow> &rows,
                           qint64 skip)
{
    rows.clear();
    const QStringList &columns = Columns();
    // Paging by ID>? together with "order by ID" lets the next chunk start after the last id
    // already read. Offset then skips a further number of those rows.
    Statement q(m_dm.Db(), QStringLiteral("select ID,TypeId,") + columns.join(QLatin1Char(','))
                               + QStringLiteral(" from CustomerInfo where (") + query.Where()
                               + QStringLiteral(") and ID>? order by ID limit ? offset ?"));
    // The three paging values follow the query's own values. For a query with two values, they go
    // to the parameters 3, 4 and 5.
    const int next = query.Bind(q);
    q.bind(next, afterId);
    q.bind(next + 1, limit);
    q.bind(next + 2, skip);
    while (q.step()) {
        TCustomerRow row;
        row.ID = q.columnInt(0);
        row.TypeId = q.columnInt(1);
        row.Values.reserve(columns.size());
        for (int c = 0; c < columns.size(); ++c)
            row.Values << q.columnText(c + 2);
        rows.append(std::move(row));
    }
    return q.ok() || Failed(q.errorText());
}

bool TCustomerStore::ReadCustomer(qint64 id, const QStringList &columns, QStringList &values)
{
    values.clear();
    // The names are checked before any SQL is built, because they are pasted into the statement
    // text.
    for (const QString &column : columns) {
        if (!IsCustomerFieldName(column))
            return Failed(QStringLiteral("unknown column ") + column);
    }
    if (columns.isEmpty())
        return Failed(QStringLiteral("no columns"));
    Statement q(m_dm.Db(), QStringLiteral("select ") + columns.join(QLatin1Char(','))
                               + QStringLiteral(" from CustomerInfo where ID=? and UserId=?"));
    q.bind(1, id);
    q.bind(2, m_dm.UserId);
    // A step that fails while the statement is still ok means no row matched: the customer does
    // not exist or belongs to another user.
    if (!q.step())
        return Failed(q.ok() ? QStringLiteral("no such customer") : q.errorText());
    for (int c = 0; c < columns.size(); ++c)
        values << q.columnText(c);
    return true;
}

TCustomerStore::TSaveResult TCustomerStore::SaveCustomer(qint64 &id, qint64 typeId, const TFieldValues &fields)
{
    // The number is kept without surrounding blanks, so that the per-group check and the
    // sending pages see the same text.
    TFieldValues values = fields;
    QString number;
    // Any unknown column stops the save before anything is written. If MobileNumber appears more
    // than once, the last one is the number that gets checked.
    for (auto &[column, value] : values) {
        if (!IsCustomerFieldName(column)) {
            Failed(QStringLiteral("unknown column ") + column);
            return TSaveResult::Failed;
        }
        if (column == kMobileNumber) {
            value = value.trimmed();
            number = value;
        }
    }
    // A missing MobileNumber entry also ends here, since the number stays empty.
    if (number.trimmed().isEmpty())
        return TSaveResult::EmptyNumber;
    if (!TDataModule1::IsMobileNo(number))
        return TSaveResult::InvalidNumber;

    Database &db = m_dm.Db();
    {
        // The number is unique within one group; another group may hold it too.
        Statement q(db, QStringLiteral("select ID from CustomerInfo where TypeId=? and MobileNumber=? and ID<>? "
                                       "and UserId=?"));
        q.bind(1, typeId);
        q.bind(2, number);
        // Excluding the customer's own id lets an update keep its number without counting as a
        // duplicate of itself.
        q.bind(3, id);
        q.bind(4, m_dm.UserId);
        if (q.step())
            return TSaveResult::DuplicateNumber;
        if (!q.ok()) {
            Failed(q.errorText());
            return TSaveResult::Failed;
        }
    }

    QStringList columns;
    for (const auto &field : values)
        columns << field.first;
    QString sql;
    if (id <= 0) {
        // With the columns Name and MobileNumber this gives "insert into CustomerInfo
        // (TypeId,UserId,Name,MobileNumber) values(?,?,?,?)".
        sql = QStringLiteral("insert into CustomerInfo (TypeId,UserId,") + columns.join(QLatin1Char(','))
              + QStringLiteral(") values(?,?") + QStringLiteral(",?").repeated(columns.size()) + QStringLiteral(")");
    } else {
        // Joining with "=?," and then adding "=?" gives "Name=?,MobileNumber=?". An update does
        // not change TypeId; there, typeId is used only for the duplicate check.
        sql = QStringLiteral("update CustomerInfo set ") + columns.join(QStringLiteral("=?,"))
              + QStringLiteral("=? where ID=? and UserId=?");
    }
    Statement q(db, sql);
    // The binding order follows the text: group and user first for an insert, then the field
    // values, then id and user for an update.
    int index = 1;
    if (id <= 0) {
        q.bind(index++, typeId);
        q.bind(index++, qint64(m_dm.UserId));
    }
    for (const auto &field : values)
        q.bind(index++, field.second);
    if (id > 0) {
        q.bind(index++, id);
        q.bind(index++, qint64(m_dm.UserId));
    }
    if (!q.exec()) {
        Failed(q.errorText());
        // Only this error text is reported as NotUnique; every other error is Failed.
        return q.errorText().contains(kNotUniqueError, Qt::CaseInsensitive) ? TSaveResult::NotUnique
                                                                            : TSaveResult::Failed;
    }
    if (id <= 0)
        id = db.lastInsertRowId();
    return TSaveResult::Saved;
}

bool TCustomerStore::DeleteCustomers(const QList<qint64> &ids)
{
    Database &db = m_dm.Db();
    Transaction tx(db);
    if (!tx.active())
        return Failed(db.errorText());
    // One prepared statement is bound again for each id. The first failure returns before the
    // commit.
    Statement q(db, QStringLiteral("delete from CustomerInfo where ID=? and UserId=?"));
    for (const qint64 id : ids) {
        q.bind(1, id);
        q.bind(2, qint64(m_dm.UserId));
        if (!q.exec())
            return Failed(q.errorText());
    }
    return tx.commit() || Failed(db.errorText());
}

qint64 TCustomerStore::DeleteCustomers(const TCustomerQuery &query)
{
    Database &db = m_dm.Db();
    Statement q(db, QStringLiteral("delete from CustomerInfo where ") + query.Where());
    query.Bind(q);
    if (!q.exec()) {
        Failed(q.errorText());
        return -1;
    }
    // The number of rows the delete removed.
    return db.changes();
}

bool TCustomerStore::Numbers(const TCustomerQuery &query, QStringList &numbers, TMobileNoSet &seen)
{
    Statement q(m_dm.Db(), QStringLiteral("select MobileNumber from CustomerInfo where ") + query.Where() +
                               QStringLiteral(" order by ID"));
    query.Bind(q);
    while (q.step()) {
        const QString number = q.columnText(0);
        // Because seen is passed in, several calls can gather numbers from different queries
        // without listing a number twice.
        if (seen.insert(number))
            numbers.append(number);
    }
    return q.ok() || Failed(q.errorText());
}

bool TCustomerStore::MoveCustomers(const TCustomerQuery &query, qint64 typeId, TMoveResult &result)
{
    result = {};
    Database &db = m_dm.Db();
    Transaction tx(db);
    if (!tx.active())
        return Failed(db.errorText());
    {
        // The target group is checked inside the transaction, so a group of another user is
        // refused before anything moves.
        Statement group(db, QStringLiteral("select ID from CustomerTypeInfo where ID=? and UserId=?"));
        group.bind(1, typeId);
        group.bind(2, qint64(m_dm.UserId));
        if (!group.step())
            return Failed(group.ok() ? QStringLiteral("no such group") : group.errorText());
    }

    // Of each number only the lowest id of the selection moves, and only when the target
    // group does not hold the number yet.
    const QString where = QStringLiteral(" from CustomerInfo where (") + query.Where() +
                          QStringLiteral(") and TypeId<>?");
    qint64 selected = 0;
    {
        Statement count(db, QStringLiteral("select count(ID)") + where);
        // The target id fills the placeholder that follows the query's values.
        count.bind(query.Bind(count), typeId);
        if (!count.step())
            return Failed(count.errorText());
        selected = count.columnInt(0);
    }

    // Of each number, only the lowest id is chosen, and only if the target does not hold the
    // number yet.
    Statement move(db, QStringLiteral("update CustomerInfo set TypeId=? where ID in (select min(ID)") + where +
                           QStringLiteral(" group by MobileNumber) and MobileNumber not in (select MobileNumber "
                                          "from CustomerInfo where UserId=? and TypeId=?)"));
    move.bind(1, typeId);
    // The query's values start at 2 because the new TypeId takes parameter 1.
    int next = query.Bind(move, 2);
    move.bind(next++, typeId);
    move.bind(next++, qint64(m_dm.UserId));
    move.bind(next, typeId);
    if (!move.exec())
        return Failed(move.errorText());
    // The count is read right after the update, before any other statement runs.
    const qint64 moved = db.changes();
    move.reset();
    if (!tx.commit())
        return Failed(db.errorText());
    result.Moved = moved;
    // For example, 5 selected customers, two of them sharing a number and one whose number is
    // already in the target, give Moved 3 and Kept 2.
    result.Kept = selected - moved;
    return true;
}

bool TCustomerStore::ClearType(qint64 typeId)
{
    Statement q(m_dm.Db(), QStringLiteral("delete from CustomerInfo where TypeId=? and UserId=?"));
    q.bind(1, typeId);
    q.bind(2, qint64(m_dm.UserId));
    // Subgroups are not touched because the match is on TypeId alone.
    return q.exec() || Failed(q.errorText());
}

bool TCustomerStore::ClearAll()
{
    Statement q(m_dm.Db(), QStringLiteral("delete from CustomerInfo where UserId=?"));
    q.bind(1, qint64(m_dm.UserId));
    return q.exec() || Failed(q.errorText());
}

QStringList TCustomerStore::QuickSearchFields()
{
    QStringList fields;
    Statement q(m_dm.Db(), QStringLiteral("select FieldName from FieldDefines where TableName='CustomerInfo' and "
                                          "IsDisplay='1' and IsUsed='1' and UserId=? order by ID DESC"));
    q.bind(1, qint64(m_dm.UserId));
    while (q.step()) {
        const QString field = q.columnText(0);
        // Only known columns are returned, because QuickSearch pastes these names into SQL.
        if (IsCustomerFieldName(field))
            fields << field;
    }
    // On an error the fields read so far are still returned, with the error recorded.
    if (!q.ok())
        Failed(q.errorText());
    return fields;
}
