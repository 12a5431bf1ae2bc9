// telvoro-cli as a script sees it: output, exit status and error text, against the loopback gateway.

#include "LoopbackGateway.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};
} // namespace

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

    TRun Run(QStringList args, const QString &password = TLoopbackGateway::Password(), const QByteArray &stdinText = {},
             bool withServer = true)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"TELVORO_PASSWORD"_s);
        env.remove(u"TELVORO_NEW_PASSWORD"_s);
        if (!password.isNull())
            env.insert(u"TELVORO_PASSWORD"_s, password);
        p.setProcessEnvironment(env);
        QStringList all{u"--data-dir"_s, m_dir.path()};
        if (withServer)
            all << u"--server"_s << gw.ServerIp();
        p.start(m_cli, all + args);
        p.write(stdinText);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QTemporaryDir m_dir;
    TLoopbackGateway gw;
    QString m_cli;
};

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
        EXPECT_EQ(r.out.toStdString(), c.out.toStdString());
    }
}

TEST_F(CliTest, JsonForScripts)
{
    const TRun r = Run({u"--account"_s, u"demo"_s, u"--json"_s, u"subaccounts"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray a = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a.at(0).toObject().value(u"signature"_s).toString().toStdString(), "【小店】");
}

TEST_F(CliTest, PasswordFromStdinAndChange)
{
    TRun r = Run({u"--account"_s, u"demo"_s, u"--password-stdin"_s, u"change-password"_s}, QString(),
                 "demo123\nnew&pw\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(gw->Password(u"demo"_s).toStdString(), "new&pw");
    r = Run({u"--account"_s, u"demo"_s, u"balance"_s}, u"new&pw"_s);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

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

    const QString url = gw.ServerIp();
    gw->Stop();
    const TRun down = Run({u"--account"_s, u"demo"_s, u"--server"_s, url, u"balance"_s}, u"demo123"_s, {}, false);
    EXPECT_EQ(down.exitCode, 1);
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
    p.start(u"/bin/sh"_s, {u"-c"_s, u"exec \"$0\" --data-dir \"$1\" --server \"$2\" --account demo send --to 13800000001 "
                                    "--text \"$(printf 'caf\\351')\""_s,
                           m_cli, m_dir.path(), gw.ServerIp()});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(u"--text is not valid UTF-8"_s));
    EXPECT_EQ(gw->SubmissionCount(), 0);
}

TEST_F(CliTest, WritesItsOwnPrivateLog)
{
    const TRun r = Run({u"--account"_s, u"demo"_s, u"balance"_s}, u"Wr0ngPw"_s);
    EXPECT_EQ(r.exitCode, 1);
    QFile log(m_dir.filePath(u"logs/telvoro-cli.log"_s));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(u"telvoro-cli "_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"密码错(errno: 102)"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Wr0ngPw"_s)) << "the password must not be logged";
    EXPECT_EQ(log.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    // The window's log settings stay the window's.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"log4cplus.properties"_s)));
}
