#include "core/reminders/AutoRemindSender.h"

#include "core/app/Clock.h"
#include "core/db/DataModule.h"
#include "core/gateway/SmsInterface.h"
#include "core/reminders/PromptStore.h"
#include "core/sending/SendRecordStore.h"
#include "core/sending/VarRecipients.h"

#include <QTimer>

namespace {

const QString kVarTable = QStringLiteral("tmpCustomerInfo");

} // namespace

TAutoRemindSender::TAutoRemindSender(TDataModule1 &dm, TSmsInterface &sms, QObject *parent)
    : QObject(parent), m_dm(dm), m_sms(sms), m_session(dm, sms)
{
    connect(&m_session, &TSendSession::Finished, this, &TAutoRemindSender::SessionFinished);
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
    if (TSendSession::AnySendRunning()) {
        End(id, false);
        return;
    }
    TSendRequest request;
    if (!Prepare(id, request)) {
        End(id, false);
        return;
    }
    m_current = id;
    if (m_session.Start(request)) {
        m_current = 0;
        End(id, false);
    }
}

bool TAutoRemindSender::Prepare(qint64 id, TSendRequest &request)
{
    TPromptStore store(m_dm);
    TCustomPrompt prompt;
    if (!store.LoadPrompt(id, prompt))
        return false;
    // The row may have been read or submitted since it was queued.
    if (!IsDue(prompt))
        return false;
    request.Text = prompt.SmsNote.trimmed();
    if (request.Text.isEmpty())
        return false;
    if (prompt.InsertAppellation) {
        const QStringList fields = TVarRecipients::CustomerFields();
        if (!TSendRecordStore(m_dm).CreateSmsVarTempTable(kVarTable, fields) ||
            !store.FillTodayCustomers(prompt.FieldName))
            return false;
        request.IsVar = true;
        request.VarTable = kVarTable;
        request.Variables = fields;
    } else {
        QStringList numbers;
        if (!store.TodayNumbers(prompt.FieldName, numbers))
            return false;
        request.Numbers = numbers;
    }
    request.ProductIndex = prompt.ProductIndex;
    request.TimerTime = TPromptStore::SendMoment(prompt.SendSmsTime, TClock::Today());
    request.Silent = true;
    return true;
}

void TAutoRemindSender::SessionFinished(const TSendResult &result)
{
    if (m_current == 0)
        return;
    const qint64 id = m_current;
    m_current = 0;
    // Handed to the gateway, also when a later batch failed or its answer never came: the
    // accepted batches will be delivered, and submitting the whole message again would send
    // them twice. Only a send that reached the gateway with nothing counts as not done.
    const bool handedOver = result.RecordId != 0 && (result.Sent > 0 || result.Unknown > 0 ||
                                                     result.Result == TSendResult::End::GatewayFailed ||
                                                     result.Result == TSendResult::End::Completed);
    if (handedOver)
        TPromptStore(m_dm).MarkRead(id);
    End(id, handedOver);
}

void TAutoRemindSender::End(qint64 id, bool ok)
{
    emit Done(id, ok);
    if (!m_queue.isEmpty())
        QTimer::singleShot(0, this, &TAutoRemindSender::StartNext);
}
