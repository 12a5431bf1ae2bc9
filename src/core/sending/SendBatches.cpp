/*
 * Drives a send one batch at a time. Start claims the process-wide g_sendRunning flag and queues
 * SubmitBatch, which reads the job on the owning thread and posts the gateway call to m_worker on
 * m_thread. The worker posts the gateway's error text back. BatchDone then records the accepted
 * units and positions, saves the accepted rows and calls SubmitBatch again, so only one batch is
 * in flight at a time. Finish runs after the last batch or the first error; it writes the
 * remaining detail rows, releases the flag and emits Finished.
 */
#include "SendBatches.h"

#include "app/Clock.h"
#include "app/DateText.h"
#include "db/DataModule.h"
#include "gateway/SmsInterface.h"

#include <atomic>

namespace {
std::atomic<bool> g_sendRunning{false};
}

TSendBatches::TSendBatches(TDataModule1 &dm, TSmsInterface &gateway, QObject *parent)
    : QObject(parent)
    , m_dm(dm)
    , m_gateway(gateway)
{
    qRegisterMetaType<TSendResult>();
    m_thread.setObjectName(QStringLiteral("TSendSmsThread"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    // The worker is deleted on its own thread once that thread's event loop stops.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

TSendBatches::~TSendBatches()
{
    m_thread.quit();
    m_thread.wait();
    // Releases the global flag only when this instance holds it, so a send run by another instance
    // is not cleared.
    if (m_running)
        g_sendRunning = false;
}

bool TSendBatches::AnySendRunning()
{
    return g_sendRunning;
}

QString TSendBatches::BusyText()
{
    return QStringLiteral("正在发送短信，请等当前发送完成后再试！");
}

bool TSendBatches::Start(TSendJob job)
{
    bool expected = false;
    // The atomic exchange lets only one caller in the process win the flag; every other caller
    // sees true and is refused.
    if (!g_sendRunning.compare_exchange_strong(expected, true))
        return false;
    m_running = true;
    m_job = std::move(job);
    m_result = TSendResult();
    m_result.Units = m_job.Units;
    m_result.Batches = int(m_job.Batches.size());
    m_result.Silent = m_job.Silent;
    m_result.RecordId = m_job.RecordId;
    m_index = 0;
    m_savedThrough = 0;
    m_acceptedThrough = 0;
    m_lastBatchTime.clear();
    // Even an empty job finishes through the event loop, so the caller always gets its
    // result after Start() returned.
    QMetaObject::invokeMethod(this, [this] { SubmitBatch(); }, Qt::QueuedConnection);
    return true;
}

void TSendBatches::SubmitBatch()
{
    if (m_index >= m_job.Batches.size()) {
        Finish();
        return;
    }
    // Every recipient's detail row carries the start time of its own batch; recipients that
    // are never submitted get the time of the last batch tried. The time goes straight into
    // the stored rows, so the temporary rows are never rewritten batch by batch.
    m_lastBatchTime = DateTimeToText(TClock::Now());
    emit Progress(m_index, int(m_job.Batches.size()), m_result.Sent);

    const int product = m_job.ProductIndex ? m_job.ProductIndex() : 0;
    const QString text = m_job.Batches.at(m_index).Text;
    const QString msg = m_job.Msg;
    const QString sendTime = m_job.SendTime;
    const bool isVar = m_job.IsVar;
    TSmsInterface *gateway = &m_gateway;
    // Copied values and the QPointer keep the worker thread away from this object's members, and a
    // reply that arrives after this object is gone is dropped.
    QPointer<TSendBatches> self(this);
    QMetaObject::invokeMethod(
        m_worker,
        [=] {
            const QString error = isVar ? gateway->SendSmsVar(product, text, msg, sendTime, false)
                                        : gateway->SendSmsNormal(product, text, msg, sendTime, false);
            QMetaObject::invokeMethod(
                self.data(),
                [self, error] {
                    if (self)
                        self->BatchDone(error);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TSendBatches::BatchDone(const QString &error)
{
    const QString text = error.trimmed();
    if (!text.isEmpty()) {
        m_result.Error = text;
        Finish();
        return;
    }
    const TSmsBatch &batch = m_job.Batches.at(m_index);
    const bool last = m_index + 1 == m_job.Batches.size();
    // When the last batch is accepted, Sent becomes the job's whole Units, whatever the earlier
    // batches' units added up to.
    m_result.Sent = last ? m_job.Units : m_result.Sent + batch.Units;
    ++m_result.AcceptedBatches;
    // Positions are inclusive: a batch with FirstPos 501 and Count 500 ends at 1000.
    m_acceptedThrough = batch.FirstPos + batch.Count - 1;
    if (m_dm.SaveAcceptedBatch(m_job.RecordId, m_result.Sent, m_savedThrough + 1, m_acceptedThrough, m_lastBatchTime))
        m_savedThrough = m_acceptedThrough;
    ++m_index;
    SubmitBatch();
}

void TSendBatches::Finish()
{
    m_result.DetailsSaved = m_dm.SaveSmsRecordDetails(m_job.RecordId, m_result.Sent, m_savedThrough + 1,
                                                      m_acceptedThrough, m_lastBatchTime);
    m_running = false;
    g_sendRunning = false;
    emit Progress(int(m_job.Batches.size()), int(m_job.Batches.size()), m_result.Sent);
    emit Finished(m_result);
}
