#include "GuiTestEnv.h"

#include "app/DataPaths.h"

#include <QDir>
#include <QTest>
#include <QWidget>

TGuiTestEnv::TGuiTestEnv()
{
    TDataPaths::SetDataDir(m_dir.path());
    m_oldXdgConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QDir(m_dir.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    m_gateway = std::make_unique<TLoopbackGateway>();
    TLoopbackGateway::WriteErrMsgs(m_dir.path());
    m_sms.SetErrMsgDir(m_dir.path());
    ReopenDatabase();
}

TGuiTestEnv::~TGuiTestEnv()
{
    m_dm.reset();
    if (m_oldXdgConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_oldXdgConfig);
}

void TGuiTestEnv::ReopenDatabase()
{
    m_dm.reset();
    m_dm = std::make_unique<TDataModule1>(m_dir.path());
    m_dm->SetServerIp(m_gateway->ServerIp());
    m_sms.SetPaths(m_dm->GatewayPaths());
}

bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

void Click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}
