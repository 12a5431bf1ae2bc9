#include "gui/app/FormUpdate.h"

#include "core/db/Migration.h"
#include "gui/widgets/Job.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TFormUpdate::TFormUpdate(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormUpdate"));
    setWindowTitle(QStringLiteral("更新数据..."));
    setFixedSize(358, 72);
    setAutoFillBackground(true);
    auto *message = new QLabel(QStringLiteral("正在更新数据，请稍候..."), this);
    auto *progress = new QLabel(QStringLiteral("---"), this);
    message->setObjectName(QStringLiteral("lblMessage"));
    progress->setObjectName(QStringLiteral("lblProgress"));
    message->setAlignment(Qt::AlignCenter);
    progress->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(message, 1);
    layout->addWidget(progress);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormUpdate::SetProgress(const QString &text)
{
    findChild<QLabel *>(QStringLiteral("lblProgress"))->setText(text);
}

QString TFormUpdate::ProgressText() const
{
    return findChild<QLabel *>(QStringLiteral("lblProgress"))->text();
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
