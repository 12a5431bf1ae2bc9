#include "gui/app/FormUpdate.h"

#include "ui_FormUpdate.h"

#include "core/db/Migration.h"
#include "gui/widgets/Job.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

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

QString TFormUpdate::RunMigration(const QString &dataDir)
{
    if (!DatabaseNeedsMigration(dataDir))
        return QString();
    return RunShown([dataDir](const TMigrationProgress &progress) { return MigrateDatabaseIfNeeded(dataDir, progress); });
}

QString TFormUpdate::RunIndexBuild(const QString &dataDir)
{
    if (!IndexBuildsPending())
        return QString();
    return RunShown([dataDir](const TMigrationProgress &progress) { return BuildMissingIndexes(dataDir, progress); });
}

QString TFormUpdate::RunShown(const std::function<QString(const TProgress &)> &work)
{
    TFormUpdate form;
    form.show();
    TFormUpdate *target = &form; // outlives the worker: the loop below waits for its end
    QEventLoop loop;
    QString result;
    // The worker only posts its progress; the label is set and painted by this thread's event
    // loop, which runs until the worker's result arrives (bound to the window, so it is dropped
    // if the window is gone).
    Jobs::RunThenCallback(
        &form,
        [work, target] {
            return work([target](const QString &text) {
                QMetaObject::invokeMethod(
                    target, [target, text] { target->SetProgress(text); }, Qt::QueuedConnection);
            });
        },
        [&loop, &result](const QString &error) {
            result = error;
            loop.quit();
        });
    loop.exec();
    return result;
}
