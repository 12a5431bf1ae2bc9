#include "LoopbackGateway.h"

#include <QFile>

#include <gtest/gtest.h>

TLoopbackGateway::TLoopbackGateway(const QByteArray &stateJson)
{
    QString error;
    EXPECT_TRUE(m_sim.LoadState(stateJson, &error)) << error.toStdString();
    EXPECT_TRUE(m_sim.Start(QStringLiteral("127.0.0.1"), 0)) << "loopback gateway did not start";
}

TLoopbackGateway::~TLoopbackGateway()
{
    m_sim.Stop();
}

QString TLoopbackGateway::ServerIp() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_sim.Port());
}

bool TLoopbackGateway::WriteErrMsgs(const QString &dir)
{
    QFile f(dir + QStringLiteral("/errmsgs.ini"));
    const QByteArray bytes = TGatewaySim::SampleErrMsgs();
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
