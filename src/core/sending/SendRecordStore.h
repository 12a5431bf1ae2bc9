#pragma once

#include "core/sending/SmsCost.h"

#include <QList>
#include <QString>
#include <QStringList>

class Database;
class TDataModule1;
class TMobileNoSet;

/// Send records, their per-recipient detail rows and the billing units of a send, kept in the
/// data module's database for the signed-in account (`UserId` of the module at each call).
///
/// The unit sizes and batch sizes are the parameters the data module read at start, so a
/// change to them takes effect at the next start. The store is cheap to make: make one where
/// it is needed.
class TSendRecordStore final
{
public:
    explicit TSendRecordStore(TDataModule1 &dm);

    int SmsOneWordCount() const { return m_smsOneWordCount; }
    int SmsMultiWordCount() const { return m_smsMultiWordCount; }
    int SmsSendNumberCountNormal() const { return m_smsSendNumberCountNormal; }
    int SmsSendNumberCountVar() const { return m_smsSendNumberCountVar; }

    /// Billing units of one message with the start-time unit sizes; `len` gets its UTF-16 length.
    int CalSmsCostCount(const QString &note, int &len) const;
    /// Units of one text to every number; writes one tmpSmsRecordDetails row per recipient
    /// (ID = position from 1) and splits the numbers into batches of SmsSendNumberCountNormal.
    /// `db`: another connection to the same file to hold the rows (a send counts a large list
    /// on its worker thread that way); none: the main connection.
    int CalNormalSmsCostCount(const QString &SmsNote, const QStringList &lstsetnumbers, QList<TSmsBatch> &lstnumbers,
                              int &tocount, Database *db = nullptr);
    /// Units of a variable message over the rows of `TableName` ("tmpCustomerInfo" or
    /// "tmpCustomerExcel"; columns field1 = number, field2... = the values of `ListFields`
    /// from the second on). Writes the detail rows with each filled text and splits the
    /// entries into batches of SmsSendNumberCountVar. "," and ";" in values become "，" and
    /// "；"; `changedValues` receives how many values were changed so.
    int CalVarSmsCostCount(const QString &SmsNote, const QString &TableName, const QStringList &ListFields,
                           QList<TSmsBatch> &lstparams, int &tocount, int *changedValues = nullptr);
    /// The text of one recipient: the placeholders of `ListFields` filled from `rowValues`.
    static QString MakeVarSmsNote(const QString &SmsNote, const QStringList &ListFields, const QStringList &rowValues);
    /// Creates or empties tmpSmsRecordDetails of connection `db` (none: the main connection).
    void CreateTmpSmsRecordDetails(Database *db = nullptr);
    /// Creates (or empties and widens) a variable send's value table: one ntext column
    /// field1... per entry. Only "tmpCustomerInfo" and "tmpCustomerExcel" are accepted.
    bool CreateSmsVarTempTable(const QString &tblname, const QStringList &lstfields);
    /// Stores a send's record; its id, or 0 when it could not be stored.
    qint64 SaveSmsRecord(const QString &SendType, const QString &SmsNote, int TotalCount, const QString &InvestReplys,
                         const QString &TimerTime);
    /// Stamps the detail rows startid..endid with `time` ("yyyy-MM-dd HH:mm:ss"; empty: now).
    void SetSmsRecordDetailSendTime(int startid, int endid, const QString &time = QString());
    /// At the end of a send, in one transaction: the record's SendCount and the detail rows
    /// from position `firstUnsaved` on; Success 1 up to position `lastAccepted`, else 0.
    /// `sendtime`, when given, replaces the rows' SendTime (the start of the last batch tried).
    bool SaveSmsRecordDetails(qint64 recordid, int sendcount, int firstUnsaved = 1, int lastAccepted = 0,
                              const QString &sendtime = QString());
    /// Units the gateway accepted today for the signed-in account.
    int GetTodaySendSmsCount();
    /// Appends the numbers of the customers of one group that are not yet in `taken`.
    void GetCustomerMobileNumbers(qint64 typeId, QStringList &list, TMobileNoSet &taken);
    /// A stored send of the signed-in account: its type and text, and with `numbers` its
    /// recipients, each once, in order. False when there is no such record.
    bool ReadSmsRecord(qint64 id, QString &sendType, QString &smsNote, QStringList *numbers);

private:
    /// The record's SendCount and the detail rows at positions first..last in one transaction;
    /// Success 1 up to `lastAccepted`; SendTime `sendtime`, or the row's own when empty.
    bool WriteDetailRows(qint64 recordid, int sendcount, int first, int last, int lastAccepted,
                         const QString &sendtime);

    TDataModule1 &m_dm;
    Database &m_db;
    int m_smsOneWordCount;
    int m_smsMultiWordCount;
    int m_smsSendNumberCountNormal;
    int m_smsSendNumberCountVar;
};
