#pragma once

#include "core/records/SendStates.h"
#include "core/sending/NumberList.h"

#include <QString>
#include <QStringList>

class Database;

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
    int Resent = 0; ///< taken over by a later send
    TSendState State = TSendState::Done;
    /// "done", "interrupted" or "sending".
    QString StateName() const;
};

/// The journal of a send in the record itself: the record and every recipient's detail row
/// are committed before the first batch, each batch is committed as "result unknown" before it
/// is submitted and as accepted or refused after the answer, and the record's SendCount,
/// UnknownCount and FailedCount change in the same transactions. So the record matches the
/// gateway at every instant, whatever ends the process.
///
/// A batch is a range of detail ids (they are consecutive: the rows go in with one statement).
/// Its state is one row of SmsSendBatches, written when it is submitted and changed when it is
/// answered; the detail rows are written once and never again (State InBatch), and a recipient
/// no batch covers was never submitted. So a step of the send writes a few small rows however
/// large the batch. Readers take a recipient's state from the view SmsRecipientStates. Every
/// write reports failure; the text of the failure is Error().
class TSendJournal final
{
public:
    explicit TSendJournal(Database &db) : m_db(db) {}

    /// Stores the record (state Sending, with the number of recipients left out as unsubscribed)
    /// and copies the prepared recipients of tmpSmsRecordDetails in as not submitted, in one
    /// transaction. `expectedRows` (when >= 0) is how many there must be. False: nothing stored.
    bool Begin(int userId, const QString &sendType, const QString &text, int totalUnits, const QString &keywords,
               const QString &timerTime, qint64 &recordId, qint64 &firstDetailId, int optoutCount = 0,
               int expectedRows = -1);

    /// The same for a normal send whose recipients are `numbers` in order, `unitsEach` units
    /// each: their rows are written straight from the list.
    bool Begin(int userId, const QString &sendType, const QString &text, int totalUnits, const QString &keywords,
               const QString &timerTime, const TNumberList &numbers, int unitsEach, qint64 &recordId,
               qint64 &firstDetailId, int optoutCount = 0);

    /// The record Begin stores sends again recipients of send `recordId` (0: none): with
    /// `unsent` its never-submitted and refused ones, with `unknown` those whose result is
    /// unknown. In the same transaction they become "sent again" (Resent) there and leave its
    /// counts (its ResentCount holds their units), so each recipient counts in one send only.
    void SetTakeOver(qint64 recordId, bool unsent, bool unknown)
    {
        m_takeOver = recordId;
        m_takeUnsent = unsent;
        m_takeUnknown = unknown;
    }

    /// A batch of a send: its recipients firstId..lastId (detail ids) and their units.
    struct TBatch
    {
        qint64 FirstId = 0;
        qint64 LastId = 0;
        int Units = 0;
    };
    /// Recipients firstId..lastId are about to be submitted (at `time`).
    bool Submitting(qint64 recordId, qint64 firstId, qint64 lastId, int units, const QString &time);
    /// The gateway answered for firstId..lastId.
    bool Answered(qint64 recordId, qint64 firstId, qint64 lastId, int units, bool accepted);
    /// The gateway accepted `answered`, and `next` is about to be submitted at `time`: both in
    /// one transaction (the next request goes out only after it committed).
    bool AcceptedThenSubmitting(qint64 recordId, const TBatch &answered, const TBatch &next, const QString &time);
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
    /// sends from before the journal count as refused unless Success is 1; those a later send
    /// took over are not offered again.
    static QStringList ResendNumbers(Database &db, qint64 recordId, bool unsent, bool unknown);
    /// The same recipients of a variable send, each with the text it was filled with, one entry
    /// per detail row in their order. False on a database error.
    static bool ResendTexts(Database &db, qint64 recordId, bool unsent, bool unknown,
                            QList<QPair<QString, QString>> &recipients);

private:
    bool Fail();
    /// The record's row and the removal of batches left under its id; the new id.
    bool WriteRecord(int userId, const QString &sendType, const QString &text, int totalUnits,
                     const QString &keywords, const QString &timerTime, int optoutCount, qint64 &recordId);
    bool WriteSubmitting(qint64 recordId, const TBatch &batch, const QString &time);
    bool WriteTakeOver();
    /// The record's detail ids, one run (first..last; 0..-1 for none): how its rows are found.
    bool WriteDetailRange(qint64 recordId, qint64 first, qint64 last);
    bool WriteAnswered(qint64 recordId, const TBatch &batch, bool accepted);

    Database &m_db;
    QString m_error;
    bool m_diskFull = false;
    qint64 m_takeOver = 0;
    bool m_takeUnsent = false;
    bool m_takeUnknown = false;
};
