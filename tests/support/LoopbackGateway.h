#pragma once

#include "GatewaySim.h"

#include <QByteArray>
#include <QString>

/// The loopback gateway for tests: a TGatewaySim serving on 127.0.0.1 at a free port for the
/// life of the object, loaded with the demo state unless told otherwise.
///
///     TLoopbackGateway gw;
///     sms.Login(TLoopbackGateway::Account(), TLoopbackGateway::Password(), gw.UrlPrefix());
class TLoopbackGateway final
{
public:
    explicit TLoopbackGateway(const QByteArray &stateJson = TGatewaySim::DemoState());
    ~TLoopbackGateway();
    TLoopbackGateway(const TLoopbackGateway &) = delete;
    TLoopbackGateway &operator=(const TLoopbackGateway &) = delete;

    TGatewaySim &Sim() { return m_sim; }
    TGatewaySim *operator->() { return &m_sim; }

    /// "http://127.0.0.1:PORT/", what the data module's GetUrlPath would give.
    QString UrlPrefix() const { return m_sim.UrlPrefix(); }
    /// "127.0.0.1:PORT", the ServerIp parameter.
    QString ServerIp() const;

    /// The demo agent account (two products "1001" 行业短信 5000 and "1002" 营销短信 1200).
    static QString Account() { return QStringLiteral("demo"); }
    static QString Password() { return QStringLiteral("demo123"); }
    /// The demo account without agent rights (one product "2001" with 100).
    static QString PlainAccount() { return QStringLiteral("plain"); }
    static QString PlainPassword() { return QStringLiteral("plain123"); }

    /// Writes the gateway's sample "errmsgs.ini" into `dir`. True on success.
    static bool WriteErrMsgs(const QString &dir);

private:
    TGatewaySim m_sim;
};
