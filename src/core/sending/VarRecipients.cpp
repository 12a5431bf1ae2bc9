/*
 * Manages the temporary recipient tables of a variable send and builds the preview of its texts.
 * Each operation that pastes a table name into SQL first checks it with IsRecipientTable; numbers,
 * ids and texts are bound. Multi-row changes run in a transaction scoped to temporary tables, and
 * an early return rolls it back. Fail turns an engine error into the caller's error text and a
 * false result. BuildPreview fills the note for each recipient row through the same placeholder
 * index and value escaping that the send uses, writing one preview row per recipient.
 */
#include "core/sending/VarRecipients.h"

#include "core/customers/CustomerTexts.h"
#include "core/db/DataModule.h"
#include "core/sending/SendRecordStore.h"
#include "core/sending/SmsCost.h"

namespace {

bool Fail(const Database &db, const Statement *q, QString *error)
{
    // The statement's own error text wins when it has one; otherwise the connection's last error
    // is used. Returning false lets callers write "return Fail(...)" or "commit() || Fail(...)".
    if (error)
        *error = q && !q->errorText().isEmpty() ? q->errorText() : db.errorText();
    return false;
}

QString ColumnList(int columns)
{
    // ColumnList(3) gives "field1,field2,field3", the column names every recipient table uses.
    QStringList names;
    for (int i = 1; i <= columns; ++i)
        names.append(QStringLiteral("field%1").arg(i));
    return names.join(QLatin1Char(','));
}

bool TempTableExists(Database &db, const QString &name)
{
    Statement q(db, QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type='table' AND name=?"));
    q.bind(1, name);
    // A row comes back only when the name exists as a temporary table, so a failed query also
    // reads as absent.
    return q.step();
}

} // namespace

QStringList TVarRecipients::CustomerFields()
{
    // The order matches the columns AddCustomerTypes fills: field1 the mobile number, field2 the
    // name, field3 the form of address.
    return {QStringLiteral("手机"), S(CustomerTexts::NameField), S(CustomerTexts::AppellationField)};
}

QStringList TVarRecipients::ResendFields()
{
    return {QStringLiteral("手机"), QStringLiteral("短信内容")};
}

QString TVarRecipients::ResendNote()
{
    // The whole resend text is one placeholder for field2, so filling it gives back each
    // recipient's stored text unchanged.
    return QStringLiteral("{短信内容}");
}

bool TVarRecipients::FillResendTable(TDataModule1 &dm, const QList<QPair<QString, QString>> &recipients,
                                     QString *error)
{
    Database &db = dm.Db();
    // The table is created or emptied before the transaction begins, so a later failed insert does
    // not undo that step.
    if (!TSendRecordStore(dm).CreateSmsVarTempTable(ResendTable(), ResendFields()))
        return Fail(db, nullptr, error);
    Transaction tx(db, Transaction::Scope::TempTablesOnly);
    if (!tx.active())
        return Fail(db, nullptr, error);
    Statement insert(db, QStringLiteral("insert into tmpResendVar (field1,field2) values(?,?)"));
    for (const auto &[number, text] : recipients) {
        // The one prepared statement is bound and run once per recipient. The first failure ends
        // the loop, and the rollback discards every row inserted so far.
        if (!insert.bind(1, number) || !insert.bind(2, text) || !insert.exec())
            return Fail(db, &insert, error); // the transaction rolls back
    }
    return tx.commit() || Fail(db, nullptr, error);
}

bool TVarRecipients::IsRecipientTable(const QString &table)
{
    return TDataModule1::IsVarTableName(table);
}

int TVarRecipients::AddCustomerTypes(TDataModule1 &dm, const QList<qint64> &typeIds)
{
    Database &db = dm.Db();
    // The not-in subquery sees rows added for earlier groups in this same call, so a customer in
    // two groups is added once. Rows with a null or empty number are left out.
    Statement insert(db, QStringLiteral("insert into tmpCustomerInfo (field1,field2,field3) "
                                        "select MobileNumber,Name,Appellation from CustomerInfo "
                                        "where TypeId=? and UserId=? and ifnull(MobileNumber,'')<>'' "
                                        "and MobileNumber not in (select field1 from tmpCustomerInfo "
                                        "where field1 is not null)"));
    int added = 0;
    for (const qint64 id : typeIds) {
        insert.bind(1, id);
        insert.bind(2, dm.UserId);
        if (!insert.exec())
            break;
        // changes() counts only this insert's rows. A failed group stops the loop, and the groups
        // already added stay.
        added += db.changes();
    }
    return added;
}

int TVarRecipients::Count(TDataModule1 &dm, const QString &table)
{
    if (!IsRecipientTable(table))
        return 0;
    // count(field1) skips rows whose number is null, so this can be lower than the number of rows
    // the table holds.
    Statement q(dm.Db(), QStringLiteral("select count(field1) from ") + table);
    return q.step() ? int(q.columnInt(0)) : 0;
}

bool TVarRecipients::HasRows(TDataModule1 &dm, const QString &table)
{
    if (!IsRecipientTable(table))
        return false;
    // Stops at the first row with a number instead of counting the whole table.
    Statement q(dm.Db(), QStringLiteral("select 1 from ") + table + QStringLiteral(" where field1 is not null limit 1"));
    return q.step();
}

bool TVarRecipients::ReadRows(TDataModule1 &dm, const QString &table, int columns, qint64 after, int limit,
                              QList<TVarRow> &rows)
{
    rows.clear();
    if (!IsRecipientTable(table))
        return false;
    // At least one column is read, so each row always carries its number.
    columns = qMax(1, columns);
    // A seek on the row id: each slice costs its own rows, however far into the table.
    Statement q(dm.Db(), QStringLiteral("select rowid,") + ColumnList(columns) + QStringLiteral(" from ") + table +
                             QStringLiteral(" where rowid>? order by rowid limit ?"));
    // `after` is exclusive; the next slice passes the last row's RowId. With limit 500 and
    // contiguous ids starting at 1, the first slice is ids 1 to 500 and the next starts at 501.
    q.bind(1, after);
    q.bind(2, limit);
    rows.reserve(limit);
    while (q.step()) {
        TVarRow row;
        row.RowId = q.columnInt(0);
        row.Values.reserve(columns);
        for (int c = 1; c <= columns; ++c)
            row.Values.append(q.columnText(c));
        rows.append(std::move(row));
    }
    // step() returns false both at the last row and on an error; ok() tells the two apart.
    return q.ok();
}

bool TVarRecipients::DeleteRows(TDataModule1 &dm, const QString &table, const QList<qint64> &rowIds, QString *error)
{
    Database &db = dm.Db();
    if (!IsRecipientTable(table))
        return false;
    Transaction tx(db, Transaction::Scope::TempTablesOnly);
    if (!tx.active())
        return Fail(db, nullptr, error);
    // A row id that no longer exists deletes nothing and is not an error.
    Statement q(db, QStringLiteral("delete from ") + table + QStringLiteral(" where rowid=?"));
    for (const qint64 id : rowIds) {
        q.bind(1, id);
        if (!q.exec())
            return Fail(db, &q, error); // the transaction rolls back
    }
    return tx.commit() || Fail(db, nullptr, error);
}

bool TVarRecipients::Clear(TDataModule1 &dm, const QString &table, QString *error)
{
    Database &db = dm.Db();
    if (!IsRecipientTable(table))
        return false;
    // This is a single statement, so it needs no transaction: it deletes all rows or none.
    Statement q(db, QStringLiteral("delete from ") + table);
    return q.exec() || Fail(db, &q, error);
}

bool TVarRecipients::DeleteNumbers(TDataModule1 &dm, const QString &table, const QStringList &numbers, QString *error)
{
    Database &db = dm.Db();
    if (!IsRecipientTable(table))
        return false;
    Transaction tx(db, Transaction::Scope::TempTablesOnly);
    if (!tx.active())
        return Fail(db, nullptr, error);
    // Every row carrying the number is deleted, not only the first.
    Statement q(db, QStringLiteral("delete from ") + table + QStringLiteral(" where field1=?"));
    for (const QString &number : numbers) {
        q.bind(1, number);
        if (!q.exec())
            return Fail(db, &q, error); // the transaction rolls back
    }
    return tx.commit() || Fail(db, nullptr, error);
}

TVarRecipients::TPreview TVarRecipients::BuildPreview(TDataModule1 &dm, const QString &note, const QStringList &fields,
                                                      const QString &table)
{
    TPreview preview;
    Database &db = dm.Db();
    if (!IsRecipientTable(table))
        return preview;
    // The preview table is created once and emptied on later calls. Both happen before the
    // transaction, so a rollback below leaves the table empty rather than restoring an earlier
    // preview.
    if (!TempTableExists(db, PreviewTable())) {
        if (!db.exec(
                QStringLiteral("CREATE TEMPORARY TABLE tmpSmsVarPreview(field1 ntext,field2 Memo,field3 Integer)")))
            return preview;
    } else if (!db.exec(QStringLiteral("delete from tmpSmsVarPreview"))) {
        return preview;
    }

    QStringList placeholders;
    for (const QString &f : fields)
        placeholders.append(QLatin1Char('{') + f + QLatin1Char('}'));
    const TPlaceholderIndex placeholderIndex = MakePlaceholderIndex(placeholders);
    // With no fields, one column is still read, so each preview row has its number.
    const int columns = qMax(1, int(fields.size()));

    Transaction tx(db, Transaction::Scope::TempTablesOnly);
    Statement rows(db, QStringLiteral("select ") + ColumnList(columns) + QStringLiteral(" from ") + table +
                           QStringLiteral(" order by rowid"));
    Statement insert(db, QStringLiteral("insert into tmpSmsVarPreview (field1,field2,field3) values(?,?,?)"));
    // A statement that failed to prepare, or a transaction that did not start, skips the loop and
    // leads to the rollback below.
    bool ok = tx.active() && rows.ok() && insert.ok();
    const TSendRecordStore store(dm);
    QStringList values;
    while (ok && rows.step()) {
        values.clear();
        for (int c = 0; c < columns; ++c) {
            QString v = rows.columnText(c);
            if (c > 0)
                SanitizeVarValue(v); // the send replaces these too; show what will be sent
            values.append(v);
        }
        // Placeholder i and column i share the order of `fields`, so "{fields[i]}" takes the value
        // of field(i+1).
        const QString filled = FillVarSmsNote(
            note, placeholderIndex, [&values](int i) { return values.value(i); }, nullptr);
        int len = 0;
        const int units = store.CalSmsCostCount(filled, len);
        insert.bind(1, values.at(0));
        insert.bind(2, filled);
        insert.bind(3, units);
        // The first failed insert ends the loop. Rows before it were counted, but the rollback
        // discards them and returns empty totals.
        ok = insert.exec();
        if (ok) {
            ++preview.Rows;
            preview.Units += units;
        }
    }
    // rows.ok() separates the end of the rows from a read error. On any failure, an empty preview
    // with Ok false is returned.
    if (!ok || !rows.ok() || !tx.commit()) {
        tx.rollback();
        return TPreview();
    }
    preview.Ok = true;
    return preview;
}
