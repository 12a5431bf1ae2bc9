#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Database;

/// A template group (row of SmsTypes).
struct TSmsType final
{
    qint64 ID = 0;
    QString Name;
};

/// A template (row of SmsNotes), or a sent text listed in the sent group.
struct TSmsNoteItem final
{
    qint64 ID = 0;
    qint64 TypeId = 0;
    QString SmsNote;
};

/// The template library in the local database: groups (SmsTypes) and their texts (SmsNotes),
/// plus the listing of every distinct text an account already sent. Templates are shared by all
/// accounts on the computer; sent texts are not. Every value is bound; failures return false with LastError() set and leave
/// the tables as they were.
class TSmsNoteStore final
{
public:
    /// The group row created with the database ("已发送"); it lists sent texts, not templates.
    static constexpr qint64 SentTypeId = 0;

    explicit TSmsNoteStore(Database &db);

    /// Every group ordered by ID, the sent group (ID 0) included.
    bool LoadTypes(QList<TSmsType> &types);
    /// Each distinct text ever sent by account `userId`, once, the most recently sent first.
    /// `ID` is that of the newest send of the text, `TypeId` is 0. The texts other accounts on
    /// this computer sent are theirs, like the rest of their history.
    bool ListSentNotes(qint64 userId, QList<TSmsNoteItem> &notes);
    /// The templates of group `typeId` in the order they were added.
    bool ListNotes(qint64 typeId, QList<TSmsNoteItem> &notes);

    /// Adds a group; `id` receives its ID. The name is stored as given, even empty.
    bool AddType(const QString &name, qint64 &id);
    bool RenameType(qint64 id, const QString &name);
    /// Deletes the group and all its templates in one transaction.
    bool DeleteType(qint64 id);

    bool AddNote(qint64 typeId, const QString &note, qint64 &id);
    bool UpdateNote(qint64 id, const QString &note);
    bool DeleteNote(qint64 id);
    /// Adds every text of `notes` to group `typeId` in order, all or nothing.
    bool ImportNotes(qint64 typeId, const QStringList &notes);

    QString LastError() const { return m_error; }

private:
    bool ReadNotes(const QString &sql, qint64 typeId, bool bindType, QList<TSmsNoteItem> &notes);
    bool Exec(const QString &sql, qint64 id, const QString &text, bool bindText);

    Database &m_db;
    QString m_error;
};
