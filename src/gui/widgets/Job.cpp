#include "gui/widgets/Job.h"
#include "core/util/Texts.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

namespace {

constexpr int kPollMs = 100;
constexpr int kScale = 1000;

/// Steps one chunked job per turn of the event loop; deletes itself at the end.
class TChunkedDriver final : public QObject
{
public:
    TChunkedDriver(QWidget *owner, std::shared_ptr<TChunkedJob> job, TChunkedDrive how,
                   std::function<void(TChunkedEnd)> done)
        : QObject(owner)
        , m_done(std::move(done))
        , m_job(std::move(job))
        , m_how(std::move(how))
        , m_dialog(TJob::DelayedProgress(owner, m_how.label))
    {
        m_dialog->setObjectName(m_how.objectName);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &TChunkedDriver::Turn);
        m_timer.start();
    }
    ~TChunkedDriver() override
    {
        // A Finish running on the worker holds the job and completes it.
        if (m_job && !m_finishRunning)
            m_job->Abort();
    }
    TChunkedDriver(const TChunkedDriver &) = delete;
    TChunkedDriver &operator=(const TChunkedDriver &) = delete;

private:
    void Turn()
    {
        if (!m_dialog || m_dialog->wasCanceled()) {
            m_job->Abort();
            End(TChunkedEnd::Cancelled);
            return;
        }
        if (m_finishing && m_how.finishOnWorker) {
            m_timer.stop();
            m_finishRunning = true;
            m_dialog->setRange(0, 0);
            // Nothing sets a value while the worker packs: the dialog shows itself by time.
            QTimer::singleShot(TJob::ShowDelayMs, m_dialog.data(), [dialog = m_dialog.data()] { dialog->show(); });
            Jobs::RunThenCallback(this, [job = m_job] { return job->Finish(); }, [this](bool finished) {
                m_finishRunning = false;
                End(finished ? TChunkedEnd::Finished : TChunkedEnd::Failed);
            });
            return;
        }
        if (m_finishing) {
            End(m_job->Finish() ? TChunkedEnd::Finished : TChunkedEnd::Failed);
            return;
        }
        switch (m_job->Step(m_how.chunk)) {
        case TChunkedJob::TStep::More:
            if (m_job->Total() > 0)
                m_dialog->setValue(int(qMin<qint64>(kScale - 1, m_job->Done() * kScale / m_job->Total())));
            return;
        case TChunkedJob::TStep::Failed:
            End(TChunkedEnd::Failed);
            return;
        case TChunkedJob::TStep::Done:
            if (m_how.finishing.isEmpty()) {
                End(m_job->Finish() ? TChunkedEnd::Finished : TChunkedEnd::Failed);
                return;
            }
            // Finish runs at the next turn, once the new text is painted.
            m_finishing = true;
            m_dialog->setLabelText(m_how.finishing);
            m_dialog->setCancelButton(nullptr);
            m_dialog->setValue(kScale);
            return;
        }
    }

    void End(TChunkedEnd end)
    {
        m_timer.stop();
        // The dialog goes now, with its own show timer: `done` often opens a modal message
        // box, whose event loop would neither delete a dialog left for later nor keep it hidden.
        delete m_dialog.data();
        m_job.reset();
        const std::function<void(TChunkedEnd)> done = std::move(m_done);
        deleteLater();
        if (done)
            done(end);
    }

    // `done` may hold what the job works on: the job goes first.
    std::function<void(TChunkedEnd)> m_done;
    std::shared_ptr<TChunkedJob> m_job;
    TChunkedDrive m_how;
    QPointer<QProgressDialog> m_dialog;
    QTimer m_timer;
    bool m_finishing = false;
    bool m_finishRunning = false; ///< Finish runs on the worker
};

} // namespace

void DriveChunkedJob(QWidget *owner, std::shared_ptr<TChunkedJob> job, const TChunkedDrive &how,
                     std::function<void(TChunkedEnd end)> done)
{
    new TChunkedDriver(owner, std::move(job), how, std::move(done));
}

TJob::TJob(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
    , m_poll(new QTimer(this))
    , m_permille(std::make_shared<std::atomic<int>>(0))
{
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &TJob::ShowProgress);
}

TJob::~TJob()
{
    if (m_running) {
        m_cancel.Cancel();
        QApplication::restoreOverrideCursor();
    }
}

QProgressDialog *TJob::DelayedProgress(QWidget *owner, const QString &label)
{
    auto *dialog = new QProgressDialog(label, S(CommonTexts::Cancel), 0, kScale, owner);
    dialog->setWindowTitle(QStringLiteral("请稍候"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(ShowDelayMs);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Esc and closing the dialog stop the work like its cancel button.
    connect(dialog, &QDialog::rejected, dialog, &QProgressDialog::canceled);
    return dialog;
}

bool TJob::Start(const QString &label, Work work, Done done)
{
    if (m_running)
        return false;
    m_running = true;
    m_cancel = TCancelToken();
    m_permille->store(0);
    m_done = std::move(done);

    // Made per job: a progress dialog shows itself once its minimum duration passed.
    m_dialog = DelayedProgress(m_owner, label);
    connect(m_dialog, &QProgressDialog::canceled, this, [this] { m_cancel.Cancel(); });
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_poll->start();

    Jobs::RunThenCallback(
        this,
        [cancel = m_cancel, permille = m_permille, work = std::move(work)] {
            work([&cancel, &permille](qint64 done, qint64 total) {
                if (total > 0)
                    permille->store(static_cast<int>(qBound<qint64>(0, done, total) * kScale / total));
                return !cancel.Cancelled();
            });
        },
        [this] { Finished(); });
    return true;
}

void TJob::ShowProgress()
{
    if (m_dialog && !m_dialog->wasCanceled())
        m_dialog->setValue(m_permille->load());
}

void TJob::Finished()
{
    m_poll->stop();
    // The dialog goes now, with its own show timer: `done` often opens a modal message box,
    // and a dialog merely hidden (or left for a later deletion, which a modal box's event loop
    // does not carry out) would pop up over that box once its minimum duration passed.
    delete m_dialog.data();
    QApplication::restoreOverrideCursor();
    m_running = false;
    const Done done = std::move(m_done);
    m_done = {};
    if (done)
        done(m_cancel.Cancelled());
}
