#include "reminders/AutoRemindSender.h"

#include "app/Clock.h"
#include "app/DateText.h"
#include "db/DataModule.h"
#include "gateway/SmsInterface.h"
#include "reminders/PromptStore.h"
#include "sending/VarRecipients.h"

#include <QTimer>

namespace {

const QString kVarTable = QStringLiteral("tmpCustomerInfo");

} // namespace

TAutoRemindSender::TAutoRemindSender(TDataModule1 &dm, TSmsInterface &sms, QObject *parent)
    : QObject(parent), m_dm(dm), m_sms(sms), m_batches(dm, sms)
{
    connect(&m_batches, &TSendBatches::Finished, this, &TAutoRemindSender::BatchesFinished);
}

TAutoRemindSender::~TAutoRemindSender() = default;

bool TAutoRemindSender::IsDue(const TCustomPrompt &prompt)
{
    const QDateTime now = TClock::Now();
    if (!prompt.IsUnread(now.date()))
        return false;
    return TPromptStore::CanSubmitAt(TPromptStore::SendMoment(prompt.SendSmsTime, now.date()), now);
}

bool TAutoRemindSender::Check(const TCustomPrompt &prompt)
{
    if (!IsDue(prompt) || prompt.Id == m_current || m_queue.contains(prompt.Id))
        return false;
    m_queue.append(prompt.Id);
    // Started from the event loop, so a page that is loading its rows finishes first.
    if (m_current == 0 && m_queue.size() == 1)
        QTimer::singleShot(0, this, &TAutoRemindSender::StartNext);
    return true;
}

void TAutoRemindSender::StartNext()
{
    if (m_current != 0 || m_queue.isEmpty())
        return;
    const qint64 id = m_queue.takeFirst();
    // The detail table is shared with the sending page: never count while a send runs.
    if (TSendBatches::AnySendRunning()) {
        End(id, false);
        return;
    }
    TSendJob job;
    if (!Prepare(id, job)) {
        End(id, false);
        return;
    }
    m_current = id;
    if (!m_batches.Start(std::move(job))) {
        m_current = 0;
        End(id, false);
    }
}

bool TAutoRemindSender::Prepare(qint64 id, TSendJob &job)
{
    TPromptStore store(m_dm);
    TCustomPrompt prompt;
    if (!store.LoadPrompt(id, prompt))
        return false;
    // The row may have been read or submitted since it was queued.
    if (!IsDue(prompt))
        return false;
    const QDateTime moment = TPromptStore::SendMoment(prompt.SendSmsTime, TClock::Today());
    const QString text = prompt.SmsNote.trimmed();
    if (text.isEmpty())
        return false;

    QString sendType;
    if (prompt.InsertAppellation) {
        const QStringList fields = TVarRecipients::CustomerFields();
        if (!m_dm.CreateSmsVarTempTable(kVarTable, fields) || !store.FillTodayCustomers(prompt.FieldName))
            return false;
        job.Units = m_dm.CalVarSmsCostCount(text, kVarTable, fields, job.Batches, job.ToCount);
        job.BatchSize = m_dm.SmsSendNumberCountVar();
        job.Msg = TDataModule1::MakeVarSmsSendNote(text, fields);
        job.IsVar = true;
        sendType = QStringLiteral("2");
    } else {
        QStringList numbers;
        if (!store.TodayNumbers(prompt.FieldName, numbers))
            return false;
        job.Units = m_dm.CalNormalSmsCostCount(text, numbers, job.Batches, job.ToCount);
        job.BatchSize = m_dm.SmsSendNumberCountNormal();
        job.Msg = text;
        sendType = QStringLiteral("1");
    }
    if (job.ToCount <= 0 || job.Batches.isEmpty())
        return false;
    const int product = prompt.ProductIndex;
    if (product < 0 || m_sms.GetSmsRemainCount(product) < job.Units)
        return false;
    job.RecordId = m_dm.SaveSmsRecord(sendType, text, job.Units, QString(), DateTimeToText(moment));
    if (job.RecordId == 0)
        return false;
    job.SendTime = moment.toString(u"yyyyMMddHHmmss");
    job.Silent = true;
    job.ProductIndex = [product] { return product; };
    return true;
}

void TAutoRemindSender::BatchesFinished(const TSendResult &result)
{
    if (m_current == 0 || result.RecordId == 0)
        return;
    const qint64 id = m_current;
    m_current = 0;
    // Handed to the gateway, also when a later batch failed: the accepted batches will be
    // delivered, and submitting the whole message again would send them twice.
    TPromptStore(m_dm).MarkRead(id);
    End(id, true);
}

void TAutoRemindSender::End(qint64 id, bool ok)
{
    emit Done(id, ok);
    if (!m_queue.isEmpty())
        QTimer::singleShot(0, this, &TAutoRemindSender::StartNext);
}
