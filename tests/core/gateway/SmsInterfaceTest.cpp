// The gateway client against the in-process loopback gateway: requests as the gateway sees
// them, answers as the caller sees them, transport failures, and the temporary tables.

#include "LoopbackGateway.h"

#include "core/app/DataPaths.h"
#include "core/app/LogHandler.h"
#include "core/db/Database.h"
#include "core/gateway/HttpTransport.h"
#include "core/gateway/SmsInterface.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace
{
std::string S(const QString &s)
{
    return s.toStdString();
}

// Builds an answer that is sent exactly as given, as UTF-8 bytes, in place of the gateway's own.
TSimFault Raw(const QString &body)
{
    TSimFault f;
    f.kind = TSimFault::Kind::Raw;
    f.body = body.toUtf8();
    return f;
}

// Builds a fault of the given kind. The number is a status code, an HTTP status or a delay in
// milliseconds, whichever the kind uses.
TSimFault Fault(TSimFault::Kind kind, int value = 0)
{
    TSimFault f;
    f.kind = kind;
    f.value = value;
    return f;
}
} // namespace

class SmsInterfaceTest : public testing::Test
{
protected:
    // Each test gets its own errmsgs.ini, written by the loopback gateway into a temporary
    // directory, so texts such as 密码错 come from that file. Both timeouts start at 3000 ms.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(TLoopbackGateway::WriteErrMsgs(m_dir.path()));
        sms.SetErrMsgDir(m_dir.path());
        sms.SetTimeouts(3000, 3000);
    }

    // Signs in as the demo account; the returned error text is empty on success.
    QString SignIn()
    {
        return sms.Login(TLoopbackGateway::Account(), TLoopbackGateway::Password(), gw.UrlPrefix());
    }

    // Declared before gw and sms, so the directory is destroyed after both.
    QTemporaryDir m_dir;
    TLoopbackGateway gw;
    TSmsInterface sms;
};

// Signing in is the balance query: one GET to /msg/QueryBalanceNew with account and password in
// the query string. The products in its answer fill the list.
TEST_F(SmsInterfaceTest, LoginFillsProductsAndTheirTexts)
{
    ASSERT_EQ(S(SignIn()), "");
    EXPECT_TRUE(sms.IsLogin());
    EXPECT_EQ(S(sms.Account()), "demo");
    EXPECT_EQ(S(sms.GetProducts()), "行业短信，余量5000条；营销短信，余量1200条");
    QStringList names{u"stale"_s};
    // LoadProducts replaces the list's contents with the product names; the "stale" entry is gone
    // afterwards.
    sms.LoadProducts(names);
    EXPECT_EQ(names, (QStringList{u"行业短信"_s, u"营销短信"_s}));

    const TSimRequest req = gw->LastRequest();
    EXPECT_EQ(S(req.method), "GET");
    EXPECT_EQ(S(req.path), "/msg/QueryBalanceNew");
    EXPECT_EQ(req.query, "account=demo&pswd=demo123");
    EXPECT_TRUE(req.body.isEmpty());
}

TEST_F(SmsInterfaceTest, RemainCountBounds)
{
    // FailNext answers only the next request, here the sign-in. An empty or partly numeric count
    // gives 0 and " 7 " gives 7. Any index outside 0 to 3 gives 0.
    gw->FailNext(Raw(u"x,0\np1,100,A\np2,,B\np3,12abc,C\np4, 7 ,D\n"_s));
    ASSERT_EQ(S(SignIn()), "");
    const struct
    {
        int index;
        int count;
    } cases[] = {{-1, 0}, {0, 100}, {1, 0}, {2, 0}, {3, 7}, {4, 0}, {1000, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(sms.GetSmsRemainCount(c.index), c.count) << c.index;
}

TEST_F(SmsInterfaceTest, FailedLoginSignsOutAndEmptiesProducts)
{
    ASSERT_EQ(S(SignIn()), "");
    // A failed sign-in clears the signed-in state, the account and the products. So the balance
    // query afterwards goes out with both fields empty.
    EXPECT_EQ(S(sms.Login(u"demo"_s, u"wrong"_s, gw.UrlPrefix())), "密码错(errno: 102)");
    EXPECT_FALSE(sms.IsLogin());
    EXPECT_TRUE(sms.Account().isEmpty());
    EXPECT_TRUE(sms.Products().isEmpty());
    EXPECT_EQ(sms.GetSmsRemainCount(0), 0);
    // The next request goes out without the cleared account and password.
    sms.QueryBalance();
    EXPECT_EQ(gw->LastRequest().query, "account=&pswd=");
}

TEST_F(SmsInterfaceTest, AnswerWithoutCharsetIsReadAsUtf8OrGbk)
{
    TSimFault gbk;
    gbk.kind = TSimFault::Kind::Raw;
    // The body names no charset. The GBK bytes of the product name are decoded as GBK, and the
    // next answer, in UTF-8, is decoded as UTF-8.
    gbk.body = QByteArray("x,0\r\np1,9,") + "\xB6\xCC\xD0\xC5" + "\r\n"; // 短信 in GBK
    gw->FailNext(gbk);
    ASSERT_EQ(S(SignIn()), "");
    EXPECT_EQ(S(sms.GetProducts()), "短信，余量9条");
    gw->FailNext(Raw(u"x,0\np1,9,短信\n"_s));
    ASSERT_EQ(S(sms.QueryBalance()), "");
    EXPECT_EQ(S(sms.GetProducts()), "短信，余量9条");
}

TEST_F(SmsInterfaceTest, StatusOnlyBalanceAnswerSignsInWithoutProducts)
{
    // A status line with no product lines still signs in; its eight-digit first field does not
    // stop it.
    gw->FailNext(Raw(u"20240301,0"_s));
    EXPECT_EQ(S(SignIn()), "");
    EXPECT_TRUE(sms.IsLogin());
    EXPECT_TRUE(sms.Products().isEmpty());
    EXPECT_TRUE(sms.GetProducts().isEmpty());
}

// Transport and answer failures, each as the text the user sees.
struct FailureCase
{
    // Runs after sign-in and before the balance query whose error text is compared. After any of
    // these failures, the product list is empty.
    const char *name;
    std::function<void(TLoopbackGateway &, TSmsInterface &)> arrange;
    QString error;
};

class SmsInterfaceFailureTest : public SmsInterfaceTest, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(SmsInterfaceFailureTest, BecomesTheErrorText)
{
    ASSERT_EQ(S(SignIn()), "");
    GetParam().arrange(gw, sms);
    EXPECT_EQ(S(sms.QueryBalance()), S(GetParam().error));
    EXPECT_TRUE(sms.Products().isEmpty());
}

// An empty 200 body has its own text, 服务器无应答, with errno 0. Status 999 has no entry in
// errmsgs.ini, so it falls back to 未知错误.
INSTANTIATE_TEST_SUITE_P(
    Answers, SmsInterfaceFailureTest,
    testing::Values(
        FailureCase{"Http404",
                    [](TLoopbackGateway &, TSmsInterface &s) {
                        // Points the balance query at a path the loopback gateway does not serve,
                        // which gives its 404.
                        TGatewayPaths p = TGatewayPaths::Seeded();
                        p.Func_QueryBalance = u"msg/NoSuchOperation"_s;
                        s.SetPaths(p);
                    },
                    u"请求服务器失败(errno: 404)"_s},
        FailureCase{"Http500", [](TLoopbackGateway &g, TSmsInterface &) { g->FailNext(Fault(TSimFault::Kind::HttpStatus, 500)); },
                    u"请求服务器失败(errno: 500)"_s},
        FailureCase{"Refused",
                    [](TLoopbackGateway &g, TSmsInterface &s) {
                        // Stops the gateway and signs in again with its old address, so the next
                        // query meets a closed port: errno 7. The sign-in's own result is not
                        // checked.
                        const QString url = g.UrlPrefix();
                        g->Stop();
                        s.Login(u"demo"_s, u"demo123"_s, url);
                    },
                    u"请求服务器失败：无法连接服务器(errno: 7)"_s},
        FailureCase{"SlowerThanTheTimeOut",
                    [](TLoopbackGateway &g, TSmsInterface &s) {
                        // A 300 ms limit against a 3000 ms delay ends in errno 28.
                        s.SetTimeouts(300, 300);
                        g->FailNext(Fault(TSimFault::Kind::Delay, 3000));
                    },
                    u"请求服务器失败：连接超时(errno: 28)"_s},
        FailureCase{"ConnectionClosed", [](TLoopbackGateway &g, TSmsInterface &) { g->FailNext(Fault(TSimFault::Kind::Close)); },
                    u"请求服务器失败：连接中断(errno: 18)"_s},
        FailureCase{"NoComma", [](TLoopbackGateway &g, TSmsInterface &) { g->FailNext(Fault(TSimFault::Kind::NoComma)); },
                    u"未知错误(errno: -1)"_s},
        FailureCase{"StatusWithSpace", [](TLoopbackGateway &g, TSmsInterface &) { g->FailNext(Raw(u"x, 0\np1,1,a"_s)); },
                    u"未知错误(errno:  0)"_s},
        FailureCase{"EmptyBody", [](TLoopbackGateway &g, TSmsInterface &) { g->FailNext(Raw(QString())); },
                    u"请求服务器失败：服务器无应答(errno: 0)"_s},
        FailureCase{"StatusWithoutText", [](TLoopbackGateway &g, TSmsInterface &) { g->FailNext(Fault(TSimFault::Kind::Status, 999)); },
                    u"未知错误(errno: 999)"_s},
        FailureCase{"TooLarge",
                    [](TLoopbackGateway &g, TSmsInterface &s) {
                        // A 1024-byte limit against a body of over 4 KiB ends in errno 23.
                        s.SetMaxResponseBytes(1024);
                        g->FailNext(Raw(u"x,0\n"_s + QString(4096, u'a')));
                    },
                    u"请求服务器失败：应答过大(errno: 23)"_s}),
    [](const testing::TestParamInfo<FailureCase> &i) { return std::string(i.param.name); });

TEST_F(SmsInterfaceTest, ErrMsgsFileVariants)
{
    // The same line as GBK bytes; the row before holds it as UTF-8 after a byte-order mark, with
    // CRLF line ends.
    const QByteArray gbk = QByteArray("[Func_QueryBalance]\n102=") + "\xC3\xDC\xC2\xEB\xB4\xED" + "\n"; // 密码错
    const struct
    {
        const char *name;
        std::optional<QByteArray> file;
        QString status;
        QString text;
    } cases[] = {
        {"missing file", std::nullopt, u"102"_s, u"未知错误（缺少状态说明文件 errmsgs.ini）"_s},
        {"missing key", u"[Func_QueryBalance]\n101=无此帐号\n"_s.toUtf8(), u"102"_s, u"未知错误"_s},
        {"missing section", u"[Other]\n102=密码错\n"_s.toUtf8(), u"102"_s, u"未知错误"_s},
        {"empty value", u"[Func_QueryBalance]\n102=\n"_s.toUtf8(), u"102"_s, u"未知错误"_s},
        {"utf-8 with BOM", QByteArray("\xEF\xBB\xBF") + u"[Func_QueryBalance]\r\n102=密码错\r\n"_s.toUtf8(), u"102"_s,
         u"密码错"_s},
        {"gbk", gbk, u"102"_s, u"密码错"_s},
    };
    ASSERT_EQ(S(SignIn()), "");
    // Each case gets a new directory. SetErrMsgDir switches to it without signing in again.
    for (const auto &c : cases) {
        QTemporaryDir dir;
        if (c.file) {
            QFile f(dir.filePath(u"errmsgs.ini"_s));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.file);
        }
        sms.SetErrMsgDir(dir.path());
        EXPECT_EQ(S(sms.GetErrMsg(u"Func_QueryBalance"_s, c.status)), S(c.text)) << c.name;
        // The file is read anew for each lookup, also through a failed request.
        gw->FailNext(Fault(TSimFault::Kind::Status, 102));
        // A refused request shows whatever the current file gives, followed by "(errno: 102)".
        EXPECT_EQ(S(sms.QueryBalance()), S(c.text + u"(errno: 102)"_s)) << c.name;
    }
}

TEST_F(SmsInterfaceTest, ModifyPasswordChangesThePasswordOnlyOnSuccess)
{
    ASSERT_EQ(S(SignIn()), "");
    // A wrong old password is refused with 102, and the password in use stays the same.
    EXPECT_EQ(S(sms.ModifyPassword(u"wrong"_s, u"n&ew 1"_s)), "密码错(errno: 102)");
    EXPECT_EQ(S(sms.QueryBalance()), "") << "the old password still works";

    EXPECT_EQ(S(sms.ModifyPassword(u"demo123"_s, u"n&ew 1"_s)), "");
    const TSimRequest change = gw->Requests().at(gw->Requests().size() - 1);
    // The new password travels form-encoded in the POST body, with '&' as %26 and a space as '+',
    // and the gateway stores it as typed.
    EXPECT_EQ(change.body, "account=demo&pswd=demo123&newPswd=n%26ew+1");
    EXPECT_EQ(S(gw->Password(u"demo"_s)), "n&ew 1") << "the gateway got the password as typed";

    EXPECT_EQ(S(sms.QueryBalance()), "");
    // Later requests carry the new password.
    EXPECT_EQ(gw->LastRequest().query, "account=demo&pswd=n%26ew+1");
}

// The exact bodies of both submission kinds.
TEST_F(SmsInterfaceTest, SubmissionBodies)
{
    ASSERT_EQ(S(SignIn()), "");
    // Product index 0 sends product=1001 and index 1 sends 1002; -1, or an index past the list,
    // sends no product. sendTime is sent only when it is not empty, and needstatus is written as
    // true or false. The variable kind posts params to /msg/HttpVarSM, leaving '$' as it is and
    // escaping the braces.
    const struct
    {
        const char *name;
        bool variable;
        int product;
        QString values;
        QString msg;
        QString sendTime;
        bool needstatus;
        const char *path;
        QByteArray body;
    } cases[] = {
        {"normal now with product", false, 0, u"13800000001,13800000002"_s, u"你好"_s, QString(), false,
         "/msg/HttpBatchSendSM",
         "account=demo&pswd=demo123&mobile=13800000001%2C13800000002&msg=%E4%BD%A0%E5%A5%BD&needstatus=false"
         "&product=1001"},
        {"normal timed, index past the list", false, 2, u"13800000001"_s, u"a b&c+d"_s, u"20160822153000"_s, true,
         "/msg/HttpBatchSendSM",
         "account=demo&pswd=demo123&mobile=13800000001&msg=a+b%26c%2Bd&needstatus=true&sendTime=20160822153000"},
        {"normal, index -1", false, -1, u"13800000001"_s, u"x"_s, QString(), false, "/msg/HttpBatchSendSM",
         "account=demo&pswd=demo123&mobile=13800000001&msg=x&needstatus=false"},
        {"variable with product and time", true, 1, u"13800000001,张,3;13800000002,李,4"_s, u"{$var}好{$var}"_s,
         u"20160822153000"_s, false, "/msg/HttpVarSM",
         "account=demo&pswd=demo123&params=13800000001%2C%E5%BC%A0%2C3%3B13800000002%2C%E6%9D%8E%2C4"
         "&msg=%7B$var%7D%E5%A5%BD%7B$var%7D&needstatus=false&product=1002&sendTime=20160822153000"},
    };
    for (const auto &c : cases) {
        const QString error = c.variable ? sms.SendSmsVar(c.product, c.values, c.msg, c.sendTime, c.needstatus)
                                         : sms.SendSmsNormal(c.product, c.values, c.msg, c.sendTime, c.needstatus);
        EXPECT_EQ(S(error), "") << c.name;
        const TSimRequest req = gw->LastRequest();
        EXPECT_EQ(S(req.method), "POST") << c.name;
        EXPECT_EQ(S(req.path), c.path) << c.name;
        EXPECT_EQ(S(req.contentType), "application/x-www-form-urlencoded; charset=UTF-8") << c.name;
        EXPECT_EQ(req.body.toStdString(), c.body.toStdString()) << c.name;
        // Param decodes the body again, so what the gateway reads is compared with what was passed
        // in.
        EXPECT_EQ(S(req.Param(u"msg"_s)), S(c.msg)) << c.name << ": every character arrives";
    }
}

TEST_F(SmsInterfaceTest, SubmissionsUseUpBalanceAndReportGatewayStatus)
{
    ASSERT_EQ(S(SignIn()), "");
    // 71 characters bill as two units per number, so two numbers take 4 from product 1002, which
    // is index 1.
    const QString longText(71, u'字'); // two billing units
    EXPECT_EQ(S(sms.SendSmsNormal(1, u"13800000001,13800000002"_s, longText, {}, false)), "");
    EXPECT_EQ(gw->Balance(u"demo"_s, u"1002"_s), 1200 - 4);

    gw->FailSubmission(2, Fault(TSimFault::Kind::Status, 109));
    // The refusal carries status 109 and its text from errmsgs.ini.
    EXPECT_EQ(S(sms.SendSmsNormal(1, u"13800000001"_s, u"x"_s, {}, false)), "无发送额度(errno: 109)");
    EXPECT_EQ(gw->Balance(u"demo"_s, u"1002"_s), 1200 - 4) << "a refused batch costs nothing";
    // The gateway refuses a ten-digit number with status 107.
    EXPECT_EQ(S(sms.SendSmsNormal(0, u"1380000000"_s, u"x"_s, {}, false)), "包含错误的手机号码(errno: 107)");
}

// A long run of the loopback gateway (a benchmark sends millions of numbers) keeps bounded
// memory: every request is counted and only the last ones kept, in order; accepted recipients
// are counted and listed only when asked for (as tests do).
TEST_F(SmsInterfaceTest, TheLoopbackGatewayCountsEveryRequestAndKeepsTheLastOnes)
{
    // Only the last two requests are kept, and accepted numbers are not listed, while both counts
    // still go on.
    gw->KeepRequests(2);
    gw->KeepAcceptedNumbers(false);
    ASSERT_EQ(S(SignIn()), "");
    for (const QString &numbers : {u"13800000001,13800000002"_s, u"13800000003"_s, u"13800000004"_s})
        EXPECT_EQ(S(sms.SendSmsNormal(1, numbers, u"x"_s, {}, false)), "");
    // The sign-in plus three batches make 4 requests. The two kept ones start at index 2, counting
    // from 0.
    EXPECT_EQ(gw->RequestCount(), 4);
    qint64 first = -1;
    const QList<TSimRequest> kept = gw->KeptRequests(&first);
    EXPECT_EQ(first, 2);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(S(kept[0].Param(u"mobile"_s)), "13800000003");
    EXPECT_EQ(S(kept[1].Param(u"mobile"_s)), "13800000004");
    EXPECT_EQ(S(gw->LastRequest().Param(u"mobile"_s)), "13800000004");
    // Three batches were accepted, holding 2 + 1 + 1 = 4 recipients.
    EXPECT_EQ(gw->AcceptedCount(), 3);
    EXPECT_EQ(gw->AcceptedRecipientCount(), 4);
    EXPECT_TRUE(gw->AcceptedNumbers().isEmpty());

    // Asked for the full record again, it keeps everything from then on.
    gw->KeepRequests(-1);
    gw->KeepAcceptedNumbers(true);
    // ClearRequests resets the count, so the first kept index goes back to 0.
    gw->ClearRequests();
    EXPECT_EQ(gw->RequestCount(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(S(sms.SendSmsNormal(1, u"1380000001%1"_s.arg(i), u"x"_s, {}, false)), "");
    EXPECT_EQ(gw->KeptRequests(&first).size(), 3);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(gw->AcceptedNumbers(), (QStringList{u"13800000010"_s, u"13800000011"_s, u"13800000012"_s}));
}

// Closing the program: a query waiting for a gateway that does not answer stops at once, later
// queries do not start, while a batch under way runs to its answer (the send records it).
TEST_F(SmsInterfaceTest, QuittingStopsWaitingQueriesButNotABatch)
{
    ASSERT_EQ(S(SignIn()), "");
    sms.SetTimeouts(3000, 60000);
    // Resumes queries when the test ends, also on an early return from a failed assertion.
    // AbortQueries is called on the class, not on this object, so it would otherwise keep stopping
    // later queries.
    struct TResume
    {
        ~TResume() { THttpTransport::ResumeQueries(); }
    } resume;

    gw->FailNext(Fault(TSimFault::Kind::Delay, 30000));
    QString queryError;
    std::thread query([&] { queryError = sms.QueryBalance(); });
    // The pause lets the query reach the gateway before the batch starts and before AbortQueries
    // is called.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // From here on, every submission answers 1500 ms late.
    gw->FailEverySubmission(Fault(TSimFault::Kind::Late, 1500));
    QString batchError = u"not run"_s;
    std::thread batch([&] { batchError = sms.SendSmsNormal(1, u"13800000001"_s, u"x"_s, {}, false); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    THttpTransport::AbortQueries();
    query.join();
    batch.join();
    EXPECT_NE(S(queryError), "") << "the waiting query was answered instead of stopped";
    EXPECT_EQ(S(batchError), "") << "the batch in flight was stopped";
    // The batch was answered and billed one unit to product 1002.
    EXPECT_EQ(gw->Balance(u"demo"_s, u"1002"_s), 1200 - 1);
    EXPECT_NE(S(sms.QueryBalance()), "") << "a query started after quitting went out";

    // After ResumeQueries, new queries go out again.
    THttpTransport::ResumeQueries();
    EXPECT_EQ(S(sms.QueryBalance()), "");
}

TEST_F(SmsInterfaceTest, LargeBatchReachesTheGateway)
{
    ASSERT_EQ(S(SignIn()), "");
    // 5000 numbers on product 1001 use up its demo balance of 5000 exactly.
    QStringList numbers;
    for (int i = 0; i < 5000; ++i)
        numbers << QString::number(13800000000LL + i);
    EXPECT_EQ(S(sms.SendSmsNormal(0, numbers.join(u','), u"通知"_s, {}, false)), "");
    EXPECT_EQ(gw->Balance(u"demo"_s, u"1001"_s), 0);
}

TEST_F(SmsInterfaceTest, LogMasksThePasswordAndNamesSkippedAnswerLines)
{
    const QString before = TDataPaths::DataDir();
    // The log goes under the temporary directory. The previous data directory is restored after
    // shutdown, if there was one.
    TDataPaths::SetDataDir(m_dir.path());
    TLogHandler::Init({}, {});
    // Trace entries are written only when the properties file asks for them.
    const QString props = m_dir.filePath(TLogHandler::PropertiesFileName());
    QFile f(props);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    text.replace("rootLogger=DEBUG", "rootLogger=TRACE");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    TLogHandler::Init({}, {});

    ASSERT_EQ(S(SignIn()), "");
    EXPECT_EQ(S(sms.SendSmsNormal(0, u"13800000001"_s, u"hello"_s, {}, false)), "");
    TReportLines report;
    // The second data line has "1;1" as a count, so one row is stored and one line is warned
    // about.
    gw->FailNext(Raw(u"x,0\n20240301,1,1,0,0\n20240302,1;1,1,0,0\n"_s));
    EXPECT_EQ(S(sms.QueryReport(QDate(2024, 3, 1), QDate(2024, 3, 2), report)), "");
    EXPECT_EQ(report.rows.size(), 1);
    TLogHandler::Shutdown();
    if (!before.isEmpty())
        TDataPaths::SetDataDir(before);

    QFile log(m_dir.filePath(u"logs/A.log"_s));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    // The submission is logged with its password masked, and the password itself appears nowhere
    // in the file.
    EXPECT_TRUE(lines.contains("account=demo&pswd=***&mobile=13800000001&msg=hello")) << lines.toStdString();
    EXPECT_FALSE(lines.contains("demo123"));
    EXPECT_TRUE(lines.contains("[WARN] QueryReport: skipped 1 malformed line(s) of the answer, the first: "
                               "20240302,1;1,1,0,0"))
        << lines.toStdString();
}

TEST_F(SmsInterfaceTest, SubAccountManagementBodies)
{
    ASSERT_EQ(S(SignIn()), "");
    // Deleting an unknown sub-account gives 114. The body still names every field, empty, with
    // action=1.
    EXPECT_EQ(S(sms.DeleteSubAccount(u"s1"_s)), "子帐号不存在(errno: 114)");
    EXPECT_EQ(gw->LastRequest().body,
              "account=demo&pswd=demo123&action=1&subAccount=s1&subPassword=&trueName=&contactMobile=&extno=&signature=");

    // Adding sends action=0. Param shows that the name and the signature, both containing '&',
    // arrive whole.
    EXPECT_EQ(S(sms.AddSubAccount(u"s9"_s, u"pw"_s, u"A&B 店"_s, u"13800000009"_s, u"809"_s, u"【A&B】"_s)), "");
    const TSimRequest add = gw->LastRequest();
    EXPECT_EQ(S(add.Param(u"action"_s)), "0");
    EXPECT_EQ(S(add.Param(u"trueName"_s)), "A&B 店") << "a name with & arrives whole";
    EXPECT_EQ(S(add.Param(u"signature"_s)), "【A&B】");

    QList<TSubAccountInfo> list;
    ASSERT_EQ(S(sms.GetSubAccount(&list)), "");
    // The demo gateway starts with two sub-accounts, so the added one comes third.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(S(list.at(2).trueName), "A&B 店");
    EXPECT_EQ(S(sms.DeleteSubAccount(u"s9"_s)), "");

    // Trimmed records, short lines skipped; a status-only answer leaves the list as it was.
    gw->FailNext(Raw(u"x,0\r\ns1, 张三 ,800, 【店】\r\ns2,short\r\n"_s));
    ASSERT_EQ(S(sms.GetSubAccount(&list)), "");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(S(list.at(0).trueName), "张三");
    EXPECT_EQ(S(list.at(0).signature), "【店】");
    gw->FailNext(Raw(u"x,0\n"_s));
    ASSERT_EQ(S(sms.GetSubAccount(&list)), "");
    EXPECT_EQ(list.size(), 1);
}

TEST_F(SmsInterfaceTest, IsAgentUser)
{
    ASSERT_EQ(S(SignIn()), "");
    EXPECT_TRUE(sms.IsAgentUser());
    // The plain account signs in but is not an agent.
    EXPECT_EQ(S(sms.Login(TLoopbackGateway::PlainAccount(), TLoopbackGateway::PlainPassword(), gw.UrlPrefix())), "");
    EXPECT_FALSE(sms.IsAgentUser());
    ASSERT_EQ(S(SignIn()), "");
    gw->FailNext(Fault(TSimFault::Kind::HttpStatus, 500));
    EXPECT_FALSE(sms.IsAgentUser()) << "any failure of the listing means no agent";
}

TEST_F(SmsInterfaceTest, SubAccountProducts)
{
    ASSERT_EQ(S(SignIn()), "");
    // Subscribing sends type=1 and moves 200 from the demo's 1002 balance of 1200 to shop02.
    EXPECT_EQ(S(sms.AgentProductSubscribe(u"shop02"_s, u"1002"_s, u"200"_s)), "");
    EXPECT_EQ(gw->LastRequest().body, "account=demo&pswd=demo123&type=1&subAccount=shop02&productId=1002&sendNum=200");
    EXPECT_EQ(gw->Balance(u"demo"_s, u"1002"_s), 1000);

    // The "old" entry shows that the list is replaced, not appended to.
    QList<TSubAccountProductInfo> list{{u"old"_s, {}, {}, {}}};
    ASSERT_EQ(S(sms.AgentProductList(u"shop02"_s, list)), "");
    const TSimRequest req = gw->LastRequest();
    EXPECT_EQ(req.body, "account=demo&pswd=demo123&type=3&subAccount=shop02&productId=&sendNum=");
    // The listing's content type names no charset, unlike that of the submissions.
    EXPECT_EQ(S(req.contentType), "application/x-www-form-urlencoded");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(S(list.at(0).productId), "1002");
    EXPECT_EQ(S(list.at(0).sendNum), "200");
    EXPECT_EQ(S(list.at(0).productName), "营销短信");

    EXPECT_EQ(S(sms.AgentProductUnsubscribe(u"shop02"_s, u"1002"_s)), "");
    // type=2 gives the 200 back to the account.
    EXPECT_EQ(gw->LastRequest().body, "account=demo&pswd=demo123&type=2&subAccount=shop02&productId=1002&sendNum=");
    EXPECT_EQ(gw->Balance(u"demo"_s, u"1002"_s), 1200);
    // An answer that also holds other sub-accounts' lines gives only shop02's; only other
    // sub-accounts' lines empty the list.
    gw->FailNext(Raw(u"x,0\nshop01,1001,300,行业短信\nshop02,1002,5,营销短信\n"_s));
    ASSERT_EQ(S(sms.AgentProductList(u"shop02"_s, list)), "");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(S(list.at(0).sendNum), "5");
    gw->FailNext(Raw(u"x,0\nshop01,1001,300,行业短信\n"_s));
    ASSERT_EQ(S(sms.AgentProductList(u"shop02"_s, list)), "");
    EXPECT_TRUE(list.isEmpty());
    // Subscribing an unknown sub-account gives 114.
    EXPECT_EQ(S(sms.AgentProductSubscribe(u"nobody"_s, u"1002"_s, u"1"_s)), "子帐号不存在(errno: 114)");
}

// The product list goes out in the GBK form: a gateway that reads that form as GBK finds a
// Chinese sub-account's name, and lists its products.
TEST_F(SmsInterfaceTest, ProductListOfAChineseSubAccountTravelsAsGbk)
{
    QByteArray state = TGatewaySim::DemoState();
    // Renames a demo sub-account to a name that needs non-ASCII bytes; LoadState takes the edited
    // state.
    state.replace("\"shop01\"", "\"分店1\"");
    ASSERT_TRUE(gw->LoadState(state));
    ASSERT_EQ(S(SignIn()), "");

    QList<TSubAccountProductInfo> list;
    ASSERT_EQ(S(sms.AgentProductList(u"分店1"_s, list)), "");
    const TSimRequest req = gw->LastRequest();
    // The body holds the GBK bytes of the name, the same ones as in the protocol test, and Param
    // decodes them back.
    EXPECT_EQ(req.body, "account=demo&pswd=demo123&type=3&subAccount=%B7%D6%B5%EA1&productId=&sendNum=");
    EXPECT_EQ(S(req.Param(u"subAccount"_s)), "分店1");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(S(list.at(0).productName), "行业短信");
    EXPECT_EQ(S(list.at(0).sendNum), "300");

    // Recharging the same sub-account uses the UTF-8 form, and the gateway finds it too.
    EXPECT_EQ(S(sms.AgentProductSubscribe(u"分店1"_s, u"1002"_s, u"20"_s)), "");
    // The same name in the recharge body as UTF-8 bytes.
    EXPECT_EQ(gw->LastRequest().body, "account=demo&pswd=demo123&type=1&subAccount=%E5%88%86%E5%BA%971&productId=1002&sendNum=20");
}

// Reports and replies into the connection's temporary tables.
class QueryTablesTest : public SmsInterfaceTest
{
protected:
    void SetUp() override
    {
        SmsInterfaceTest::SetUp();
        // Opens a database file with key "k". The temporary tables exist only on this connection,
        // which is the one the query methods are given.
        ASSERT_TRUE(db.open(m_dir.filePath(u"t.db"_s), u"k"_s));
        ASSERT_TRUE(db.exec(
            u"create temp table tmpQueryReport ([ID] integer PRIMARY KEY, [SumDate] datetime, [TotalCount] integer, "
            "[SendCount] integer, [FailCount] integer, [UnknownCount] integer);"
            "create temp table tmpQueryAgentReport ([ID] integer PRIMARY KEY, [SumDate] datetime, [SubAccount] "
            "varchar(80), [TotalCount] integer, [SendCount] integer, [FailCount] integer, [UnknownCount] integer);"
            "create temp table tmpQueryReply ([ID] integer PRIMARY KEY, [Checked] varchar(1) DEFAULT('0'), "
            "[FromNumber] varchar(40), [ToNumber] varchar(40), [ToTime] datetime, [Note] text);"_s))
            << S(db.errorText());
        ASSERT_EQ(S(SignIn()), "");
    }

    // Joins each row's columns with '|', every value as text, so a whole table compares as one
    // string list.
    QStringList Rows(const QString &sql)
    {
        QStringList rows;
        Statement st(db, sql);
        while (st.step()) {
            QStringList cols;
            for (int i = 0; i < st.columnCount(); ++i)
                cols << st.columnText(i);
            rows << cols.join(u'|');
        }
        EXPECT_TRUE(st.ok()) << S(st.errorText());
        return rows;
    }

    Database db;
    const QDate from{2024, 3, 1};
    const QDate to{2024, 3, 31};
};

TEST_F(QueryTablesTest, ReportRowsReplaceThePreviousOnes)
{
    // Dates go out as yyyyMMdd, and the demo gateway's two March rows fill the table.
    ASSERT_EQ(S(sms.QueryReport(db, from, to)), "");
    EXPECT_EQ(gw->LastRequest().query, "account=demo&pswd=demo123&startDate=20240301&endDate=20240331");
    EXPECT_EQ(S(gw->LastRequest().path), "/msg/QueryReport");
    const QString sql = u"select SumDate,TotalCount,SendCount,FailCount,UnknownCount from tmpQueryReport order by ID"_s;
    EXPECT_EQ(Rows(sql), (QStringList{u"2024-03-01|120|118|1|1"_s, u"2024-03-02|80|80|0|0"_s}));

    // One unreadable line costs that line only: the others are stored, the count is told.
    int skipped = -1;
    // Of the four lines, two are stored. The short date and the count full of quotes and
    // semicolons are skipped and counted; the latter is stored nowhere.
    gw->FailNext(Raw(u"x,0\n20160822,100,98,1,1\n20160823,,,,\n2016082,1,1,1,1\n20160824,');drop table x;--,1,1,1\n"_s));
    ASSERT_EQ(S(sms.QueryReport(db, from, to, &skipped)), "");
    const QStringList expected{u"2016-08-22|100|98|1|1"_s, u"2016-08-23|0|0|0|0"_s};
    EXPECT_EQ(Rows(sql), expected);
    EXPECT_EQ(skipped, 2);

    // A failure leaves the table as it is; a status-only answer is a range without sends.
    gw->FailNext(Fault(TSimFault::Kind::HttpStatus, 500));
    EXPECT_EQ(S(sms.QueryReport(db, from, to)), "请求服务器失败(errno: 500)");
    EXPECT_EQ(Rows(sql), expected);
    gw->FailNext(Raw(u"x,0\n"_s));
    EXPECT_EQ(S(sms.QueryReport(db, from, to, &skipped)), "");
    EXPECT_TRUE(Rows(sql).isEmpty());
    EXPECT_EQ(skipped, 0);
}

TEST_F(QueryTablesTest, ReplyRows)
{
    // A gateway's reply line: sender, receiving number, time, text.
    gw->FailNext(Raw(u"x,0\n 13800000001 ,1069,20240301093000, 好的，我'来 \n13800000002,1069,202403010930,a,b\n"_s));
    ASSERT_EQ(S(sms.QueryReply(db, from, to)), "");
    EXPECT_EQ(S(gw->LastRequest().path), "/msg/QueryMo");
    EXPECT_EQ(Rows(u"select Checked,FromNumber,ToNumber,ToTime,Note from tmpQueryReply order by ID"_s),
              (QStringList{u"0|13800000001|1069|2024-03-01 09:30:00|好的，我'来"_s, u"0|13800000002|1069||a,b"_s}));

    // The loopback gateway answers in the same order: the customers are the senders.
    ASSERT_EQ(S(sms.QueryReply(db, from, to)), "");
    EXPECT_EQ(Rows(u"select FromNumber,ToNumber from tmpQueryReply order by ID"_s),
              (QStringList{u"13800000003|106900001001"_s, u"13800000004|106900001001"_s}));
}

TEST_F(QueryTablesTest, AgentReportKeepsTheRequestedSubAccount)
{
    // The sub-account is not sent: lines for other sub-accounts are dropped after the answer comes
    // back, leaving one shop01 row.
    ASSERT_EQ(S(sms.QueryAgentReport(db, u"shop01"_s, from, to)), "");
    EXPECT_EQ(gw->LastRequest().query, "account=demo&pswd=demo123&startDate=20240301&endDate=20240331")
        << "the sub-account is not sent";
    EXPECT_EQ(Rows(u"select SumDate,SubAccount,TotalCount,SendCount,FailCount,UnknownCount from tmpQueryAgentReport"_s),
              (QStringList{u"2024-03-01|shop01|40|39|1|0"_s}));

    // A range in which the sub-account sent nothing: no rows, not the last query's.
    ASSERT_EQ(S(sms.QueryAgentReport(db, u"shop02"_s, QDate(2026, 1, 1), QDate(2026, 12, 31))), "");
    EXPECT_EQ(Rows(u"select count(*) from tmpQueryAgentReport"_s), QStringList{u"0"_s});
    ASSERT_EQ(S(sms.QueryAgentReport(db, u"shop01"_s, from, to)), "");

    // Signed in as a non-agent, the query gives 112, and the table keeps the one row stored just
    // before.
    sms.Login(TLoopbackGateway::PlainAccount(), TLoopbackGateway::PlainPassword(), gw.UrlPrefix());
    EXPECT_EQ(S(sms.QueryAgentReport(db, u"shop01"_s, from, to)), "非代理帐号(errno: 112)");
    EXPECT_EQ(Rows(u"select count(*) from tmpQueryAgentReport"_s), QStringList{u"1"_s});
}

// The UI thread's balance refresh and the worker's submission on the one object at once.
TEST_F(SmsInterfaceTest, BalanceAndSubmissionRunTogether)
{
    ASSERT_EQ(S(SignIn()), "");
    constexpr int rounds = 150;
    std::atomic<int> sendFailures{0};
    // The worker sends 150 batches on product 0 while this thread refreshes the balance. Every
    // refresh must still show two products.
    std::thread worker([&] {
        for (int i = 0; i < rounds; ++i)
            if (!sms.SendSmsNormal(0, u"13800000001"_s, u"x"_s, {}, false).isEmpty())
                ++sendFailures;
    });
    int balanceFailures = 0;
    for (int i = 0; i < rounds; ++i) {
        if (!sms.QueryBalance().isEmpty())
            ++balanceFailures;
        EXPECT_EQ(sms.Products().size(), 2);
        sms.GetProducts();
    }
    worker.join();
    EXPECT_EQ(sendFailures, 0);
    EXPECT_EQ(balanceFailures, 0);
    // Every batch was billed to 1001, so 5000 - 150 = 4850 remains.
    EXPECT_EQ(gw->Balance(u"demo"_s, u"1001"_s), 5000 - rounds);
    // A balance refresh never leaves a submission without its product.
    int withoutProduct = 0;
    // Every submission made during the run must carry product=1001.
    for (const TSimRequest &r : gw->Requests())
        if (r.path == u"/msg/HttpBatchSendSM" && r.Param(u"product"_s) != u"1001")
            ++withoutProduct;
    EXPECT_EQ(withoutProduct, 0);
}
