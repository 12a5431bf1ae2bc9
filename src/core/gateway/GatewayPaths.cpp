/*
 * Reads the nine gateway paths from the data module's cached system parameters, passing the
 * struct's own value for each as the fallback when the parameter is missing.
 */
#include "core/gateway/GatewayPaths.h"

#include "core/db/DataModule.h"

TGatewayPaths TGatewayPaths::Read(const TDataModule1 &dm)
{
    // The two batch-send paths' parameters are named without the "S" of "SMS".
    const TGatewayPaths defaults;
    TGatewayPaths p;
    // The fallbacks for the first five paths are empty strings, because the struct gives them no
    // initial value; only the last four fall back to an actual path.
    p.Func_BatchSendSMSNormal =
        dm.CachedParam(QStringLiteral("Func_BatchSendSMNormal"), defaults.Func_BatchSendSMSNormal);
    p.Func_BatchSendSMSVar = dm.CachedParam(QStringLiteral("Func_BatchSendSMVar"), defaults.Func_BatchSendSMSVar);
    p.Func_QueryBalance = dm.CachedParam(QStringLiteral("Func_QueryBalance"), defaults.Func_QueryBalance);
    p.Func_ChangePswd = dm.CachedParam(QStringLiteral("Func_ChangePswd"), defaults.Func_ChangePswd);
    p.Func_QueryReport = dm.CachedParam(QStringLiteral("Func_QueryReport"), defaults.Func_QueryReport);
    p.Func_QueryReply = dm.CachedParam(QStringLiteral("Func_QueryReply"), defaults.Func_QueryReply);
    p.Func_AgentUserManage = dm.CachedParam(QStringLiteral("Func_AgentUserManage"), defaults.Func_AgentUserManage);
    p.Func_AgentRecharge = dm.CachedParam(QStringLiteral("Func_AgentRecharge"), defaults.Func_AgentRecharge);
    p.Func_QueryAgentReport = dm.CachedParam(QStringLiteral("Func_QueryAgentReport"), defaults.Func_QueryAgentReport);
    return p;
}
