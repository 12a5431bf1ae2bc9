/*
 * Reads, checks and writes the signed-in user's field definitions, and builds the day indexes of
 * switched-on custom date fields. Every field name read from the table passes IsCustomerFieldName
 * before it is kept or put into SQL text. TFieldDefinesEdit holds a copy of the rows plus one
 * changed flag per row; after Load both lists have the same length. Check and Post change only
 * that copy and Save writes the flagged rows, so Load must come first.
 */
#include "core/customers/FieldDefinesEdit.h"

#include "core/customers/CustomerQuery.h"
#include "core/customers/FieldDefines.h"
#include "core/db/DataModule.h"
#include "core/util/Failure.h"

bool LoadFieldDefineRows(TDataModule1 &dm, QList<TFieldDefineRow> &rows)
{
    // Cleared first, so after a database error the rows read before it stay in the list.
    rows.clear();
    Statement q(dm.Db(), QStringLiteral("select ID,FieldName,CustomName,Title,IsDisplay,IsUsed,IsCustom,IsDate,"
                                        "IsAutoRemind from FieldDefines where TableName='CustomerInfo' and UserId=? "
                                        "order by ID"));
    q.bind(1, qint64(dm.UserId));
    while (q.step()) {
        TFieldDefineRow row;
        row.ID = q.columnInt(0);
        row.FieldName = q.columnText(1);
        row.CustomName = q.columnText(2);
        row.Title = q.columnText(3);
        row.IsDisplay = q.columnText(4);
        row.IsUsed = q.columnText(5);
        row.IsCustom = q.columnText(6);
        row.IsDate = q.columnText(7);
        row.IsAutoRemind = q.columnText(8);
        if (IsCustomerFieldName(row.FieldName))
            rows.append(row);
    }
    return q.ok();
}

QStringList MissingDayIndexes(TDataModule1 &dm)
{
    // The birthday has its index from the schema on.
    QStringList fields;
    // The subquery looks the index up by name, so CustomField11, for example, needs
    // Idx_CustomerDay_CustomField11, and a field whose index already exists is left out.
    Statement q(dm.Db(), QStringLiteral("select FieldName from FieldDefines where TableName='CustomerInfo' and "
                                        "IsCustom='1' and IsUsed='1' and IsDate='1' and UserId=? and not exists "
                                        "(select 1 from sqlite_master where type='index' and "
                                        "name='Idx_CustomerDay_'||FieldDefines.FieldName) order by ID"));
    q.bind(1, qint64(dm.UserId));
    while (q.step()) {
        const QString field = q.columnText(0);
        if (IsCustomerFieldName(field))
            fields << field;
    }
    return fields;
}

bool BuildDayIndexes(const QString &dbFile, const QStringList &fields,
                     const std::function<bool(qint64 done, qint64 total)> &progress, QString *error)
{
    if (fields.isEmpty())
        return true;
    Database db;
    if (!db.open(dbFile, TDataModule1::DatabaseKey(), Database::OpenMode::ReadWrite))
        return Failed(db.errorText(), error);
    const qint64 total = fields.size();
    qint64 done = 0;
    // The check captures done by reference, so a stop requested while a statement runs reports the
    // field being built.
    db.setProgressCheck([&] { return !progress || progress(done, total); });
    for (; done < total; ++done) {
        const QString &field = fields.at(done);
        // Asked before each field, e.g. (0,2) and then (1,2) for two fields, and once more as
        // (2,2) at the end. A false answer ends the call with true, because a stop is not an
        // error.
        if (progress && !progress(done, total))
            return true;
        if (!IsCustomerFieldName(field))
            continue;
        if (!db.exec(DayIndexStatement(field)))
            return db.errorCode() == Database::kInterrupted || Failed(db.errorText(), error);
    }
    if (progress)
        progress(total, total);
    return true;
}

TFieldDefinesEdit::TFieldDefinesEdit(TDataModule1 &dm) : m_dm(dm) {}

bool TFieldDefinesEdit::Load()
{
    const bool ok = LoadFieldDefineRows(m_dm, m_rows);
    m_changed = QList<bool>(m_rows.size(), false);
    m_error.clear();
    return ok;
}

QString TFieldDefinesEdit::Check(int index, const TFieldDefineRow &changed) const
{
    // An index outside the rows passes here; Post refuses it with its own range test.
    if (index < 0 || index >= m_rows.size())
        return QString();
    const TFieldDefineRow &stored = m_rows.at(index);
    if (!stored.Custom())
        return QString();
    if (changed.Title.isEmpty())
        return EmptyTitleText();
    if (!changed.Used() && changed.Displayed())
        return ShownButUnusedText();
    if (!changed.Used() && changed.AutoRemind())
        return RemindButUnusedText();
    // Whether a field is a date comes from the stored row, since Post never takes IsDate from the
    // change.
    if (!stored.Date() && changed.AutoRemind())
        return RemindNotDateText();
    // Titles are unique per user over all fields (the table's unique index covers the standard
    // ones too), so a custom title may not repeat a standard field's title either.
    for (int i = 0; i < m_rows.size(); ++i) {
        // Titles are compared with this session's rows, posted changes included, so swapping X and
        // Y between two fields needs a third title: first X to Z, then Y to X, then Z to Y.
        if (i != index && m_rows.at(i).Title == changed.Title)
            return DuplicateTitleText();
    }
    return QString();
}

bool TFieldDefinesEdit::Post(int index, const TFieldDefineRow &changed, QString *refusal)
{
    const QString message = Check(index, changed);
    if (!message.isEmpty() || index < 0 || index >= m_rows.size())
        return Failed(message, refusal);
    TFieldDefineRow &row = m_rows[index];
    const bool custom = row.Custom();
    // A standard field keeps its title; only whether it is shown may change.
    if (custom) {
        row.Title = changed.Title;
        row.IsUsed = changed.Used() ? QStringLiteral("1") : QStringLiteral("0");
        row.IsAutoRemind = changed.AutoRemind() ? QStringLiteral("1") : QStringLiteral("0");
    }
    row.IsDisplay = changed.Displayed() ? QStringLiteral("1") : QStringLiteral("0");
    m_changed[index] = true;
    return true;
}

bool TFieldDefinesEdit::IsModified() const
{
    return m_changed.contains(true);
}

bool TFieldDefinesEdit::Save()
{
    if (!IsModified())
        return true;
    Database &db = m_dm.Db();
    Transaction tx(db);
    if (!tx.active()) {
        m_error = db.errorText();
        return false;
    }
    // Titles are unique per user and checked row by row, so two fields may have swapped titles
    // in one session: every changed row first takes a title no field can have, then its own.
    Statement park(db, QStringLiteral("update FieldDefines set Title=? where ID=? and UserId=?"));
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_changed.at(i))
            continue;
        park.bind(1, QStringLiteral("\u0001") + QString::number(m_rows.at(i).ID));
        park.bind(2, m_rows.at(i).ID);
        park.bind(3, qint64(m_dm.UserId));
        // Any failed write returns before commit and leaves the change flags set, so the session
        // can call Save again.
        if (!park.exec()) {
            m_error = park.errorText();
            return false;
        }
    }
    Statement q(db, QStringLiteral("update FieldDefines set Title=?,IsDisplay=?,IsUsed=?,IsAutoRemind=? "
                                   "where ID=? and UserId=?"));
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_changed.at(i))
            continue;
        const TFieldDefineRow &row = m_rows.at(i);
        q.bind(1, row.Title);
        q.bind(2, row.IsDisplay);
        q.bind(3, row.IsUsed);
        q.bind(4, row.IsAutoRemind);
        q.bind(5, row.ID);
        q.bind(6, qint64(m_dm.UserId));
        if (!q.exec()) {
            m_error = q.errorText();
            return false;
        }
    }
    if (!tx.commit()) {
        m_error = db.errorText();
        return false;
    }
    // Only after a successful commit do the rows stop counting as changed.
    m_changed.fill(false);
    return true;
}
