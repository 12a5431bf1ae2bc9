#pragma once

#include "sending/SmsCost.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>

class TDataModule1;
class TSmsInterface;

/// A prepared send: its record saved, its recipients in tmpSmsRecordDetails and split into
/// batches (see TDataModule1::CalNormalSmsCostCount / CalVarSmsCostCount).
struct TSendJob
{
    qint64 RecordId = 0;
    int Units = 0;     ///< billing units of the whole send
    int ToCount = 0;   ///< number of recipients
    int BatchSize = 0; ///< recipients per batch
    QList<TSmsBatch> Batches;
    QString Msg;      ///< text sent (for a variable send, already with "{$var}" marks)
    QString SendTime; ///< "yyyyMMddHHmmss" for a timed send, else empty
    bool IsVar = false;
    /// The silent form (automatic reminders): the caller shows no boxes for it.
    bool Silent = false;
    /// Read before every batch, on the caller's thread: the page's product at that moment.
    std::function<int()> ProductIndex;
};

struct TSendResult
{
    int Units = 0; ///< submitted
    int Sent = 0;  ///< accepted by the gateway
    int Batches = 0;
    int AcceptedBatches = 0;
    QString Error; ///< the gateway's text for the batch that failed; empty when all went through
    bool DetailsSaved = true;
    bool Silent = false;
    qint64 RecordId = 0;
};

/// Runs a prepared send's batches one at a time on one worker thread. The caller's thread is
/// never blocked: progress and the result arrive as signals on the thread that owns this
/// object, which also does every database write (the connection belongs to that thread).
///
/// After each accepted batch the record's SendCount and that batch's detail rows (Success 1)
/// are committed at once, so a crash between batches still leaves a record of what the
/// gateway took. At the end the remaining rows are written with Success 0.
///
/// Only one send runs in the process at a time; Start() refuses a second one.
class TSendBatches final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSendBatches)

public:
    TSendBatches(TDataModule1 &dm, TSmsInterface &gateway, QObject *parent = nullptr);
    /// Waits for a batch still in flight (bounded by the gateway client's time-out).
    ~TSendBatches() override;

    /// Starts the job. False (and nothing happens) when a send is already running anywhere in
    /// the process; BusyText() is then the text to show.
    bool Start(TSendJob job);
    bool IsRunning() const { return m_running; }

    static bool AnySendRunning();
    static QString BusyText();

signals:
    /// Before batch `index` (from 0) of `count` is submitted; `sent` units accepted so far.
    void Progress(int index, int count, int sent);
    void Finished(const TSendResult &result);

private:
    void SubmitBatch();
    void BatchDone(const QString &error);
    void Finish();

    TDataModule1 &m_dm;
    TSmsInterface &m_gateway;
    QThread m_thread;
    QObject *m_worker = nullptr; // lives in m_thread
    TSendJob m_job;
    TSendResult m_result;
    int m_index = 0;
    int m_savedThrough = 0;    ///< last recipient position already in SmsRecordDetails
    int m_acceptedThrough = 0; ///< last recipient position the gateway accepted
    QString m_lastBatchTime;    ///< start time of the last batch tried
    bool m_running = false;
};

Q_DECLARE_METATYPE(TSendResult)
