#pragma once

#include "templates/ImportFiles.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>

class QProgressDialog;
class QWidget;

/// Runs one long piece of work (reading an import file) on the thread pool while its window
/// stays responsive: a modal progress dialog with a cancel button appears when the work takes
/// longer than ShowDelayMs, and `done` runs on the window's thread afterwards. The work must
/// not touch widgets or the database; it reports through the progress callback it is given,
/// which returns false once the user cancelled.
class TBackgroundJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBackgroundJob)

public:
    using Work = std::function<void(const TImportProgress &progress)>;
    /// `cancelled`: the user asked to stop (the work may still have finished).
    using Done = std::function<void(bool cancelled)>;

    static constexpr int ShowDelayMs = 400;

    /// `owner` parents the progress dialog and blocks input while the work runs.
    explicit TBackgroundJob(QWidget *owner);
    /// Cancels a running job and waits for it; its `done` is not called.
    ~TBackgroundJob() override;

    /// Starts `work`; false (and nothing starts) while another job runs.
    bool Start(const QString &label, Work work, Done done);
    bool IsRunning() const { return m_running; }
    /// Asks the running job to stop, as the progress dialog's cancel button does.
    void Cancel() { m_cancel = true; }

private:
    void Finished();
    void ShowProgress();

    QWidget *m_owner;
    QFutureWatcher<void> m_watcher;
    QTimer m_poll;
    QPointer<QProgressDialog> m_dialog;
    Done m_done;
    bool m_running = false;
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_permille{0};
};
