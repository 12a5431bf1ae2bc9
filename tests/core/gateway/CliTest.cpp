// telvoro-cli as a script sees it: output, exit status and error text, against the loopback gateway.

#include "LoopbackGateway.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Both streams are decoded as UTF-8 here, because the tests compare them as text.
struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};
} // namespace

// Unlike CliJson, a missing program skips the tests instead of failing them.
class CliTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_cli = QStringLiteral(TELVORO_BINARY_DIR) + u"/bin/telvoro-cli"_s;
        if (!QFileInfo::exists(m_cli))
            GTEST_SKIP() << "telvoro-cli is not built";
        ASSERT_TRUE(TLoopbackGateway::WriteErrMsgs(m_dir.path()));
    }

    // A null password leaves TELVORO_PASSWORD unset, but an empty one still sets it. stdinText is
    // written and then standard input is closed. With withServer false, the case supplies its own
    // --server.
    TRun Run(QStringList args, const QString &password = TLoopbackGateway::Password(), const QByteArray &stdinText = {},
             bool withServer = true)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The inherited password variables are removed so the test machine's environment cannot
        // answer for a case. extraEnv is applied next, and the password last, so the password
        // argument wins over an extraEnv entry of the same name.
        env.remove(u"TELVORO_PASSWORD"_s);
        env.remove(u"TELVORO_NEW_PASSWORD"_s);
        env.remove(u"TELVORO_SUB_PASSWORD"_s);
        for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
            env.insert(it.key(), it.value());
        // The "no password" row passes QString() so that the variable is missing and the program
        // exits with 2.
        if (!password.isNull())
            env.insert(u"TELVORO_PASSWORD"_s, password);
        p.setProcessEnvironment(env);
        // --account is not added here; each case passes its own, or none for "no account".
        QStringList all{u"--data-dir"_s, m_dir.path()};
        if (withServer)
            all << u"--server"_s << gw.ServerIp();
        p.start(m_cli, all + args);
        // Written before stdin is closed, so the program reads these lines and then end-of-file.
        p.write(stdinText);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    /// The sub-account with this name as the gateway holds it: "password|trueName|extno|products".
    QString Sub(const QString &name)
    {
        // Only the first account's sub-accounts are searched.
        const QJsonArray accounts = gw->State()[u"accounts"_s].toArray();
        for (const QJsonValue &sub : accounts[0].toObject()[u"subAccounts"_s].toArray()) {
            if (sub[u"subAccount"_s].toString() != name)
                continue;
            // Each product becomes "id=sendNum" and they are joined with commas, e.g. "1002=60".
            // With no products the string ends in a bare "|".
            QStringList products;
            for (const QJsonValue &p : sub[u"products"_s].toArray())
                products << p[u"productId"_s].toString() + u'=' + QString::number(p[u"sendNum"_s].toInteger());
            return sub[u"password"_s].toString() + u'|' + sub[u"trueName"_s].toString() + u'|' +
                   sub[u"extno"_s].toString() + u'|' + products.join(u',');
        }
        // Empty when no sub-account has the name, which is how the deletion is checked.
        return {};
    }

    QTemporaryDir m_dir;
    TLoopbackGateway gw;
    QString m_cli;
    // Set by a test and used by every later Run until the test clears it.
    QMap<QString, QString> extraEnv;
};

// Exact standard output, including headers, tabs and the final newline.
TEST_F(CliTest, Commands)
{
    const struct
    {
        QStringList args;
        QString out;
    } cases[] = {
        {{u"--account"_s, u"demo"_s, u"balance"_s}, u"行业短信，余量5000条；营销短信，余量1200条\n"_s},
        {{u"--account"_s, u"demo"_s, u"products"_s}, u"产品编号\t产品名称\t余量\n1001\t行业短信\t5000\n1002\t营销短信\t1200\n"_s},
        {{u"--account"_s, u"demo"_s, u"report"_s, u"--from"_s, u"2024-03-02"_s, u"--to"_s, u"2024-03-31"_s},
         u"统计日期\t发送总量\t成功数\t失败数\t未知数\n2024-03-02\t80\t80\t0\t0\n"_s},
        {{u"--account"_s, u"demo"_s, u"replies"_s, u"--from"_s, u"2024-03-01"_s, u"--to"_s, u"2024-03-01"_s},
         u"回复时间\t手机号码\t接入号\t回复内容\n2024-03-01 09:30:00\t13800000003\t106900001001\t好的，谢谢\n"_s},
        {{u"--account"_s, u"demo"_s, u"agent-report"_s, u"shop02"_s, u"--from"_s, u"2024-03-01"_s, u"--to"_s,
          u"2024-03-01"_s},
         u"统计日期\t子帐号\t发送总量\t成功数\t失败数\t未知数\n2024-03-01\tshop02\t10\t10\t0\t0\n"_s},
        {{u"--account"_s, u"demo"_s, u"subaccount-products"_s, u"shop01"_s},
         u"产品编号\t产品名称\t条数\n1001\t行业短信\t300\n"_s},
    };
    for (const auto &c : cases) {
        const TRun r = Run(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
        // Compared as std::string so gtest prints both texts readably when they differ.
        EXPECT_EQ(r.out.toStdString(), c.out.toStdString());
    }
}

TEST_F(CliTest, JsonForScripts)
{
    // The subaccounts listing in JSON is an array with one object per sub-account; the loopback
    // gateway holds two.
    const TRun r = Run({u"--account"_s, u"demo"_s, u"--json"_s, u"subaccounts"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray a = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a.at(0).toObject().value(u"signature"_s).toString().toStdString(), "【小店】");
}

TEST_F(CliTest, PasswordFromStdinAndChange)
{
    // QString() leaves TELVORO_PASSWORD unset. The first stdin line is the account's password and
    // the second is the new one.
    TRun r = Run({u"--account"_s, u"demo"_s, u"--password-stdin"_s, u"change-password"_s}, QString(),
                 "demo123\nnew&pw\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(gw->Password(u"demo"_s).toStdString(), "new&pw");
    // A second run signed in with the new password shows the gateway accepted it.
    r = Run({u"--account"_s, u"demo"_s, u"balance"_s}, u"new&pw"_s);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

// Each failing case must give its exit status, name the problem on standard error, and print
// nothing on standard output.
TEST_F(CliTest, ExitStatusAndErrorText)
{
    const struct
    {
        const char *name;
        QStringList args;
        QString password;
        int exitCode;
        QString errContains;
    } cases[] = {
        {"wrong password", {u"--account"_s, u"demo"_s, u"balance"_s}, u"bad"_s, 1, u"密码错(errno: 102)"_s},
        {"no agent", {u"--account"_s, u"plain"_s, u"subaccounts"_s}, u"plain123"_s, 1, u"非代理帐号(errno: 112)"_s},
        {"no password", {u"--account"_s, u"demo"_s, u"balance"_s}, QString(), 2, u"TELVORO_PASSWORD"_s},
        {"password option refused", {u"--account"_s, u"demo"_s, u"--password"_s, u"x"_s, u"balance"_s},
         u"demo123"_s, 2, u"password"_s},
        {"no account", {u"balance"_s}, u"demo123"_s, 2, u"--account"_s},
        {"unknown command", {u"--account"_s, u"demo"_s, u"frobnicate"_s}, u"demo123"_s, 2, u"unknown command"_s},
        {"bad date", {u"--account"_s, u"demo"_s, u"report"_s, u"--from"_s, u"2024-3-1"_s, u"--to"_s, u"2024-03-02"_s},
         u"demo123"_s, 2, u"yyyy-MM-dd"_s},
        {"range reversed", {u"--account"_s, u"demo"_s, u"report"_s, u"--from"_s, u"2024-03-02"_s, u"--to"_s,
                            u"2024-03-01"_s},
         u"demo123"_s, 2, u"结束日期应大于等于起始日期！"_s},
        {"missing sub-account", {u"--account"_s, u"demo"_s, u"subaccount-products"_s}, u"demo123"_s, 2,
         u"sub-account"_s},
    };
    for (const auto &c : cases) {
        const TRun r = Run(c.args, c.password);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.errContains)) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.name;
    }

    // The address is kept before Stop, then passed to the run by hand with withServer false.
    const QString url = gw.ServerIp();
    gw->Stop();
    const TRun down = Run({u"--account"_s, u"demo"_s, u"--server"_s, url, u"balance"_s}, u"demo123"_s, {}, false);
    EXPECT_EQ(down.exitCode, 1);
    // The whole of standard error, after trimming, is this one sentence.
    EXPECT_EQ(down.err.trimmed().toStdString(), "请求服务器失败：无法连接服务器(errno: 7)");
}

TEST_F(CliTest, ServerInEveryFormTheSignInDialogAccepts)
{
    const QStringList servers{gw.ServerIp(), u"http://"_s + gw.ServerIp() + u"/"_s, u"HTTP://"_s + gw.ServerIp()};
    for (const QString &server : servers) {
        const TRun r = Run({u"--account"_s, u"demo"_s, u"--server"_s, server, u"balance"_s}, u"demo123"_s, {}, false);
        EXPECT_EQ(r.exitCode, 0) << server.toStdString() << ": " << r.err.toStdString();
    }
}

TEST_F(CliTest, TextThatIsNotUtf8IsRefused)
{
    // The bytes would otherwise reach the gateway as U+FFFD without a word.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TELVORO_PASSWORD"_s, TLoopbackGateway::Password());
    p.setProcessEnvironment(env);
    // The shell puts a lone byte 0351 into the --text argument, which is not valid UTF-8;
    // arguments passed through QProcess would be encoded as UTF-8. $0, $1 and $2 are the program,
    // the data folder and the server.
    p.start(u"/bin/sh"_s, {u"-c"_s, u"exec \"$0\" --data-dir \"$1\" --server \"$2\" --account demo send --to 13800000001 "
                                    "--text \"$(printf 'caf\\351')\""_s,
                           m_cli, m_dir.path(), gw.ServerIp()});
    ASSERT_TRUE(p.waitForFinished(30000));
    // Refused as a usage error, before anything is submitted.
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(u"--text is not valid UTF-8"_s));
    EXPECT_EQ(gw->SubmissionCount(), 0);
}

TEST_F(CliTest, WritesItsOwnPrivateLog)
{
    // A wrong password produces an error worth logging, and a known string to search the log for.
    const TRun r = Run({u"--account"_s, u"demo"_s, u"balance"_s}, u"Wr0ngPw"_s);
    EXPECT_EQ(r.exitCode, 1);
    QFile log(m_dir.filePath(u"logs/telvoro-cli.log"_s));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(u"telvoro-cli "_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"密码错(errno: 102)"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Wr0ngPw"_s)) << "the password must not be logged";
    // Masking out group and other read bits must leave nothing.
    EXPECT_EQ(log.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    // The window's log settings stay the window's.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"log4cplus.properties"_s)));
}

// Every row must exit with 2 and print nothing on standard output. The gateway's whole state is
// compared before and after, so no row may change anything there.
TEST_F(CliTest, SubAccountCommandsCheckLikeTheDialogs)
{
    const QStringList demo{u"--account"_s, u"demo"_s};
    const struct
    {
        const char *name;
        QStringList args;
        QString subPassword; // TELVORO_SUB_PASSWORD
        QString errContains;
    } cases[] = {
        {"no company name", {u"subaccount-add"_s, u"shop09"_s}, u"Aa1!aaaa"_s, u"企业名称不能为空！"_s},
        {"no password", {u"subaccount-add"_s, u"shop09"_s, u"--name"_s, u"九号店"_s}, QString(), u"密码不能为空！"_s},
        {"blank account", {u"subaccount-add"_s, u" "_s, u"--name"_s, u"九号店"_s}, u"x"_s, u"账号不能为空！"_s},
        {"extension not two digits", {u"subaccount-add"_s, u"shop09"_s, u"--name"_s, u"店"_s, u"--extno"_s, u"123"_s},
         u"x"_s, u"扩展码应为00-99！"_s},
        {"no amount", {u"recharge"_s, u"shop01"_s, u"--product"_s, u"1001"_s}, {}, u"请输入额度！"_s},
        {"zero amount", {u"recharge"_s, u"shop01"_s, u"--product"_s, u"1001"_s, u"--amount"_s, u"0"_s}, {},
         u"请输入额度！"_s},
        {"not a number", {u"recharge"_s, u"shop01"_s, u"--product"_s, u"1001"_s, u"--amount"_s, u"1e3"_s}, {},
         u"请输入额度！"_s},
        {"not our product", {u"recharge"_s, u"shop01"_s, u"--product"_s, u"2001"_s, u"--amount"_s, u"5"_s}, {},
         u"请选择产品！"_s},
        {"no product to cancel", {u"unsubscribe"_s, u"shop01"_s, u"--yes"_s}, {}, u"请选择要退订的产品！"_s},
        {"delete unconfirmed", {u"subaccount-delete"_s, u"shop02"_s}, {}, u"确认要删除子账号“shop02”吗？"_s},
        {"cancel unconfirmed", {u"unsubscribe"_s, u"shop01"_s, u"--product"_s, u"1001"_s}, {},
         u"确认要退订产品“行业短信”吗？"_s},
        {"password on the command line", {u"subaccount-add"_s, u"shop09"_s, u"--name"_s, u"店"_s, u"--password"_s,
                                          u"x"_s},
         u"x"_s, u"password"_s},
    };
    const QJsonObject before = gw->State();
    for (const auto &c : cases) {
        // Cleared on every row, so one row's sub-password cannot leak into the next; a null
        // subPassword leaves the variable unset.
        extraEnv.clear();
        if (!c.subPassword.isNull())
            extraEnv.insert(u"TELVORO_SUB_PASSWORD"_s, c.subPassword);
        const TRun r = Run(demo + c.args);
        EXPECT_EQ(r.exitCode, 2) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.errContains)) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.name;
    }
    EXPECT_EQ(gw->State(), before) << "nothing changed at the gateway";
}

TEST_F(CliTest, SubAccountLifeFromTheCommandLine)
{
    const QStringList demo{u"--account"_s, u"demo"_s};
    // The password from the environment; the extension code one more than the highest in use.
    extraEnv.insert(u"TELVORO_SUB_PASSWORD"_s, u"Aa1!secret"_s);
    TRun r = Run(demo + QStringList{u"subaccount-add"_s, u"shop09"_s, u"--name"_s, u"九号店"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Sub(u"shop09"_s), u"Aa1!secret|九号店|03|"_s);
    // Cleared, so the next add must read its sub-password from standard input.
    extraEnv.clear();

    // Or from the line after the account's password on standard input.
    r = Run(demo + QStringList{u"--password-stdin"_s, u"--json"_s, u"subaccount-add"_s, u"shop10"_s, u"--name"_s,
                               u"十号店"_s, u"--extno"_s, u"7"_s},
            QString(), "demo123\nBb2@other\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Sub(u"shop10"_s), u"Bb2@other|十号店|07|"_s);
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).object()[u"extno"_s].toString(), u"07"_s);

    // Balance moves to the sub-account and, with a negative amount, back.
    r = Run(demo + QStringList{u"recharge"_s, u"shop09"_s, u"--product"_s, u"1002"_s, u"--amount"_s, u"100"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The amount reaches the gateway as given, sign included.
    EXPECT_EQ(gw->LastRequest().Param(u"sendNum"_s), u"100"_s);
    r = Run(demo + QStringList{u"recharge"_s, u"shop09"_s, u"--product"_s, u"1002"_s, u"--amount"_s, u"-40"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(gw->LastRequest().Param(u"sendNum"_s), u"-40"_s);
    // The sub-account holds 100 - 40 = 60. The account's 1002 product, listed at 1200, is 1200 -
    // 100 + 40 = 1140.
    EXPECT_EQ(Sub(u"shop09"_s), u"Aa1!secret|九号店|03|1002=60"_s);
    EXPECT_EQ(gw->Balance(u"demo"_s, u"1002"_s), 1140);

    // Taking back more than it holds is the gateway's refusal, with the dialog's prefix.
    r = Run(demo + QStringList{u"recharge"_s, u"shop09"_s, u"--product"_s, u"1002"_s, u"--amount"_s, u"-61"_s});
    // -61 is one more than the 60 the sub-account holds.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(u"充值失败>>"_s)) << r.err.toStdString();

    // No answer: the result is unknown, and the text says to look before trying again.
    gw->FailNext({TSimFault::Kind::Delay, 0, {}}); // the sign-in goes through
    // Closes the connection on the recharge request, so the program cannot tell whether the
    // recharge was applied.
    gw->FailNext({TSimFault::Kind::Close, 0, {}});
    r = Run(demo + QStringList{u"recharge"_s, u"shop09"_s, u"--product"_s, u"1002"_s, u"--amount"_s, u"5"_s});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(u"充值失败>>请求服务器失败"_s)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"结果未知"_s)) << r.err.toStdString();

    r = Run(demo + QStringList{u"unsubscribe"_s, u"shop09"_s, u"--product"_s, u"1002"_s, u"--yes"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Unsubscribing hands back what the sub-account held, so product 1002 is at 1200 again.
    EXPECT_EQ(gw->Balance(u"demo"_s, u"1002"_s), 1200);
    r = Run(demo + QStringList{u"subaccount-delete"_s, u"shop09"_s, u"--yes"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(Sub(u"shop09"_s).isEmpty());
    // A second delete of the same name is refused by the gateway, with exit status 1 and errno
    // 114.
    r = Run(demo + QStringList{u"subaccount-delete"_s, u"shop09"_s, u"--yes"_s});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(), u"删除子账号失败>>子帐号不存在(errno: 114)"_s);
}
