/*
 * Checks that TGatewayPaths::Read takes each gateway path from its own system parameter of an open
 * data module. A value written with SetSystemParam is seen only after the module is rebuilt on the
 * same directory. Once the parameters are deleted, every field equals that of a
 * default-constructed TGatewayPaths.
 */
#include "OpenDatabaseTest.h"

#include "core/gateway/GatewayPaths.h"

namespace {

using GatewayPathsTest = TOpenDatabaseTest;

// Each path comes from its own parameter (the batch-send ones are named without the "S" of
// "SMS"), as it was when the module opened; a missing parameter leaves the built-in default.
TEST_F(GatewayPathsTest, EachPathFromItsParameterAsReadAtStart)
{
    EXPECT_EQ(TGatewayPaths::Read(*dm).Func_BatchSendSMSNormal, TGatewayPaths::Seeded().Func_BatchSendSMSNormal);

    const struct
    {
        const char *param;
        // A pointer to member lets one loop write, read back and compare all nine fields by their
        // parameter names.
        QString TGatewayPaths::*field;
    } cases[] = {
        {"Func_BatchSendSMNormal", &TGatewayPaths::Func_BatchSendSMSNormal},
        {"Func_BatchSendSMVar", &TGatewayPaths::Func_BatchSendSMSVar},
        {"Func_QueryBalance", &TGatewayPaths::Func_QueryBalance},
        {"Func_ChangePswd", &TGatewayPaths::Func_ChangePswd},
        {"Func_QueryReport", &TGatewayPaths::Func_QueryReport},
        {"Func_QueryReply", &TGatewayPaths::Func_QueryReply},
        {"Func_AgentUserManage", &TGatewayPaths::Func_AgentUserManage},
        {"Func_AgentRecharge", &TGatewayPaths::Func_AgentRecharge},
        {"Func_QueryAgentReport", &TGatewayPaths::Func_QueryAgentReport},
    };
    for (const auto &c : cases)
        dm->SetSystemParam(QString::fromUtf8(c.param), QStringLiteral("x/") + QString::fromUtf8(c.param));
    // Read runs on the same module that took the writes, so it still returns the values the module
    // had at start and never the "x/" ones.
    for (const auto &c : cases)
        EXPECT_NE(TGatewayPaths::Read(*dm).*c.field, QStringLiteral("x/") + QString::fromUtf8(c.param))
            << c.param << ": no effect until the next start";

    // Resetting first closes the old module; the new one opens the same database in m_dir, so this
    // Read sees every written value.
    dm.reset();
    dm = std::make_unique<TDataModule1>(m_dir.path());
    const TGatewayPaths read = TGatewayPaths::Read(*dm);
    for (const auto &c : cases)
        EXPECT_EQ(read.*c.field, QStringLiteral("x/") + QString::fromUtf8(c.param)) << c.param;

    // The pattern covers all nine names in cases, so every field goes through the
    // missing-parameter case.
    ASSERT_TRUE(dm->Db().exec(QStringLiteral("delete from SystemParams where ParamName like 'Func_%'")));
    dm.reset();
    dm = std::make_unique<TDataModule1>(m_dir.path());
    const TGatewayPaths defaults;
    for (const auto &c : cases)
        EXPECT_EQ(TGatewayPaths::Read(*dm).*c.field, defaults.*c.field) << c.param;
}

} // namespace
