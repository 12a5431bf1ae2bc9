#pragma once

#include "gui/sending/SendOptions.h"

#include "core/sending/SendSession.h"

#include <QList>
#include <QObject>

#include <functional>

class QWidget;
class TDataModule1;
class TSmsInterface;

/// A sending tab's side of a send: hands the request to the send session, disables the tab's
/// inputs while it runs, shows its progress in the panel and its refusals, errors and summary
/// in boxes (focusing the control a refusal names), and refreshes the remaining count.
class TSendRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSendRun)

public:
    /// `options` are the tab's; `inputs` are disabled while a send is under way;
    /// `focusNumbers` focuses the tab's recipients.
    TSendRun(TDataModule1 &dm, TSmsInterface &sms, TSendOptions &options, QList<QWidget *> inputs,
             std::function<void()> focusNumbers, QObject *parent = nullptr);
    ~TSendRun() override;

    /// True from Start() until the summary was shown.
    bool IsSending() const { return m_sending; }
    /// Starts the send of `request` (the options are filled in here); `sent` runs once the
    /// send stored its record, after the boxes, to empty what was sent.
    void Start(TSendRequest request, std::function<void()> sent);
    /// The session, for hooks that filter recipients or confirm before a send.
    TSendSession &Session() { return m_session; }

signals:
    /// The send's progress, for the panel over the sending tabs; an empty text hides it.
    void ProgressChanged(const QString &text);
    /// A send ended and the balance changed: the status bar shows it again.
    void SendCountsChanged();
    /// The batches of a send are through: `summary` is about to be shown in a box (the
    /// window's tray notification).
    void SummaryReady(const QString &summary);
    /// The send ended: its boxes were shown and what was sent emptied.
    void Ended(const TSendResult &result);

private:
    void Finished(const TSendResult &result);
    void ShowRefusal(const TSendRefusal &refusal);
    void SetSending(bool sending);

    TSendOptions &m_options;
    QList<QWidget *> m_inputs;
    std::function<void()> m_focusNumbers;
    TSendSession m_session;
    bool m_sending = false;
    /// The user agreed to the running send (or nothing needed asking).
    bool m_confirmed = false;
    std::function<void()> m_sent;
};
