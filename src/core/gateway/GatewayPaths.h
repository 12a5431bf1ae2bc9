#pragma once

#include <QString>

/// The gateway operation paths that the data module caches at start. Each request URL is the
/// URL prefix (protocol + server + "/") followed by one of these paths.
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
