#pragma once

#include <QString>
#include <QStringList>

class Database;

/// Where one recipient of a send stands (SmsRecordDetails.State). Success stays 1 exactly
/// for Accepted, so every reader of Success keeps its meaning.
enum class TRecipientState
{
    NotSubmitted = 0,
    Unknown = 1, ///< handed to the gateway, no answer (yet)
    Accepted = 2,
    Refused = 3,
};

/// Where a send stands (SmsRecords.SendState). NULL (older rows) reads as Done.
enum class TSendState
{
    Done = 0,
    Sending = 1,
    Interrupted = 2,
};

/// The counts of one send in billing units; Unsent covers never-submitted recipients only.
struct TSendCounts
{
    qint64 RecordId = 0;
    QString Time;
    QString Text;
    QString SendType;
    int Total = 0;
    int Sent = 0;
    int Unknown = 0;
    int Failed = 0; ///< refused by the gateway
    int Unsent = 0;
    TSendState State = TSendState::Done;
    /// "done", "interrupted" or "sending".
    QString StateName() const;
};

/// The journal of a send in the record itself: the record and every recipient's detail row
/// are committed before the first batch, each batch's rows are committed as "result unknown"
/// before it is submitted and as accepted or refused after the answer, and the record's
/// SendCount, UnknownCount and FailedCount change in the same transactions. So the record
/// matches the gateway at every instant, whatever ends the process.
///
/// A batch is a range of detail ids (they are consecutive: the rows go in with one statement),
/// so each step is one ranged UPDATE, not one per recipient. Every write reports failure; the
/// text of the failure is Error().
class TSendJournal final
{
public:
    explicit TSendJournal(Database &db) : m_db(db) {}

    /// Stores the record (state Sending) and copies the prepared recipients of
    /// tmpSmsRecordDetails in as not submitted, in one transaction. False: nothing stored.
    bool Begin(int userId, const QString &sendType, const QString &text, int totalUnits, const QString &keywords,
               const QString &timerTime, qint64 &recordId, qint64 &firstDetailId);
    /// Recipients firstId..lastId (detail ids) are about to be submitted.
    bool Submitting(qint64 recordId, qint64 firstId, qint64 lastId, int units, const QString &time);
    /// The gateway answered for firstId..lastId.
    bool Answered(qint64 recordId, qint64 firstId, qint64 lastId, int units, bool accepted);
    bool End(qint64 recordId, TSendState state);
    QString Error() const { return m_error; }
    /// Whether the last failure was a full disk (or a file grown to its limit).
    bool DiskFull() const { return m_diskFull; }

    /// Marks every send still "sending" as interrupted; how many. The caller makes sure no
    /// send of another process is running (TSendLock).
    static int MarkInterrupted(Database &db);
    static bool ReadCounts(Database &db, qint64 recordId, int userId, TSendCounts &counts);
    /// The sends of `userId` whose SendTime date lies in from..to ("yyyy-MM-dd"; empty: open).
    static QList<TSendCounts> ListSends(Database &db, int userId, const QString &from, const QString &to);
    /// The numbers of a send to submit again, each once, in order: never submitted and
    /// refused ones with `unsent`, those whose result is unknown with `unknown`. Recipients of
    /// sends from before the journal count as refused unless Success is 1.
    static QStringList ResendNumbers(Database &db, qint64 recordId, bool unsent, bool unknown);

private:
    bool Fail();

    Database &m_db;
    QString m_error;
    bool m_diskFull = false;
};
