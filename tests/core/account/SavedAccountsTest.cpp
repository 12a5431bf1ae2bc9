// The accounts signed in on this computer: removing one from the sign-in list, and the local
// ids that the per-account rows carry.

#include "core/account/SavedAccounts.h"
#include "core/account/SignIn.h"
#include "core/db/DataModule.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SavedAccountsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        dm = std::make_unique<TDataModule1>(m_dir.path());
        ASSERT_TRUE(dm->IsOpen()) << dm->LastError().toStdString();
    }

    int SignIn(const QString &account)
    {
        QString error;
        EXPECT_TRUE(SignInLocalUser(*dm, account, QStringLiteral("pw"), true, &error)) << error.toStdString();
        return dm->UserId;
    }

    qint64 Scalar(const QString &sql, qint64 id)
    {
        Statement q(dm->Db(), sql);
        q.bind(1, id);
        return q.step() ? q.columnInt(0) : -1;
    }

    QStringList Listed()
    {
        QStringList names;
        for (const TSavedAccount &a : LoadSavedAccounts(*dm))
            names << a.UserName;
        return names;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TDataModule1> dm;
};

// The account with the highest id leaves the list in two ways: removed now, or deleted outright
// by an earlier version (its groups, field definitions and sends stayed). Either way the next
// new account gets an id of its own and sees none of its rows.
TEST_F(SavedAccountsTest, ANewAccountNeverTakesTheIdOfARemovedOne)
{
    struct Case
    {
        const char *name;
        bool deletedByAnEarlierVersion;
    };
    const Case cases[] = {{"removed from the list", false}, {"row deleted by an earlier version", true}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString agent = QStringLiteral("agent%1").arg(n);
        const QString user = QStringLiteral("user%1").arg(n++);
        const int agentId = SignIn(agent);
        Statement send(dm->Db(), QStringLiteral("insert into SmsRecords (UserId,SendType,SmsNote) values(?,'1','x')"));
        send.bind(1, agentId);
        ASSERT_TRUE(send.exec());
        ASSERT_EQ(Scalar(QStringLiteral("select max(ID) from SysUserInfo where ?"), 1), agentId);

        if (c.deletedByAnEarlierVersion) {
            Statement del(dm->Db(), QStringLiteral("delete from SysUserInfo where ID=?"));
            del.bind(1, agentId);
            ASSERT_TRUE(del.exec());
        } else {
            ASSERT_TRUE(RemoveSavedAccount(*dm, agent));
            EXPECT_FALSE(Listed().contains(agent));
            EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SysUserInfo where ID=? and UserPass=''"), agentId), 1);
        }

        const int userId = SignIn(user);
        EXPECT_GT(userId, agentId);
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecords where UserId=?"), userId), 0);
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CustomerTypeInfo where UserId=?"), userId), 1)
            << "its own group only";

        if (!c.deletedByAnEarlierVersion) {
            EXPECT_EQ(SignIn(agent), agentId);
            EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecords where UserId=?"), agentId), 1);
            EXPECT_TRUE(Listed().contains(agent));
        }
    }
    EXPECT_FALSE(RemoveSavedAccount(*dm, QStringLiteral("nobody")));
}

} // namespace
