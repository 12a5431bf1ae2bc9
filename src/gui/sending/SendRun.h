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
    /// `focusNumbers` focuses the tab's recipients. The tab's `showProgress` (an empty text
    /// hides the panel) and `refreshStatusBar` hooks are called as they are when needed, so
    /// the tab may set them after this was made.
    TSendRun(TDataModule1 &dm, TSmsInterface &sms, TSendOptions &options, QList<QWidget *> inputs,
             std::function<void()> focusNumbers, const std::function<void(const QString &text)> &showProgress,
             const std::function<void()> &refreshStatusBar, QObject *parent = nullptr);
    ~TSendRun() override;

    /// The send ended: its boxes were shown. `sent` empties what was sent.
    std::function<void(const TSendResult &result)> Ended;

    /// Told of the summary text of every send whose batches are through, just before its
    /// summary box (the window's tray notification). Sends run one at a time in the process.
    static void SetFinishedObserver(std::function<void(const QString &summary)> observer);

    /// True from Start() until the summary was shown.
    bool IsSending() const { return m_sending; }
    /// Starts the send of `request` (the options are filled in here); `sent` runs once the
    /// send stored its record, after the boxes, to empty what was sent.
    void Start(TSendRequest request, std::function<void()> sent);
    /// The session, for hooks that filter recipients or confirm before a send.
    TSendSession &Session() { return m_session; }

private:
    void Finished(const TSendResult &result);
    void ShowRefusal(const TSendRefusal &refusal);
    void SetSending(bool sending);
    void Progress(const QString &text);
    static std::function<void(const QString &summary)> &FinishedObserver();

    TSendOptions &m_options;
    QList<QWidget *> m_inputs;
    std::function<void()> m_focusNumbers;
    const std::function<void(const QString &text)> &m_showProgress;
    const std::function<void()> &m_refreshStatusBar;
    TSendSession m_session;
    bool m_sending = false;
    std::function<void()> m_sent;
};
