#pragma once

#include "SendOptions.h"

#include "sending/SendBatches.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>

#include <functional>

class QWidget;
class TDataModule1;
class TSmsInterface;

/// What differs between the sending tabs in a send that passed its checks.
struct TSendPlan
{
    TSendSettings Settings;
    /// The record's send type when it is no survey ("1" normal, "2" variable; a survey is "3").
    QString SendType;
    /// Prepares the recipients of the send (units, batches, recipient count into `job`); runs
    /// on the UI thread once the balance is known. Returns how many values it had to change.
    std::function<int(TSendJob &job)> Count;
    /// Recipients per batch, read when the batches are prepared.
    std::function<int()> BatchSize;
    QString Msg; ///< the text handed to the gateway
    bool IsVar = false;
    /// Called after the units fit the balance and before the record is saved, with what Count
    /// returned.
    std::function<void(int changed)> Counted;
    /// Empties what was sent; called once the summary was shown and the tab is idle again.
    std::function<void()> Sent;
};

/// One press of a sending tab's "发送" after the tab's own checks: asks the gateway for the
/// balance on a worker, counts the units, checks them against the product's remaining count,
/// saves the send record, runs the batches through TSendBatches with the progress panel,
/// shows the error, details and summary boxes and refreshes the balance. The tab's inputs are
/// disabled from the start until the summary was shown.
class TSendRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSendRun)

public:
    /// `options` are the tab's; `inputs` are disabled while a send is under way. The tab's
    /// `showProgress` (an empty text hides the panel) and `refreshStatusBar` hooks are called
    /// as they are when needed, so the tab may set them after this was made.
    TSendRun(TDataModule1 &dm, TSmsInterface &sms, TSendOptions &options, QList<QWidget *> inputs,
             const std::function<void(const QString &text)> &showProgress,
             const std::function<void()> &refreshStatusBar, QObject *parent = nullptr);
    ~TSendRun() override;

    /// The send ended: its summary was shown and what was sent emptied.
    std::function<void(const TSendResult &result)> Ended;

    /// Told of the summary text of every send whose batches are through, just before its
    /// summary box (the window's tray notification). Sends run one at a time in the process.
    static void SetFinishedObserver(std::function<void(const QString &summary)> observer);

    /// True from Start() until the summary was shown.
    bool IsSending() const { return m_phase != TPhase::Idle; }
    /// Starts the send of `plan`; the tab checked that no send is under way.
    void Start(TSendPlan plan);

private:
    enum class TPhase
    {
        Idle,
        CheckingBalance,
        Sending,
        Closing
    };

    void BalanceChecked(const QString &error);
    void StartBatches();
    void BatchProgress(int index, int count, int sent);
    void BatchesFinished(const TSendResult &result);
    void Summarise(const TSendResult &result);
    void EndSend();
    void SetPhase(TPhase phase);
    void Progress(const QString &text);
    static std::function<void(const QString &summary)> &FinishedObserver();
    /// Runs a gateway call on a worker; `done` gets its text on this thread.
    void RunGateway(std::function<QString()> call, std::function<void(const QString &)> done);

    TDataModule1 &m_dm;
    TSmsInterface &m_sms;
    TSendOptions &m_options;
    QList<QWidget *> m_inputs;
    const std::function<void(const QString &text)> &m_showProgress;
    const std::function<void()> &m_refreshStatusBar;
    TSendBatches m_batches;
    TPhase m_phase = TPhase::Idle;
    TSendPlan m_plan;

    QFutureWatcher<QString> m_gatewayCall;
    std::function<void(const QString &)> m_gatewayDone;
};
