#pragma once

#include "core/sending/SmsCost.h"
#include "core/util/MobileNoSet.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class Database;
class Statement;
class Transaction;

/// One row of a variable send's value table: its row id there and its values in column order
/// (field1, the number, first).
struct TVarRow
{
    qint64 RowId = 0;
    QStringList Values;
};

/// The counting of a variable send, fed a few rows at a time so that it can run on the send's
/// worker while the value table is read elsewhere: each recipient's text filled from its values
/// as the gateway will fill it (with "," and ";" of the values in their full-width forms), its
/// billing units, the gateway's batches of entries, and one detail row per recipient in
/// tmpSmsRecordDetails of the connection it writes to, from which the journal stores them with
/// the record. Recipients whose number is on the leave-out list are skipped and remembered.
///
/// Begin() opens a transaction on the connection that lasts until Finish(); everything is
/// rolled back when the counter goes without Finish().
class TVarSendCount final
{
public:
    /// `note` is the text with its placeholders, `fields` the variables in column order;
    /// `batchSize` recipients go into one batch; `oneWord` and `multiWord` are the unit sizes.
    TVarSendCount(Database &db, const QString &note, const QStringList &fields, int batchSize, int oneWord,
                  int multiWord);
    ~TVarSendCount();
    TVarSendCount(const TVarSendCount &) = delete;
    TVarSendCount &operator=(const TVarSendCount &) = delete;

    /// Numbers to leave out (the unsubscribe list); set before the first Add.
    void SetLeaveOut(TMobileNoSet numbers) { m_leaveOut = std::move(numbers); }

    /// Creates or empties tmpSmsRecordDetails and begins the transaction.
    bool Begin();
    /// The next rows, in table order. False once a write failed (see Error()).
    bool Add(const QList<TVarRow> &rows);
    /// Closes the last batch and commits the rows.
    bool Finish();

    QString Error() const { return m_error; }
    /// Recipients counted (left-out ones not included).
    int Rows() const { return m_rows; }
    int Units() const { return m_units; }
    /// The largest units of one recipient's text.
    int MaxUnits() const { return m_maxUnits; }
    /// Values that reached a text and had a separator replaced.
    int Changed() const { return m_changed; }
    /// The batches in order; each carries the units of its own recipients.
    const QList<TSmsBatch> &Batches() const { return m_batches; }
    QList<TSmsBatch> TakeBatches() { return std::exchange(m_batches, {}); }
    /// The row ids of the rows left out, and how many different numbers they had.
    const QList<qint64> &LeftOutRows() const { return m_leftOutRows; }
    int LeftOutNumbers() const { return int(m_leftOutNumbers.size()); }

private:
    bool Fail(const QString &error);

    Database &m_db;
    QString m_note;
    int m_columns = 1;
    int m_batchSize = 1;
    int m_oneWord = 70;
    int m_multiWord = 67;
    TPlaceholderIndex m_placeholders;
    TMobileNoSet m_leaveOut;
    TMobileNoSet m_leftOutNumbers;
    QList<qint64> m_leftOutRows;
    std::unique_ptr<Transaction> m_tx;
    std::unique_ptr<Statement> m_insert;
    QString m_now;
    TSmsBatch m_batch;
    QList<TSmsBatch> m_batches;
    QString m_error;
    int m_rows = 0;
    int m_units = 0;
    int m_maxUnits = 0;
    int m_changed = 0;
};
