#include "widgets/Job.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

namespace {

constexpr int kPollMs = 100;
constexpr int kScale = 1000;

} // namespace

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
    auto *dialog = new QProgressDialog(label, QStringLiteral("取消"), 0, kScale, owner);
    dialog->setWindowTitle(QStringLiteral("请稍候"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(ShowDelayMs);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Closing the dialog stops the work like its cancel button.
    connect(dialog, &QDialog::rejected, dialog, &QProgressDialog::cancel);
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
