#include "gui/app/FormUpdate.h"

#include "ui_FormUpdate.h"

#include "core/db/Migration.h"
#include "gui/widgets/Job.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

#include <utility>

TFormUpdate::TFormUpdate(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_ui(std::make_unique<Ui::FormUpdate>())
{
    m_ui->setupUi(this);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFormUpdate::~TFormUpdate() = default;

void TFormUpdate::SetProgress(const QString &text)
{
    m_ui->lblProgress->setText(text);
}

QString TFormUpdate::ProgressText() const
{
    return m_ui->lblProgress->text();
}

bool TFormUpdate::RunMigration(const QString &dataDir, QString *error)
{
    if (!DatabaseNeedsMigration(dataDir))
        return true;
    return RunShown([dataDir](const TMigrationProgress &progress,
                              QString *problem) { return MigrateDatabaseIfNeeded(dataDir, progress, problem); },
                    error);
}

bool TFormUpdate::RunIndexBuild(const QString &dataDir, QString *error)
{
    if (!IndexBuildsPending())
        return true;
    return RunShown([dataDir](const TMigrationProgress &progress,
                              QString *problem) { return BuildMissingIndexes(dataDir, progress, problem); },
                    error);
}

bool TFormUpdate::RunShown(const TWork &work, QString *error)
{
    TFormUpdate form;
    form.show();
    TFormUpdate *target = &form; // outlives the worker: the loop below waits for its end
    QEventLoop loop;
    bool ok = false;
    // The worker only posts its progress; the label is set and painted by this thread's event
    // loop, which runs until the worker's result arrives (bound to the window, so it is dropped
    // if the window is gone).
    Jobs::RunThenCallback(
        &form,
        [work, target] {
            QString problem;
            const bool done = work(
                [target](const QString &text) {
                    QMetaObject::invokeMethod(
                        target, [target, text] { target->SetProgress(text); }, Qt::QueuedConnection);
                },
                &problem);
            return std::pair{done, problem};
        },
        [&loop, &ok, error](const std::pair<bool, QString> &result) {
            ok = result.first;
            if (!ok && error)
                *error = result.second;
            loop.quit();
        });
    loop.exec();
    return ok;
}
