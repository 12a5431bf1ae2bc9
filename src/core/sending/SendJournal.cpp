/*
 * Implements the send journal: Begin writes a send's record and every recipient's detail row in
 * one transaction and can hand another send's unfinished recipients over to it, Submitting,
 * Answered and AcceptedThenSubmitting then write one SmsSendBatches row per batch while moving
 * units between the record's SendCount, UnknownCount and FailedCount, and End sets the final
 * state. Every write that goes through Fail leaves the database error in m_error and the disk-full
 * flag in m_diskFull. The static readers rebuild counts from a record row and pick recipients to
 * send again through RecordRowsOf and the SmsRecipientStates view. SetTakeOver must be called
 * before Begin for a takeover to happen.
 */
#include "core/sending/SendJournal.h"

#include "core/db/ChunkedInsert.h"

#include "core/app/Clock.h"
#include "core/app/DateText.h"
#include "core/db/Database.h"
#include "core/db/RecordRows.h"
#include "core/db/SendDaySums.h"

#include <QSet>
#include <QVariant>

#include <memory>

namespace {
// SQLite's result codes for a full disk and for a full file (max_page_count).
constexpr int kSqliteFull = 13;

// Sending and Interrupted get their own names; Done, and any value outside the enum, fall through
// to "done".
QString SendStateName(TSendState state)
{
    switch (state) {
    case TSendState::Sending:
        return QStringLiteral("sending");
    case TSendState::Interrupted:
        return QStringLiteral("interrupted");
    case TSendState::Done:
        break;
    }
    return QStringLiteral("done");
}

// Counts and state of a record row: "ID,SendTime,SmsNote,SendType,TotalCount,SendCount,
// UnknownCount,FailedCount,SendState".
const QString kCountColumns =
    QStringLiteral("ID,SendTime,SmsNote,SendType,TotalCount,coalesce(SendCount,0),coalesce(UnknownCount,0),"
                   "coalesce(FailedCount,0),coalesce(SendState,0),coalesce(ResentCount,0)");

// Column order must follow kCountColumns; the count columns arrive already coalesced to 0, so
// NULLs from older records read as zero.
TSendCounts ReadRow(Statement &q)
{
    TSendCounts c;
    c.RecordId = q.columnInt(0);
    c.Time = q.columnText(1);
    c.Text = q.columnText(2);
    c.SendType = q.columnText(3);
    c.Total = int(q.columnInt(4));
    c.Sent = int(q.columnInt(5));
    c.Unknown = int(q.columnInt(6));
    c.Failed = int(q.columnInt(7));
    c.State = TSendState(q.columnInt(8));
    // Worked case: Total 10, Sent 6, Unknown 1, Failed 2, Resent 0 gives Unsent 1; qMax keeps it
    // at 0 when the parts add up to more than Total.
    c.Resent = int(q.columnInt(9));
    // Records from before the journal kept only SendCount: the rest of them was not sent.
    c.Unsent = qMax(0, c.Total - c.Sent - c.Unknown - c.Failed - c.Resent);
    return c;
}
} // namespace

QString TSendCounts::StateName() const
{
    return SendStateName(State);
}

// Always returns false, so a failing caller can write "return Fail();". The full flag is set by
// the SQLite code or by any error text containing "full" in any case.
bool TSendJournal::Fail()
{
    m_error = m_db.errorText();
    m_diskFull = m_db.errorCode() == kSqliteFull || m_error.contains(QLatin1String("full"), Qt::CaseInsensitive);
    return false;
}

// Runs inside the caller's transaction and does not call Fail, so the caller records the error.
// The new row starts with all result counts at 0, SendState Sending and BatchJournal 1, the flag
// WriteTakeOver later reads to pick its batch-based branch.
bool TSendJournal::WriteRecord(int userId, const QString &sendType, const QString &text, int totalUnits,
                               const QString &keywords, const QString &timerTime, int optoutCount, qint64 &recordId)
{
    Statement rec(m_db, QStringLiteral("insert into SmsRecords (UserId,SendType,SendTime,TimerTime,TotalCount,SendCount,"
                                       "SmsNote,InvestReplys,SendState,UnknownCount,FailedCount,OptoutCount,"
                                       "BatchJournal,ResentCount) values(?,?,?,?,?,0,?,?,?,0,0,?,1,0)"));
    rec.bind(1, userId);
    rec.bind(2, sendType);
    rec.bind(3, DateTimeToText(TClock::Now()));
    rec.bind(4, timerTime);
    rec.bind(5, totalUnits);
    rec.bind(6, text);
    rec.bind(7, keywords);
    rec.bind(8, int(TSendState::Sending));
    rec.bind(9, optoutCount);
    if (!rec.exec())
        return false;
    recordId = m_db.lastInsertRowId();
    // Batches of a deleted send whose id is taken again (a version that did not know them
    // deleted it) must not speak for this one.
    Statement stale(m_db, QStringLiteral("delete from SmsSendBatches where RecordId=?"));
    stale.bind(1, recordId);
    // The takeover is written last, after the new record exists, so it shares the caller's
    // transaction and rolls back with it.
    return stale.exec() && WriteTakeOver();
}

// Stores the send's detail ids as one inclusive run; callers pass 0..-1 when there are no rows.
bool TSendJournal::WriteDetailRange(qint64 recordId, qint64 first, qint64 last)
{
    Statement range(m_db, QStringLiteral("update SmsRecords set FirstDetailId=?,LastDetailId=? where ID=?"));
    range.bind(1, first);
    range.bind(2, last);
    range.bind(3, recordId);
    return range.exec();
}

// Does nothing and succeeds when no record was set or neither kind of recipient was asked for.
bool TSendJournal::WriteTakeOver()
{
    if (m_takeOver == 0 || (!m_takeUnsent && !m_takeUnknown))
        return true;
    const qint64 id = m_takeOver;
    // Runs one query that must yield a row and reads its first column as an integer; a bind
    // failure or no row counts as failure.
    const auto scalar = [this](const QString &sql, const QVariantList &values, qint64 &out) {
        Statement q(m_db, sql);
        if (!BindValues(q, values) || !q.step())
            return false;
        out = q.columnInt(0);
        return true;
    };
    qint64 batched = 0;
    TRecordRows rows; // the send's detail rows, as an index serves them
    // BatchJournal 1 means the taken-over send kept its states in SmsSendBatches; otherwise each
    // detail row carries its own State, and the else branch handles that.
    if (!scalar(QStringLiteral("select coalesce(BatchJournal,0) from SmsRecords where ID=?"), {id}, batched) ||
        !RecordRowsOf(m_db, id, QString(), QStringLiteral("State"), rows))
        return false;
    qint64 unknownUnits = 0;
    qint64 failedUnits = 0;
    qint64 unsentUnits = 0;
    const QString now = DateTimeToText(TClock::Now());
    if (batched == 1) {
        // Batches that were refused or left without an answer change their state; recipients no
        // batch covers (never submitted) get a batch of their own in that state.
        QStringList states;
        if (m_takeUnsent)
            states << QString::number(int(TRecipientState::Refused));
        if (m_takeUnknown)
            states << QString::number(int(TRecipientState::Unknown));
        // Builds the " in (...)" list of batch states to take over, from one or two state numbers.
        const QString in = QStringLiteral(" in (") + states.join(u',') + u')';
        if (!scalar(QStringLiteral("select coalesce(sum(Units),0) from SmsSendBatches where RecordId=? and State=1"),
                    {id}, unknownUnits) ||
            !scalar(QStringLiteral("select coalesce(sum(Units),0) from SmsSendBatches where RecordId=? and State=3"),
                    {id}, failedUnits))
            return false;
        // Both sums are read whatever was asked; the kind that is not taken is zeroed so it stays
        // in the old record's counts.
        if (!m_takeUnsent)
            failedUnits = 0;
        if (!m_takeUnknown)
            unknownUnits = 0;
        // Matching batches become Resent and get the current time; the update runs before the gap
        // search, but that search reads every batch of the record whatever its state.
        Statement mark(m_db, QStringLiteral("update SmsSendBatches set State=?,SendTime=? where RecordId=? and State") +
                                 in);
        mark.bind(1, int(TRecipientState::Resent));
        mark.bind(2, now);
        mark.bind(3, id);
        if (!mark.exec())
            return false;
        // Recipients inside the record's id run that no batch covers were never submitted; each
        // such gap gets its own Resent batch.
        if (m_takeUnsent) {
            qint64 first = 0;
            qint64 last = 0;
            if (!scalar(QStringLiteral("select coalesce(min(ID),0) from SmsRecordDetails where ") + rows.condition,
                        rows.values, first) ||
                !scalar(QStringLiteral("select coalesce(max(ID),0) from SmsRecordDetails where ") + rows.condition,
                        rows.values, last))
                return false;
            QList<QPair<qint64, qint64>> gaps;
            qint64 next = first;
            {
                Statement covered(m_db, QStringLiteral("select FirstId,LastId from SmsSendBatches where RecordId=? "
                                                       "order by FirstId"));
                covered.bind(1, id);
                // Walks the batches in FirstId order and keeps next as the first id not yet
                // covered. Example: ids 100..120 with batches 100..109 and 115..118 give gap
                // 110..114 and then, after the loop, 119..120.
                while (covered.step()) {
                    if (covered.columnInt(0) > next)
                        gaps.append({next, covered.columnInt(0) - 1});
                    next = qMax(next, covered.columnInt(1) + 1);
                }
                if (!covered.ok())
                    return false;
            }
            // first is 0 only when the record has no detail rows, so no tail gap is added then.
            if (first > 0 && next <= last)
                gaps.append({next, last});
            for (const auto &[from, to] : std::as_const(gaps)) {
                qint64 units = 0;
                // A gap's units are the summed SmsCount of the detail ids it spans.
                if (!scalar(QStringLiteral("select coalesce(sum(SmsCount),0) from SmsRecordDetails where ID>=? and ID<=?"),
                            {from, to}, units))
                    return false;
                Statement gap(m_db, QStringLiteral("insert into SmsSendBatches (RecordId,FirstId,LastId,Units,State,"
                                                   "SendTime) values(?,?,?,?,?,?)"));
                gap.bind(1, id);
                gap.bind(2, from);
                gap.bind(3, to);
                gap.bind(4, units);
                gap.bind(5, int(TRecipientState::Resent));
                gap.bind(6, now);
                if (!gap.exec())
                    return false;
                unsentUnits += units;
            }
        }
    } else {
        // Recipients that carry their own state (or, from before the journal, only Success).
        QStringList parts;
        if (m_takeUnsent)
            parts << QStringLiteral("State=0 or State=3 or (State is null and coalesce(Success,0)<>1)");
        if (m_takeUnknown)
            parts << QStringLiteral("State=1");
        // Combines the record's own row condition with the requested states; the three sums below
        // narrow it further, to unknown, failed or never-submitted rows.
        const QString where = QStringLiteral(" where ") + rows.condition + QStringLiteral(" and (") +
                              parts.join(QStringLiteral(" or ")) + u')';
        if (!scalar(QStringLiteral("select coalesce(sum(SmsCount),0) from SmsRecordDetails") + where +
                        QStringLiteral(" and State=1"),
                    rows.values, unknownUnits) ||
            !scalar(QStringLiteral("select coalesce(sum(SmsCount),0) from SmsRecordDetails") + where +
                        QStringLiteral(" and (State=3 or State is null)"),
                    rows.values, failedUnits) ||
            !scalar(QStringLiteral("select coalesce(sum(SmsCount),0) from SmsRecordDetails") + where +
                        QStringLiteral(" and State=0"),
                    rows.values, unsentUnits))
            return false;
        Statement mark(m_db, QStringLiteral("update SmsRecordDetails set State=?") + where);
        mark.bind(1, int(TRecipientState::Resent));
        // The update's ?1 is the new state, so the row condition's values are bound from position
        // 2. SendDaySums::Recount then refreshes the day totals after these rows change state.
        if (!BindValues(mark, rows.values, 2) || !mark.exec() || !SendDaySums::Recount(m_db, id))
            return false;
    }
    // max(0, ...) keeps the old record's counts from going negative. Example: 5 unknown, 3 failed
    // and 2 unsent units lower UnknownCount by 5 and FailedCount by 3 and raise ResentCount by 10.
    Statement counts(m_db, QStringLiteral("update SmsRecords set UnknownCount=max(0,coalesce(UnknownCount,0)-?),"
                                          "FailedCount=max(0,coalesce(FailedCount,0)-?),"
                                          "ResentCount=coalesce(ResentCount,0)+? where ID=?"));
    counts.bind(1, unknownUnits);
    counts.bind(2, failedUnits);
    counts.bind(3, unknownUnits + failedUnits + unsentUnits);
    counts.bind(4, id);
    return counts.exec();
}

// Outputs are zeroed first so a failed call leaves no stale ids. The recipients must already be in
// tmpSmsRecordDetails.
bool TSendJournal::Begin(int userId, const QString &sendType, const QString &text, int totalUnits,
                         const QString &keywords, const QString &timerTime, qint64 &recordId, qint64 &firstDetailId,
                         int optoutCount, int expectedRows)
{
    recordId = 0;
    firstDetailId = 0;
    Transaction tx(m_db);
    qint64 id = 0;
    if (!tx.active() || !WriteRecord(userId, sendType, text, totalUnits, keywords, timerTime, optoutCount, id))
        return Fail();
    // Written once: no time of their own (their batch's, or the send's until then).
    Statement details(m_db, QStringLiteral("insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,"
                                           "MobileNumber,SmsNote,State) select ?,NULL,0,SmsCount,MobileNumber,"
                                           "SmsNote,?2 from tmpSmsRecordDetails order by rowid"));
    details.bind(1, id);
    details.bind(2, int(TRecipientState::InBatch));
    if (!details.exec())
        return Fail();
    // Both values describe the insert just made: changes() is its row count and lastInsertRowId()
    // is the id of its last row.
    const qint64 rows = m_db.changes();
    const qint64 last = m_db.lastInsertRowId();
    // A count mismatch sets its own error text and returns without committing; m_diskFull is
    // cleared because this is not a database error.
    if (expectedRows >= 0 && rows != expectedRows) {
        m_error = QStringLiteral("%1 of %2 recipients stored").arg(rows).arg(expectedRows);
        m_diskFull = false;
        return false;
    }
    if (!WriteDetailRange(id, rows > 0 ? last - rows + 1 : 0, rows > 0 ? last : -1) || !tx.commit())
        return Fail();
    recordId = id;
    // One statement inserted them, so their ids are consecutive and end at the last one.
    firstDetailId = rows > 0 ? last - rows + 1 : 0;
    return true;
}

// Outputs are zeroed first so a failed call leaves no stale ids.
bool TSendJournal::Begin(int userId, const QString &sendType, const QString &text, int totalUnits,
                         const QString &keywords, const QString &timerTime, const TNumberList &numbers,
                         int unitsEach, qint64 &recordId, qint64 &firstDetailId, int optoutCount)
{
    recordId = 0;
    firstDetailId = 0;
    Transaction tx(m_db);
    qint64 id = 0;
    if (!tx.active() || !WriteRecord(userId, sendType, text, totalUnits, keywords, timerTime, optoutCount, id))
        return Fail();
    // The rows take the ids after the largest one, given here, so the send knows each
    // recipient's id from its position. Many rows go in per statement: ?1 is the record, ?2 the
    // units, ?3 the state, and each row adds its id and number.
    qint64 first = 1;
    {
        Statement max(m_db, QStringLiteral("select max(ID) from SmsRecordDetails"));
        if (!max.step())
            return Fail();
        // The ids are chosen here, not by SQLite, so position i of numbers gets id first + i.
        first = max.columnInt(0) + 1;
    }
    // Each statement carries at most 400 rows, whose parameters reach ?803 (3 shared plus 2 per
    // row).
    constexpr int kRowsPerInsert = 400;
    const auto makeInsert = [this](int rows) {
        QString sql = QStringLiteral("insert into SmsRecordDetails (ID,RecordId,SendTime,Success,SmsCount,MobileNumber,"
                                     "SmsNote,State) values");
        // Row r uses ?(4+2r) for its id and ?(5+2r) for its number: row 0 uses ?4 and ?5, row 1
        // uses ?6 and ?7, and ?1..?3 are shared by all rows.
        for (int r = 0; r < rows; ++r)
            sql += QStringLiteral("%1(?%2,?1,NULL,0,?2,?%3,'',?3)")
                       .arg(r ? QStringLiteral(",") : QString())
                       .arg(4 + 2 * r)
                       .arg(5 + 2 * r);
        return std::make_unique<Statement>(m_db, sql);
    };
    QString entry; // an entry kept as text
    const int count = int(numbers.size());
    const bool written = InsertInChunks(count, kRowsPerInsert, makeInsert, [&](Statement &insert, int at, int rows) {
        insert.bind(1, id);
        insert.bind(2, unitsEach);
        insert.bind(3, int(TRecipientState::InBatch));
        for (int r = 0; r < rows; ++r) {
            insert.bind(4 + 2 * r, first + at + r);
            // A number's text is written straight from its key (the binding copies it).
            char digits[19];
            // A non-negative result is the byte length written into digits; otherwise the number
            // is in entry as text.
            const int n = numbers.Utf8At(at + r, digits, entry);
            if (n >= 0)
                insert.bindUtf8(5 + 2 * r, digits, n);
            else
                insert.bind(5 + 2 * r, entry);
        }
    });
    // The detail range is written only after every chunk succeeded, as first..first+count-1, or
    // 0..-1 when the list is empty.
    if (!written || !WriteDetailRange(id, count > 0 ? first : 0, count > 0 ? first + count - 1 : -1) || !tx.commit())
        return Fail();
    recordId = id;
    firstDetailId = count > 0 ? first : 0;
    return true;
}

// Prepares both statements and then runs the batch insert before the count update; it runs inside
// the caller's transaction.
bool TSendJournal::WriteSubmitting(qint64 recordId, const TBatch &batch, const QString &time)
{
    Statement row(m_db, QStringLiteral("insert into SmsSendBatches (RecordId,FirstId,LastId,Units,State,SendTime) "
                                       "values(?,?,?,?,?,?)"));
    row.bind(1, recordId);
    row.bind(2, batch.FirstId);
    row.bind(3, batch.LastId);
    row.bind(4, batch.Units);
    row.bind(5, int(TRecipientState::Unknown));
    row.bind(6, time);
    // The batch's units count as unknown from the moment it is journaled, until WriteAnswered
    // moves them.
    Statement rec(m_db, QStringLiteral("update SmsRecords set UnknownCount=coalesce(UnknownCount,0)+? where ID=?"));
    rec.bind(1, batch.Units);
    rec.bind(2, recordId);
    return row.exec() && rec.exec();
}

bool TSendJournal::WriteAnswered(qint64 recordId, const TBatch &batch, bool accepted)
{
    // A batch is matched by its record and exact id range.
    Statement row(m_db, QStringLiteral("update SmsSendBatches set State=? where RecordId=? and LastId=? and FirstId=?"));
    row.bind(1, int(accepted ? TRecipientState::Accepted : TRecipientState::Refused));
    row.bind(2, recordId);
    row.bind(3, batch.LastId);
    row.bind(4, batch.FirstId);
    // Accepted units move from UnknownCount to SendCount; refused ones move from UnknownCount to
    // FailedCount.
    Statement rec(m_db, accepted ? QStringLiteral("update SmsRecords set SendCount=SendCount+?,"
                                                  "UnknownCount=UnknownCount-? where ID=?")
                                 : QStringLiteral("update SmsRecords set FailedCount=coalesce(FailedCount,0)+?,"
                                                  "UnknownCount=UnknownCount-? where ID=?"));
    rec.bind(1, batch.Units);
    rec.bind(2, batch.Units);
    rec.bind(3, recordId);
    if (!row.exec())
        return false;
    // Anything other than exactly one changed batch row is made a database error, so Fail reports
    // it and the counts stay untouched.
    if (m_db.changes() != 1) {
        m_db.setError(1, QStringLiteral("no submitted batch %1..%2").arg(batch.FirstId).arg(batch.LastId));
        return false;
    }
    return rec.exec();
}

// Wraps WriteSubmitting in its own transaction; firstId, lastId and units fill a TBatch.
bool TSendJournal::Submitting(qint64 recordId, qint64 firstId, qint64 lastId, int units, const QString &time)
{
    Transaction tx(m_db);
    if (!tx.active() || !WriteSubmitting(recordId, {firstId, lastId, units}, time) || !tx.commit())
        return Fail();
    return true;
}

// Wraps WriteAnswered in its own transaction.
bool TSendJournal::Answered(qint64 recordId, qint64 firstId, qint64 lastId, int units, bool accepted)
{
    Transaction tx(m_db);
    if (!tx.active() || !WriteAnswered(recordId, {firstId, lastId, units}, accepted) || !tx.commit())
        return Fail();
    return true;
}

bool TSendJournal::AcceptedThenSubmitting(qint64 recordId, const TBatch &answered, const TBatch &next,
                                          const QString &time)
{
    Transaction tx(m_db);
    // Both steps must succeed before the commit, so the answer and the next submission are stored
    // together or not at all.
    if (!tx.active() || !WriteAnswered(recordId, answered, true) || !WriteSubmitting(recordId, next, time) ||
        !tx.commit())
        return Fail();
    return true;
}

// Returns true on success; otherwise Fail records the error and returns false.
bool TSendJournal::End(qint64 recordId, TSendState state)
{
    Statement q(m_db, QStringLiteral("update SmsRecords set SendState=? where ID=?"));
    q.bind(1, int(state));
    q.bind(2, recordId);
    return q.exec() || Fail();
}

// Static, working on any database; a failed update reports 0 changed rows.
int TSendJournal::MarkInterrupted(Database &db)
{
    Statement q(db, QStringLiteral("update SmsRecords set SendState=? where SendState=?"));
    q.bind(1, int(TSendState::Interrupted));
    q.bind(2, int(TSendState::Sending));
    return q.exec() ? db.changes() : 0;
}

// The record must also belong to userId; false when no such row is found.
bool TSendJournal::ReadCounts(Database &db, qint64 recordId, int userId, TSendCounts &counts)
{
    Statement q(db, QStringLiteral("select ") + kCountColumns + QStringLiteral(" from SmsRecords where ID=? and UserId=?"));
    q.bind(1, recordId);
    q.bind(2, userId);
    if (!q.step())
        return false;
    counts = ReadRow(q);
    return true;
}

QList<TSendCounts> TSendJournal::ListSends(Database &db, int userId, const QString &from, const QString &to)
{
    // Each date is bound twice: an empty value makes its comparison true and leaves that end open;
    // otherwise SendTime's date is compared as text. Rows come in SendTime order, with ID breaking
    // ties.
    Statement q(db, QStringLiteral("select ") + kCountColumns +
                        QStringLiteral(" from SmsRecords where UserId=? and (?='' or strftime('%Y-%m-%d',SendTime)>=?) "
                                       "and (?='' or strftime('%Y-%m-%d',SendTime)<=?) order by SendTime,ID"));
    q.bind(1, userId);
    q.bind(2, from);
    q.bind(3, from);
    q.bind(4, to);
    q.bind(5, to);
    QList<TSendCounts> list;
    while (q.step())
        list.append(ReadRow(q));
    return list;
}

bool TSendJournal::ResendTexts(Database &db, qint64 recordId, bool unsent, bool unknown,
                               QList<QPair<QString, QString>> &recipients)
{
    // The list is cleared first, so asking for neither kind returns true with no entries.
    recipients.clear();
    QStringList parts;
    if (unsent)
        parts << QStringLiteral("State=0 or State=3");
    if (unknown)
        parts << QStringLiteral("State=1");
    if (parts.isEmpty())
        return true;
    TRecordRows rows;
    // The row condition is built for the view's RowState column, which the query reads through
    // SmsRecipientStates.
    if (!RecordRowsOf(db, recordId, QString(), QStringLiteral("RowState"), rows))
        return false;
    Statement q(db, QStringLiteral("select MobileNumber,SmsNote from SmsRecipientStates where ") + rows.condition +
                        QStringLiteral(" and (") + parts.join(QStringLiteral(" or ")) + QStringLiteral(") order by ID"));
    if (!BindValues(q, rows.values))
        return false;
    // One entry per matching detail row, with no merging of repeated numbers; q.ok() tells whether
    // the loop ended normally or on an error.
    while (q.step())
        recipients.append({q.columnText(0), q.columnText(1)});
    return q.ok();
}

// An empty list is returned both when nothing was asked for and when the rows cannot be found.
QStringList TSendJournal::ResendNumbers(Database &db, qint64 recordId, bool unsent, bool unknown)
{
    QStringList parts;
    if (unsent)
        parts << QStringLiteral("State=0 or State=3");
    if (unknown)
        parts << QStringLiteral("State=1");
    QStringList numbers;
    if (parts.isEmpty())
        return numbers;
    TRecordRows rows;
    if (!RecordRowsOf(db, recordId, QString(), QStringLiteral("RowState"), rows))
        return numbers;
    Statement q(db, QStringLiteral("select MobileNumber from SmsRecipientStates where ") + rows.condition +
                        QStringLiteral(" and (") + parts.join(QStringLiteral(" or ")) + QStringLiteral(") order by ID"));
    BindValues(q, rows.values);
    QSet<QString> seen;
    // A number seen earlier is skipped, so each number appears once at its first position.
    while (q.step()) {
        const QString number = q.columnText(0);
        if (!seen.contains(number)) {
            seen.insert(number);
            numbers.append(number);
        }
    }
    return numbers;
}
