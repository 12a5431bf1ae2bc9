#include "GuiTestEnv.h"

#include "core/app/DataPaths.h"
#include "core/gateway/GatewayPaths.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThreadPool>
#include <QWidget>

TGuiTestEnv::TGuiTestEnv()
{
    TDataPaths::SetDataDir(m_dir.path());
    m_oldXdgConfig = qgetenv("XDG_CONFIG_HOME");
    const QDir dir(m_dir.path());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    // The user's documents folder, where file dialogs start when they remember nothing.
    dir.mkpath(QStringLiteral("config"));
    dir.mkpath(QStringLiteral("Documents"));
    QFile userDirs(dir.filePath(QStringLiteral("config/user-dirs.dirs")));
    if (userDirs.open(QIODevice::WriteOnly))
        userDirs.write("XDG_DOCUMENTS_DIR=\"" + DocumentsDir().toLocal8Bit() + "\"\n");
    m_gateway = std::make_unique<TLoopbackGateway>();
    TLoopbackGateway::WriteErrMsgs(m_dir.path());
    m_sms.SetErrMsgDir(m_dir.path());
    ReopenDatabase();
}

TGuiTestEnv::~TGuiTestEnv()
{
    // Work a window left on the pool (a gateway request whose window closed) still uses the
    // gateway client and the loopback gateway; the program's own pool is drained the same way
    // before its client goes.
    QThreadPool::globalInstance()->waitForDone();
    TFileChooser::SetParams(nullptr);
    m_dm.reset();
    if (m_oldXdgConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_oldXdgConfig);
}

void TGuiTestEnv::ReopenDatabase()
{
    TFileChooser::SetParams(nullptr);
    m_dm.reset();
    m_dm = std::make_unique<TDataModule1>(m_dir.path());
    TFileChooser::SetParams(m_dm.get());
    m_dm->SetServerIp(m_gateway->ServerIp());
    m_sms.SetPaths(TGatewayPaths::Read(*m_dm));
}

bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

void Click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}
