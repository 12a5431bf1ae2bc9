#include "ModelWatch.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QMutex>
#include <QMutexLocker>

#include <cstring>

namespace {

// The tester reports through the "qt.modeltest" logging category; every other message goes
// on to the handler that was installed before the first watch.
QMutex g_lock;
QStringList g_complaints;
int g_watches = 0;
bool g_testerResetChecks = false; // the tester runs its checks for a modelReset signal
QtMessageHandler g_previous = nullptr;

void Collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && std::strcmp(context.category, "qt.modeltest") == 0) {
        QMutexLocker lock(&g_lock);
        if (!(g_testerResetChecks && text.contains(QLatin1String("changeInFlight"))))
            g_complaints << text;
        return;
    }
    if (g_previous)
        g_previous(type, context, text);
}

} // namespace

TModelWatch::TModelWatch(QAbstractItemModel *model)
{
    {
        QMutexLocker lock(&g_lock);
        if (g_watches++ == 0) {
            g_complaints.clear();
            g_previous = qInstallMessageHandler(Collect);
        }
    }
    // Connected before and after the tester's own slots, so these bracket its reaction.
    QObject::connect(model, &QAbstractItemModel::modelReset, &m_context, [] { g_testerResetChecks = true; });
    m_tester = std::make_unique<QAbstractItemModelTester>(
        model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QObject::connect(model, &QAbstractItemModel::modelReset, &m_context, [] { g_testerResetChecks = false; });
}

TModelWatch::~TModelWatch()
{
    m_tester.reset();
    QMutexLocker lock(&g_lock);
    if (--g_watches == 0)
        qInstallMessageHandler(g_previous);
}

QStringList TModelWatch::Complaints() const
{
    QMutexLocker lock(&g_lock);
    return g_complaints;
}
