#include "BackgroundJob.h"

#include <QApplication>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kPollMs = 100;
constexpr int kScale = 1000;

} // namespace

TBackgroundJob::TBackgroundJob(QWidget *owner) : QObject(owner), m_owner(owner)
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &TBackgroundJob::ShowProgress);
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &TBackgroundJob::Finished);
}

TBackgroundJob::~TBackgroundJob()
{
    if (m_running) {
        m_cancel = true;
        m_watcher.disconnect(this);
        m_watcher.waitForFinished();
        if (QApplication::overrideCursor() != nullptr)
            QApplication::restoreOverrideCursor();
    }
}

bool TBackgroundJob::Start(const QString &label, Work work, Done done)
{
    if (m_running)
        return false;
    m_running = true;
    m_cancel = false;
    m_permille = 0;
    m_done = std::move(done);

    // Created per job: a progress dialog shows itself after its minimum duration.
    auto *dialog = new QProgressDialog(label, QStringLiteral("取消"), 0, kScale, m_owner);
    dialog->setWindowTitle(QStringLiteral("请稍候"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(ShowDelayMs);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // The cancel button, closing the dialog and Esc all stop the work.
    connect(dialog, &QProgressDialog::canceled, this, [this] { m_cancel = true; });
    connect(dialog, &QDialog::rejected, this, [this] { m_cancel = true; });
    m_dialog = dialog;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_poll.start();

    m_watcher.setFuture(QtConcurrent::run([this, work = std::move(work)] {
        work([this](qint64 done, qint64 total) {
            if (total > 0)
                m_permille = static_cast<int>(qBound<qint64>(0, done, total) * kScale / total);
            return !m_cancel.load();
        });
    }));
    return true;
}

void TBackgroundJob::ShowProgress()
{
    if (m_dialog && !m_dialog->wasCanceled())
        m_dialog->setValue(m_permille);
}

void TBackgroundJob::Finished()
{
    m_poll.stop();
    // The dialog goes now, with its own show timer: `done` often opens a modal message box,
    // and a dialog merely hidden (or left for a later deletion, which a modal box's event loop
    // does not carry out) would pop up over that box once its minimum duration passed.
    delete m_dialog.data();
    QApplication::restoreOverrideCursor();
    m_running = false;
    const Done done = std::move(m_done);
    m_done = {};
    if (done)
        done(m_cancel.load());
}
