#include "SendRun.h"

#include "app/MessageService.h"

#include "db/DataModule.h"
#include "gateway/SmsInterface.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace {

namespace Text {
const auto Sending = u"正在发送，请稍候...";
const auto SendingBatch = u"正在发送，请稍候...\n第%1/%2批";
const auto BalanceFailed = u"无法获取短信余量>>";
const auto BalanceLow = u"短信余量不足！";
const auto RecordFailed = u"保存短信记录失败！";
const auto SendFailed = u"发送短信失败>>";
const auto DetailsFailed = u"保存短信详细记录失败！";
const auto Summary = u"发送完成！\r\n共提交%1条，成功%2条，失败%3条。";
} // namespace Text

QString S(const char16_t *text)
{
    return QString::fromUtf16(text);
}

} // namespace

TSendRun::TSendRun(TDataModule1 &dm, TSmsInterface &sms, TSendOptions &options, QList<QWidget *> inputs,
                   const std::function<void(const QString &text)> &showProgress,
                   const std::function<void()> &refreshStatusBar, QObject *parent)
    : QObject(parent), m_dm(dm), m_sms(sms), m_options(options), m_inputs(std::move(inputs)),
      m_showProgress(showProgress), m_refreshStatusBar(refreshStatusBar), m_batches(dm, sms)
{
    connect(&m_batches, &TSendBatches::Progress, this, &TSendRun::BatchProgress);
    connect(&m_batches, &TSendBatches::Finished, this, &TSendRun::BatchesFinished);
    connect(&m_gatewayCall, &QFutureWatcher<QString>::finished, this, [this] {
        const auto done = std::exchange(m_gatewayDone, {});
        if (done)
            done(m_gatewayCall.result());
    });
}

TSendRun::~TSendRun()
{
    // The balance query reads the gateway client: let it end first.
    m_gatewayCall.waitForFinished();
}

void TSendRun::Start(TSendPlan plan)
{
    m_plan = std::move(plan);
    SetPhase(TPhase::CheckingBalance);
    Progress(S(Text::Sending));
    TSmsInterface *sms = &m_sms;
    RunGateway([sms] { return sms->QueryBalance(); }, [this](const QString &error) { BalanceChecked(error); });
}

void TSendRun::BalanceChecked(const QString &error)
{
    if (!error.isEmpty()) {
        EndSend();
        MsgWarn(S(Text::BalanceFailed) + error);
        return;
    }
    m_options.UpdateRemain();
    // Another page may have started a send while the gateway answered; the detail table is
    // shared, so this one must not even be counted then.
    if (TSendBatches::AnySendRunning()) {
        EndSend();
        MsgWarn(TSendBatches::BusyText());
        return;
    }
    StartBatches();
}

void TSendRun::StartBatches()
{
    TSendJob job;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int changed = m_plan.Count(job);
    QApplication::restoreOverrideCursor();
    m_plan.Count = nullptr; // lets go of the recipients it holds

    QComboBox *box = m_options.Product();
    if (m_sms.GetSmsRemainCount(box->currentIndex()) < job.Units) {
        EndSend();
        MsgWarn(S(Text::BalanceLow));
        m_options.Note()->setFocus();
        return;
    }
    if (m_plan.Counted)
        m_plan.Counted(changed);
    const TSendSettings &settings = m_plan.Settings;
    job.RecordId = m_dm.SaveSmsRecord(settings.Survey ? QStringLiteral("3") : m_plan.SendType, settings.Text, job.Units,
                                      settings.Keywords, settings.TimerTime);
    if (job.RecordId == 0) {
        EndSend();
        MsgErr(S(Text::RecordFailed));
        return;
    }
    job.BatchSize = m_plan.BatchSize();
    job.Msg = m_plan.Msg;
    job.SendTime = settings.SendTime;
    job.IsVar = m_plan.IsVar;
    // The product box is disabled while the send runs, so every batch uses the checked product.
    job.ProductIndex = [box] { return box->currentIndex(); };
    SetPhase(TPhase::Sending);
    if (!m_batches.Start(std::move(job))) {
        EndSend();
        MsgWarn(TSendBatches::BusyText());
    }
}

void TSendRun::BatchProgress(int index, int count, int /*sent*/)
{
    if (index < count)
        Progress(S(Text::SendingBatch).arg(index + 1).arg(count));
}

void TSendRun::BatchesFinished(const TSendResult &result)
{
    SetPhase(TPhase::Closing);
    Progress(QString());
    if (!result.Error.isEmpty())
        MsgErr(S(Text::SendFailed) + result.Error);
    if (!result.DetailsSaved)
        MsgErr(S(Text::DetailsFailed));
    // The balance is refreshed for the status bar; its result is not shown.
    TSmsInterface *sms = &m_sms;
    RunGateway([sms] { return sms->QueryBalance(); }, [this, result](const QString &) { Summarise(result); });
}

std::function<void(const QString &summary)> &TSendRun::FinishedObserver()
{
    static std::function<void(const QString &summary)> observer;
    return observer;
}

void TSendRun::SetFinishedObserver(std::function<void(const QString &summary)> observer)
{
    FinishedObserver() = std::move(observer);
}

void TSendRun::Summarise(const TSendResult &result)
{
    if (m_refreshStatusBar)
        m_refreshStatusBar();
    m_options.UpdateRemain();
    const QString summary = S(Text::Summary).arg(result.Units).arg(result.Sent).arg(result.Units - result.Sent);
    if (FinishedObserver())
        FinishedObserver()(summary);
    MsgInfo(summary);
    const auto sent = std::move(m_plan.Sent);
    m_plan = TSendPlan();
    SetPhase(TPhase::Idle);
    if (sent)
        sent();
    if (Ended)
        Ended(result);
}

void TSendRun::EndSend()
{
    m_plan = TSendPlan();
    Progress(QString());
    SetPhase(TPhase::Idle);
}

void TSendRun::SetPhase(TPhase phase)
{
    m_phase = phase;
    const bool idle = phase == TPhase::Idle;
    for (QWidget *w : std::as_const(m_inputs))
        w->setEnabled(idle);
}

void TSendRun::Progress(const QString &text)
{
    if (m_showProgress)
        m_showProgress(text);
}

void TSendRun::RunGateway(std::function<QString()> call, std::function<void(const QString &)> done)
{
    m_gatewayDone = std::move(done);
    m_gatewayCall.setFuture(QtConcurrent::run(std::move(call)));
}
