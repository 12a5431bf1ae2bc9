#pragma once

#include <QString>

class TDataModule1;

/// The gateway operation paths, from the system parameters. Each request URL is the URL
/// prefix (protocol + server + "/") followed by one of these paths.
struct TGatewayPaths
{
    QString Func_BatchSendSMSNormal;
    QString Func_BatchSendSMSVar;
    QString Func_QueryBalance;
    QString Func_ChangePswd;
    QString Func_QueryReport;
    QString Func_QueryReply = QStringLiteral("msg/QueryMo");
    QString Func_AgentUserManage = QStringLiteral("msg/AgentUserManage");
    QString Func_AgentRecharge = QStringLiteral("msg/AgentRecharge");
    QString Func_QueryAgentReport = QStringLiteral("msg/QueryAgentReport");

    /// The paths as the data module read them at start (the defaults above for a missing
    /// parameter): read where the gateway client is made.
    static TGatewayPaths Read(const TDataModule1 &dm);

    /// The paths a new database is seeded with; handy for tests and the command-line tool.
    static TGatewayPaths Seeded()
    {
        TGatewayPaths p;
        p.Func_BatchSendSMSNormal = QStringLiteral("msg/HttpBatchSendSM");
        p.Func_BatchSendSMSVar = QStringLiteral("msg/HttpVarSM");
        p.Func_QueryBalance = QStringLiteral("msg/QueryBalanceNew");
        p.Func_ChangePswd = QStringLiteral("msg/ChangePswd");
        p.Func_QueryReport = QStringLiteral("msg/QueryReport");
        return p;
    }
};
