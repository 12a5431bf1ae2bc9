#pragma once

#include "core/records/SmsRecordsStore.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class Database;
class TDataModule1;
struct TQueryReplyRow;

/// Where a number on the unsubscribe list came from (the text stored with it).
namespace OptoutSource {
inline QString Reply() { return QStringLiteral("回复退订"); }
inline QString Manual() { return QStringLiteral("手工添加"); }
inline QString Import() { return QStringLiteral("导入"); }
} // namespace OptoutSource

/// The unsubscribe list (退订名单) of one account: the numbers that asked to receive no more
/// messages, with when and how they came on the list. A number is on an account's list once;
/// adding it again keeps its first entry. Every statement binds its values and is limited to
/// the account `userId`.
class TOptoutStore final
{
public:
    TOptoutStore(Database &db, qint64 userId);

    /// Puts `numbers` on the list with `source`, the time `when` and the reply text `reply`, in
    /// one transaction. Returns how many were not on it before; -1 on error (nothing added).
    int Add(const QStringList &numbers, const QString &source, const QDateTime &when, const QString &reply = {});
    /// Puts the sender of every unsubscribe reply among `rows` on the list, with the reply's
    /// time (or `now` when the gateway gave none) and text. Returns how many numbers were added;
    /// -1 on error.
    int AddReplies(const QList<TQueryReplyRow> &rows, const QStringList &words, const QDateTime &now);
    /// AddReplies for the signed-in account of `dm`, with the words of the settings and the
    /// clock's now; what the reply list and `telvoro-cli replies` run after every fetch.
    static int ListReplySenders(TDataModule1 &dm, const QList<TQueryReplyRow> &rows, QString *error = nullptr);
    /// Takes `numbers` off the list; how many were on it, -1 on error.
    int Remove(const QStringList &numbers);

    /// Numbers on the list; -1 on error.
    qint64 Count();
    bool Contains(const QString &number);
    /// Removes the listed numbers from `numbers`, keeping the order of the others. Returns how
    /// many entries were left out; -1 on error (the list is then unchanged).
    int LeaveOut(QStringList &numbers);
    /// Deletes the rows of a variable send's value table ("tmpCustomerInfo" or
    /// "tmpCustomerExcel") whose number (field1) is listed. Returns how many different numbers
    /// were left out; -1 on error or for another table.
    int LeaveOutVarRows(const QString &varTable);
    /// The rows of a variable send's value table (those with a number) and how many of them a
    /// send would leave out as listed, in one pass over the table (the count shown before
    /// sending). False on error or for another table.
    bool CountVarRows(const QString &varTable, int &rows, int &listed);

    /// The list for the list page and the export, newest first; with `search`, only numbers
    /// or reply texts that contain it (taken literally).
    TBoundQuery ListQuery(const QString &search = {}) const;
    static QList<TMyColumnInfo> Columns();

    /// Every listed number, newest first; false on error.
    bool Numbers(QStringList &numbers, const QString &search = {});

    /// Adds every number found in a text file (byte order mark, else GBK) or in every column
    /// of the first sheet of a workbook, by the rules of the number import. `found` gets how
    /// many different numbers the file held; returns how many were new to the list, -1 on
    /// error with LastError().
    int ImportFile(const QString &fileName, const QDateTime &when, int *found = nullptr);
    /// Writes the list to `fileName`: an .xlsx workbook (number, time, source, reply) when the
    /// name ends in ".xlsx", else a GBK text file of one number per line. The file is replaced
    /// only on success. Returns how many numbers were written, -1 on error with LastError().
    qint64 ExportFile(const QString &fileName, const QString &search = {});

    QString LastError() const { return m_error; }

    /// The line shown after replies were fetched: how many numbers they put on the list.
    static QString RepliesAddedText(int added);
    /// The confirmations of adding, removing, importing and exporting.
    static QString AddedText(int added);
    static QString RemovedText(int removed);
    static QString ImportedText(int found, int added);
    static QString ExportedText(qint64 written);
    /// The line of a send that left listed numbers out: "已排除3个退订号码".
    static QString LeftOutText(int leftOut);
    /// "（另有N个退订号码不发送）", after a count of recipients before sending.
    static QString LeftOutNote(int listed);

private:
    Database &m_db;
    qint64 m_userId;
    QString m_error;
};
