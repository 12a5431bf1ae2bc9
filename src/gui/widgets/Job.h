#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "core/util/ChunkedJob.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>

class QProgressDialog;
class QTimer;

/// Done out of total, reported by work running off the user-interface thread; it returns false
/// once the user cancelled, and the work then stops as soon as it can.
using TJobProgress = std::function<bool(qint64 done, qint64 total)>;

/// The stop flag a window shares with its work on the thread pool. Copies share one flag, so
/// the work keeps it alive even after the window that asked is gone.
class TCancelToken final
{
public:
    TCancelToken() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}
    void Cancel() const { m_flag->store(true); }
    bool Cancelled() const { return m_flag->load(); }
    /// The flag itself, for core work that polls an atomic flag.
    const std::atomic<bool> *Flag() const { return m_flag.get(); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

namespace Jobs {

/// Runs `work` on the global thread pool, then `callback` with its result (none for a void
/// work) on the thread of `context`, only if `context` still exists by then. The work must
/// own or share everything it uses: it must not touch `context`, widgets or the window's
/// database connection.
template <typename Work, typename Callback>
void RunThenCallback(QObject *context, Work work, Callback callback)
{
    using TResult = std::invoke_result_t<Work>;
    // The watcher is the context's child: a context destroyed first takes it along, and the
    // connection with it, so the callback never reaches a dead window.
    auto *watcher = new QFutureWatcher<TResult>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, callback = std::move(callback)]() mutable {
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<TResult>)
                             callback();
                         else
                             callback(watcher->result());
                     });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

/// The same for a call the user started with a control, typically a gateway request: the
/// controls are disabled while it runs (no second click starts a second call) and enabled
/// again before `callback` runs.
template <typename Work, typename Callback>
void RunWhileDisabled(QObject *context, std::initializer_list<QWidget *> controls, Work work, Callback callback)
{
    QList<QPointer<QWidget>> disabled;
    for (QWidget *control : controls) {
        control->setEnabled(false);
        disabled.append(control);
    }
    RunThenCallback(context, std::move(work), [disabled, callback = std::move(callback)](auto &&...result) mutable {
        for (const QPointer<QWidget> &control : std::as_const(disabled)) {
            if (control)
                control->setEnabled(true);
        }
        callback(std::forward<decltype(result)>(result)...);
    });
}

} // namespace Jobs

/// One long piece of work of a window at a time (reading a file, opening a workbook), run on
/// the thread pool: a window-modal progress dialog with a cancel button appears only when the
/// work takes longer than ShowDelayMs, and `done` runs on the window's thread afterwards. The
/// work reports through the progress callback it is given, which answers false once the user
/// cancelled. When the window goes first, the work is told to stop and `done` is dropped.
class TJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TJob)

public:
    using Work = std::function<void(const TJobProgress &progress)>;
    /// `cancelled`: the user asked to stop (the work may still have finished).
    using Done = std::function<void(bool cancelled)>;

    static constexpr int ShowDelayMs = 400;

    /// `owner` parents the progress dialog, which blocks input to it while the work runs.
    explicit TJob(QWidget *owner);
    ~TJob() override;

    /// Starts `work` under the progress text `label`; false (and nothing starts) while
    /// another job of this object runs.
    bool Start(const QString &label, Work work, Done done);
    bool IsRunning() const { return m_running; }
    /// Asks the running work to stop, as the dialog's cancel button does.
    void Cancel() { m_cancel.Cancel(); }

    /// A window-modal progress dialog over `owner` that shows itself only after ShowDelayMs,
    /// reading 0..1000; its cancel button, Esc and closing it all emit canceled().
    static QProgressDialog *DelayedProgress(QWidget *owner, const QString &label);

private:
    void Finished();
    void ShowProgress();

    QWidget *m_owner;
    QTimer *m_poll;
    QPointer<QProgressDialog> m_dialog;
    Done m_done;
    bool m_running = false;
    TCancelToken m_cancel;
    std::shared_ptr<std::atomic<int>> m_permille;
};

/// How DriveChunkedJob shows a job.
struct TChunkedDrive
{
    QString label;      ///< the progress text
    QString objectName; ///< of the progress dialog
    int chunk = 4096;   ///< items per turn of the event loop
    /// When set, the text shown while Finish runs (which cannot stop half-way): the cancel
    /// button goes, and the text is painted before Finish starts.
    QString finishing;
    /// Finish touches nothing of this thread (no database connection, only its own files): it
    /// runs on a worker while the dialog shows a busy bar and the window keeps painting.
    bool finishOnWorker = false;
};

/// Drives a begun chunked job from this thread's event loop, `how.chunk` items a turn (the
/// jobs use this thread's database connection), behind a progress dialog over `owner` that
/// shows itself after TJob::ShowDelayMs; the window keeps painting, and cancelling aborts the
/// job between chunks. `done` follows on this thread with how it ended, after the dialog went.
/// When `owner` goes first, the job is aborted (or, once Finish runs on the worker, left to
/// finish) and `done` is dropped.
void DriveChunkedJob(QWidget *owner, std::shared_ptr<TChunkedJob> job, const TChunkedDrive &how,
                     std::function<void(TChunkedEnd end)> done);
