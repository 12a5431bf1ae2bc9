/*
 * Implements the template store over the local database with bound statements. Every public method
 * clears the last error first, sets it from the statement or database on failure, and returns
 * false. Reads run through ReadNotes and single-row updates and deletes through Exec. DeleteType
 * and ImportNotes wrap several statements in one Transaction, which rolls back when it is left
 * without commit.
 */
#include "core/templates/SmsNoteStore.h"

#include "core/db/Database.h"

TSmsNoteStore::TSmsNoteStore(Database &db) : m_db(db) {}

bool TSmsNoteStore::LoadTypes(QList<TSmsType> &types)
{
    m_error.clear();
    types.clear();
    Statement q(m_db, QStringLiteral("select ID,Name from SmsTypes order by ID"));
    while (q.step())
        types.append({q.columnInt(0), q.columnText(1)});
    // A failed read empties the list again, so callers never get a partial list.
    if (!q.ok()) {
        m_error = q.errorText();
        types.clear();
        return false;
    }
    return true;
}

bool TSmsNoteStore::ReadNotes(const QString &sql, qint64 typeId, bool bindType, QList<TSmsNoteItem> &notes)
{
    m_error.clear();
    notes.clear();
    Statement q(m_db, sql);
    // typeId goes to the statement's only placeholder, which is TypeId for templates and UserId
    // for the sent list.
    if (bindType)
        q.bind(1, typeId);
    while (q.step())
        notes.append({q.columnInt(0), q.columnInt(1), q.columnText(2)});
    if (!q.ok()) {
        m_error = q.errorText();
        notes.clear();
        return false;
    }
    return true;
}

bool TSmsNoteStore::ListSentNotes(qint64 userId, QList<TSmsNoteItem> &notes)
{
    // Grouping by the text alone and ordering by each group's latest send: a bare SendTime in
    // an aggregate would come from an arbitrary row of the group, not from the newest one.
    return ReadNotes(QStringLiteral("select max(ID),0,SmsNote,max(SendTime) as LastSent from SmsRecords "
                                    "where UserId=? group by SmsNote order by LastSent desc,max(ID) desc"),
                     userId, true, notes);
}

bool TSmsNoteStore::ListNotes(qint64 typeId, QList<TSmsNoteItem> &notes)
{
    return ReadNotes(QStringLiteral("select ID,TypeId,SmsNote from SmsNotes where TypeId=? order by ID"), typeId, true,
                     notes);
}

bool TSmsNoteStore::Exec(const QString &sql, qint64 id, const QString &text, bool bindText)
{
    m_error.clear();
    Statement q(m_db, sql);
    // With a text, the placeholders are text then id (set ...=? where ID=?); without one, the id
    // is placeholder 1.
    int index = 1;
    if (bindText)
        q.bind(index++, text);
    q.bind(index, id);
    if (!q.exec()) {
        m_error = q.errorText();
        return false;
    }
    return true;
}

bool TSmsNoteStore::AddType(const QString &name, qint64 &id)
{
    m_error.clear();
    Statement q(m_db, QStringLiteral("insert into SmsTypes (Name) values(?)"));
    if (!q.bind(1, name) || !q.exec()) {
        m_error = q.errorText();
        return false;
    }
    // The id is taken from the database right after this exec, so it belongs to the row just
    // inserted.
    id = m_db.lastInsertRowId();
    return true;
}

bool TSmsNoteStore::RenameType(qint64 id, const QString &name)
{
    return Exec(QStringLiteral("update SmsTypes set Name=? where ID=?"), id, name, true);
}

bool TSmsNoteStore::DeleteType(qint64 id)
{
    m_error.clear();
    Transaction txn(m_db);
    if (!txn.active()) {
        m_error = m_db.errorText();
        return false;
    }
    // The group and its templates go together: if the second delete fails, the first is undone as
    // well.
    if (!Exec(QStringLiteral("delete from SmsTypes where ID=?"), id, {}, false) ||
        !Exec(QStringLiteral("delete from SmsNotes where TypeId=?"), id, {}, false))
        return false; // the transaction rolls back
    if (!txn.commit()) {
        m_error = m_db.errorText();
        return false;
    }
    return true;
}

bool TSmsNoteStore::AddNote(qint64 typeId, const QString &note, qint64 &id)
{
    m_error.clear();
    Statement q(m_db, QStringLiteral("insert into SmsNotes (TypeId,SmsNote) values(?,?)"));
    if (!q.bind(1, typeId) || !q.bind(2, note) || !q.exec()) {
        m_error = q.errorText();
        return false;
    }
    id = m_db.lastInsertRowId();
    return true;
}

bool TSmsNoteStore::UpdateNote(qint64 id, const QString &note)
{
    return Exec(QStringLiteral("update SmsNotes set SmsNote=? where ID=?"), id, note, true);
}

bool TSmsNoteStore::DeleteNote(qint64 id)
{
    return Exec(QStringLiteral("delete from SmsNotes where ID=?"), id, {}, false);
}

bool TSmsNoteStore::ImportNotes(qint64 typeId, const QStringList &notes)
{
    m_error.clear();
    Transaction txn(m_db);
    if (!txn.active()) {
        m_error = m_db.errorText();
        return false;
    }
    // One statement is prepared once and rebound for each text; an empty list commits an empty
    // transaction and returns true.
    Statement q(m_db, QStringLiteral("insert into SmsNotes (TypeId,SmsNote) values(?,?)"));
    for (const QString &note : notes) {
        if (!q.bind(1, typeId) || !q.bind(2, note) || !q.exec()) {
            m_error = q.errorText();
            return false; // the transaction rolls back
        }
    }
    if (!txn.commit()) {
        m_error = m_db.errorText();
        return false;
    }
    return true;
}
