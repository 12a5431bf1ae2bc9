// telvoro-cli send / send-var as a script sees them: the page's checks, exit status, summary,
// and the send recorded in the account's history.
#include "LoopbackGateway.h"
#include "CliRun.h"

#include "core/account/SignIn.h"
#include "core/customers/CustomerType.h"
#include "core/db/DataModule.h"
#include "core/gateway/GatewayPaths.h"
#include "core/gateway/SmsInterface.h"
#include "core/sending/SendJournal.h"
#include "core/sending/SendSession.h"
#include "core/office/XlsxWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using TRun = TCliRun;

// Fixture for running the built telvoro-cli as a child process. Each test gets a fresh temporary
// data directory and a loopback gateway. Tests check only what the program prints and exits with,
// what the gateway received, and what the data directory holds afterwards.
class CliSend : public ::testing::Test
{
protected:
    // Stops at once if the binary is absent. It also writes the gateway's error-message files into
    // the data directory, which lets the program turn a refusal such as errno 101 into readable
    // text.
    void SetUp() override
    {
        m_cli = QStringLiteral(TELVORO_BINARY_DIR "/bin/telvoro-cli");
        ASSERT_TRUE(QFileInfo::exists(m_cli)) << "telvoro-cli is built with the tests";
        ASSERT_TRUE(TLoopbackGateway::WriteErrMsgs(m_dir.path()));
    }

    // The password goes in through TELVORO_PASSWORD, so the program never waits for input. The
    // data directory, server and account are put in front of every argument list. The result holds
    // the exit code and stdout and stderr, each read as UTF-8.
    TRun Run(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TELVORO_PASSWORD"), TLoopbackGateway::Password());
        p.setProcessEnvironment(env);
        p.start(m_cli, QStringList{QStringLiteral("--data-dir"), m_dir.path(), QStringLiteral("--server"), gw.ServerIp(),
                                   QStringLiteral("--account"), TLoopbackGateway::Account()} +
                           args);
        // A run that has not finished after 60 seconds fails the expectation, but the partial
        // output is still returned, so the test's own checks report what went wrong.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    /// The last submission (a send ends with a balance query after it).
    TSimRequest LastSubmission()
    {
        // The list is scanned from the end because a send finishes with a balance query after its
        // POST. A default TSimRequest is returned when no POST was made.
        const QList<TSimRequest> all = gw->Requests();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->method == QLatin1String("POST"))
                return *it;
        return {};
    }

    // The bytes are written as given, so CRLF line ends and GBK bytes reach the program unchanged.
    // The QFile destructor closes and flushes the file before the program is started.
    QString WriteFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    QTemporaryDir m_dir;
    TLoopbackGateway gw;
    QString m_cli;
};

// The numbers file mixes CRLF, a blank line, a "Tel:" prefix and a repeated number, and --to
// repeats one more. The gateway must get the three distinct numbers in first-seen order in a
// single submission. The apostrophe and "%" in the text check that it arrives unaltered.
TEST_F(CliSend, SendsEachNumberOnceAndRecordsItInTheAccountsHistory)
{
    const QString file = WriteFile(QStringLiteral("numbers.txt"), "13800000001\r\n\r\nTel:13800000002,13800000001\r\n");
    const QString text = QStringLiteral("it's 100% 你好");
    const TRun r = Run({QStringLiteral("send"), QStringLiteral("--yes"), QStringLiteral("--text"), text, QStringLiteral("--numbers"), file,
                        QStringLiteral("--to"), QStringLiteral("13900000003,13800000002")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("发送完成！共提交3条，成功3条，失败0条。"));
    EXPECT_EQ(gw->SubmissionCount(), 1);
    EXPECT_EQ(LastSubmission().Param(QStringLiteral("mobile")),
              QStringLiteral("13800000001,13800000002,13900000003"));
    EXPECT_EQ(LastSubmission().Param(QStringLiteral("msg")), text);

    // The data directory is opened only after the program has exited, to read the history it left:
    // one record of SendType 1 for three numbers, joined to the signed-in user, with three
    // successful recipient states.
    TDataModule1 dm(m_dir.path());
    ASSERT_TRUE(dm.IsOpen());
    Statement q(dm.Db(), QStringLiteral("select r.SendType,r.SmsNote,r.SendCount,u.UserName,"
                                        "(select count(*) from SmsRecipientStates d where d.RecordId=r.ID and d.Success=1) "
                                        "from SmsRecords r join SysUserInfo u on u.ID=r.UserId"));
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.columnText(0), QStringLiteral("1"));
    EXPECT_EQ(q.columnText(1), text);
    EXPECT_EQ(q.columnInt(2), 3);
    EXPECT_EQ(q.columnText(3), TLoopbackGateway::Account());
    EXPECT_EQ(q.columnInt(4), 3);
    EXPECT_FALSE(q.step());
}

// A numbers file of one line of several megabytes, with GBK text around the numbers and one
// number across the first megabyte's end: read in blocks, every number found once, in order.
TEST_F(CliSend, NumbersFileOfOneEndlessLine)
{
    // The name bytes sit on both sides of the numbers, so the reader must find digits inside text
    // that is not UTF-8.
    const QByteArray gbkName("\xd5\xc5\xc8\xfd"); // 张三 in GBK
    QByteArray line = gbkName + "13800000001;";
    // After this padding the line is (1 << 20) - 5 bytes long. The 11-digit number that follows
    // therefore starts 5 bytes before the 1 MiB mark and ends 6 bytes after it, so a block reader
    // must join the two blocks to find it.
    line += QByteArray((1 << 20) - 5 - line.size(), 'x');
    line += "13800000002" + gbkName; // crosses the first megabyte's end
    line += QByteArray(2 << 20, 'y');
    // The repeated 13800000001 at the far end must be dropped, so the submission lists three
    // numbers in order of first appearance.
    line += "13800000001 13800000003";
    const QString file = WriteFile(QStringLiteral("endless.txt"), line);
    const TRun r = Run({QStringLiteral("send"), QStringLiteral("--yes"), QStringLiteral("--text"),
                        QStringLiteral("【店】你好，回T退订"), QStringLiteral("--numbers"), file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(LastSubmission().Param(QStringLiteral("mobile")),
              QStringLiteral("13800000001,13800000002,13800000003"));
    // An unreadable numbers file ends the run with the message and the path on stderr.
    EXPECT_EQ(Run({QStringLiteral("send"), QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--numbers"),
                   m_dir.filePath(QStringLiteral("missing.txt"))})
                  .err.trimmed(),
              QStringLiteral("无法打开文件！ ") + m_dir.filePath(QStringLiteral("missing.txt")));
}

// Each case must be refused before any submission. Exit status 1 marks a refusal by the page's
// checks. Exit status 2 marks a command-line error, where stderr only has to name the option at
// fault. After all cases the gateway must have seen no submission and the history must hold no
// record.
TEST_F(CliSend, ChecksOfThePageRefuseBeforeAnythingIsSent)
{
    const QString noNumbers = WriteFile(QStringLiteral("none.txt"), "no numbers here\n");
    const QString longText(10000, QChar(0x4F60)); // 150 units a message
    const struct
    {
        QStringList args;
        int exitCode;
        QString message;
    } cases[] = {
        {{QStringLiteral("send"), QStringLiteral("--text"), QStringLiteral("  "), QStringLiteral("--to"),
          QStringLiteral("13800000001")},
         1, QStringLiteral("请输入短信内容！")},
        {{QStringLiteral("send"), QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--numbers"), noNumbers},
         1, QStringLiteral("请设置接收短信的手机号码！")},
        {{QStringLiteral("send"), QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--to"),
          QStringLiteral("13800000001"), QStringLiteral("--product"), QStringLiteral("9")},
         1, QStringLiteral("请选择产品！")},
        {{QStringLiteral("send"), QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--to"),
          QStringLiteral("13800000001"), QStringLiteral("--at"), QStringLiteral("2020-01-01 08:00:00")},
         1, QStringLiteral("设置的定时发送时间无效！")},
        {{QStringLiteral("send"), QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--to"),
          QStringLiteral("13800000001"), QStringLiteral("--survey"), QString()},
         1, QStringLiteral("请设置调查短信回复关键字！")},
        // 9 numbers x 150 units against a balance of 1200 on the second product
        {{QStringLiteral("send"), QStringLiteral("--text"), longText, QStringLiteral("--product"), QStringLiteral("1"),
          QStringLiteral("--to"),
          QStringLiteral("13800000001,13800000002,13800000003,13800000004,13800000005,13800000006,13800000007,"
                         "13800000008,13800000009")},
         1, QStringLiteral("短信余量不足！")},
        {{QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("13800000001")}, 2, QStringLiteral("--text")},
        {{QStringLiteral("send"), QStringLiteral("--text"), QStringLiteral("x")}, 2, QStringLiteral("--numbers")},
        {{QStringLiteral("send"), QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--to"),
          QStringLiteral("13800000001"), QStringLiteral("--at"), QStringLiteral("tomorrow")},
         2, QStringLiteral("--at")},
    };
    // Each case runs against the same data directory and gateway, so the final counts cover every
    // case together.
    for (const auto &c : cases) {
        const TRun r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message.toStdString() << " / " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    EXPECT_EQ(gw->SubmissionCount(), 0);
    TDataModule1 dm(m_dir.path());
    Statement q(dm.Db(), QStringLiteral("select count(*) from SmsRecords"));
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.columnInt(0), 0);
}

// The first submission is answered with status 101. The run exits with 1 and shows the gateway's
// error and its errno on stderr, and still prints the summary with one failure on stdout.
TEST_F(CliSend, RefusedBatchGivesTheGatewaysTextAndExitStatusOne)
{
    TSimFault fault;
    fault.kind = TSimFault::Kind::Status;
    fault.value = 101;
    gw->FailSubmission(1, fault);
    const TRun r = Run({QStringLiteral("send"), QStringLiteral("--yes"), QStringLiteral("--text"), QStringLiteral("x"),
                        QStringLiteral("--to"), QStringLiteral("13800000001")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("发送短信失败>>"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("(errno: 101)"))) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("发送完成！共提交1条，成功0条，失败1条。"));
}

// The gateway takes the second of three batches and then answers in a way that says nothing of
// it: that batch is "result unknown", and resending the unsent numbers sends the third batch
// only, never the second one again.
TEST_F(CliSend, AnAnswerThatSaysNothingLeavesTheBatchUnknownAndOutOfTheResend)
{
    {
        // The batch size is set to 50 before the program runs, so 120 numbers go out as 50, 50 and
        // 20. The scope closes this connection before the program opens the data.
        TDataModule1 dm(m_dir.path());
        ASSERT_TRUE(dm.IsOpen());
        dm.SetSystemParam(QStringLiteral("SmsSendNumberCountNormal"), QStringLiteral("50"));
    }
    struct Case
    {
        const char *name;
        TSimFault fault;
    };
    const Case cases[] = {
        {"HTTP 500", {TSimFault::Kind::AcceptHttp, 500, {}}},
        {"an empty body", {TSimFault::Kind::AcceptEmpty, 0, {}}},
        {"garbage", {TSimFault::Kind::AcceptRaw, 0, "<html><body>502 Bad Gateway</body></html>"}},
    };
    int caseNo = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList numbers;
        for (int i = 0; i < 120; ++i)
            numbers << QStringLiteral("139%1%2").arg(caseNo).arg(i, 7, 10, QLatin1Char('0'));
        ++caseNo;
        gw->ClearFaults();
        gw->ClearRequests();
        // The second submission is taken by the gateway but answered with a reply that cannot be
        // read. The program must then stop, leaving 50 sent, 50 unknown and 20 unsent.
        gw->FailSubmission(2, c.fault);
        // Accepted numbers are compared from this count on, so only this case's numbers are
        // checked against the first 100 it submitted.
        const int acceptedBefore = int(gw->AcceptedNumbers().size());
        TRun r = Run({QStringLiteral("send"), QStringLiteral("--yes"), QStringLiteral("--json"),
                      QStringLiteral("--text"), QStringLiteral("x"), QStringLiteral("--to"),
                      numbers.join(QLatin1Char(','))});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("提交结果未知>>"))) << r.err.toStdString();
        const QJsonObject sent = QJsonDocument::fromJson(r.out.toUtf8()).object();
        EXPECT_EQ(sent.value(QStringLiteral("sent")).toInt(), 50);
        EXPECT_EQ(sent.value(QStringLiteral("unknown")).toInt(), 50);
        EXPECT_EQ(sent.value(QStringLiteral("unsent")).toInt(), 20);
        EXPECT_EQ(gw->AcceptedNumbers().mid(acceptedBefore), numbers.mid(0, 100)) << "the gateway took two batches";

        gw->ClearFaults();
        gw->ClearRequests();
        // The resend of unsent numbers for this record must submit once, with just the last 20
        // numbers. The 50 of unknown result are not sent again.
        const QString id = QString::number(sent.value(QStringLiteral("recordId")).toInteger());
        r = Run({QStringLiteral("resend"), id, QStringLiteral("--unsent"), QStringLiteral("--yes")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(gw->SubmissionCount(), 1);
        EXPECT_EQ(LastSubmission().Param(QStringLiteral("mobile")), numbers.mid(100).join(QLatin1Char(',')));
    }
}

// A second program started while a send of this one waits for the gateway: it finds the send's
// lock held and leaves the send "sending", instead of marking it interrupted and offering its
// numbers for a resend.
TEST_F(CliSend, AProgramStartedDuringASendLeavesItSending)
{
    // This test process signs in and runs a send of its own through TSendSession. The gateway
    // holds the first submission for 4000 ms, which keeps the send waiting on the gateway while
    // the CLI runs.
    TDataModule1 dm(m_dir.path());
    ASSERT_TRUE(dm.IsOpen());
    ASSERT_TRUE(SignInLocalUser(dm, TLoopbackGateway::Account(), TLoopbackGateway::Password(), false));
    TSmsInterface sms;
    sms.SetPaths(TGatewayPaths::Read(dm));
    sms.SetErrMsgDir(m_dir.path());
    ASSERT_EQ(sms.Login(TLoopbackGateway::Account(), TLoopbackGateway::Password(), gw.UrlPrefix()), QString());
    TSimFault slow;
    slow.kind = TSimFault::Kind::Delay;
    slow.value = 4000;
    gw->FailSubmission(1, slow);

    TSendSession session(dm, sms);
    bool finished = false;
    QObject::connect(&session, &TSendSession::Finished, &session, [&finished] { finished = true; });
    TSendRequest request;
    request.Text = QStringLiteral("x");
    request.Numbers = QStringList{QStringLiteral("13800000001")};
    request.ProductIndex = 0;
    ASSERT_FALSE(session.Start(request));
    // Pumps the event loop in short slices for up to 30 seconds so the session's network replies
    // are handled in this thread. It returns the final value of the condition.
    const auto waitFor = [](const std::function<bool()> &done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return done();
    };
    // Once the gateway has the submission, the send is inside its 4-second wait, and the CLI is
    // started during that window.
    ASSERT_TRUE(waitFor([this] { return gw->SubmissionCount() == 1; }));

    // The record list must show the in-flight send as "sending", because its lock is held by this
    // process.
    const TRun r = Run({QStringLiteral("records"), QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray sends = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(sends.at(0).toObject().value(QStringLiteral("state")).toString(), QStringLiteral("sending"));

    // After the delayed answer arrives, the journal must show the same record finished as "done"
    // with one number sent.
    ASSERT_TRUE(waitFor([&finished] { return finished; }));
    TSendCounts counts;
    ASSERT_TRUE(TSendJournal::ReadCounts(dm.Db(), sends.at(0).toObject().value(QStringLiteral("recordId")).toInteger(),
                                         dm.UserId, counts));
    EXPECT_EQ(counts.StateName(), QStringLiteral("done"));
    EXPECT_EQ(counts.Sent, 1);
}

// A customer import from the command line while a send in another program is writing its
// journal (held here for a second and a half): the import waits for the write and succeeds.
TEST_F(CliSend, ACustomerImportWaitsForASendsWriteAndSucceeds)
{
    TDataModule1 dm(m_dir.path());
    ASSERT_TRUE(dm.IsOpen());
    ASSERT_TRUE(SignInLocalUser(dm, TLoopbackGateway::Account(), TLoopbackGateway::Password(), false));
    const qint64 group = TCustomerType::LoadTypes(dm).value(0).ID;
    ASSERT_GT(group, 0);

    // A second connection to the same encrypted database file opens a transaction and writes to
    // it, so it holds the write lock while the CLI import starts.
    Database send;
    ASSERT_TRUE(send.open(dm.DatabaseFile(), TDataModule1::DatabaseKey()));
    auto write = std::make_unique<Transaction>(send);
    ASSERT_TRUE(write->active());
    ASSERT_TRUE(send.exec(QStringLiteral("update SmsRecords set SendState=SendState; "
                                         "insert or replace into SystemParams values('LastSend','now')")));
    // The thread commits after 1.5 seconds. The transaction is captured by reference, so the
    // thread is joined before the test checks results or leaves the scope.
    std::thread finish([&write] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_TRUE(write->commit());
    });
    const TRun r = Run({QStringLiteral("customers"), QStringLiteral("import"),
                        QStringLiteral(TELVORO_FIXTURES_DIR "/customers/std-utf8.txt"), QStringLiteral("--group"),
                        QString::number(group), QStringLiteral("--layout"), QStringLiteral("standard"),
                        QStringLiteral("--json")});
    finish.join();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The import must wait for the commit instead of failing, then report 3 imported customers
    // from the fixture file.
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("imported")).toInteger(), 3);
}

TEST_F(CliSend, VariableSendFromAWorkbook)
{
    const QString path = m_dir.filePath(QStringLiteral("vars.xlsx"));
    TXlsxWriter w;
    ASSERT_TRUE(w.Open(path));
    w.AddSheet(QStringLiteral("名单"));
    // The rows are a header, a valid row, a row whose first cell is not a number, and a value
    // containing an ASCII comma. The third row is not sent, and the run reports it on stderr.
    const QList<QStringList> rows{{QStringLiteral("手机"), QStringLiteral("姓名")},
                                  {QStringLiteral("13800000001"), QStringLiteral("张三")},
                                  {QStringLiteral("联系人"), QStringLiteral("skip")},
                                  {QStringLiteral("13800000002"), QStringLiteral("李,四")}};
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            w.WriteText(r, c, rows[r][c]);
    ASSERT_TRUE(w.Close());
    const TRun r = Run({QStringLiteral("send-var"), QStringLiteral("--yes"), QStringLiteral("--text"),
                        QStringLiteral("{姓名}您好"), QStringLiteral("--workbook"), path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("发送完成！共提交2条，成功2条，失败0条。"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("有1个变量值"))) << r.err.toStdString();
    // Parameters are sent as "number,value" pairs separated by ";". The ASCII comma inside a value
    // therefore arrives as a full-width comma, and the message text has {姓名} replaced by {$var}.
    EXPECT_EQ(LastSubmission().Param(QStringLiteral("params")), QStringLiteral("13800000001,张三;13800000002,李，四"));
    EXPECT_EQ(LastSubmission().Param(QStringLiteral("msg")), QStringLiteral("{$var}您好"));
}

TEST_F(CliSend, UnsubscribeListFromTheCommandLineAndFromFetchedReplies)
{
    const auto optout = [this](const QStringList &args) { return Run(QStringList{QStringLiteral("optout")} + args); };
    TRun r = optout({QStringLiteral("add"), QStringLiteral("13800000002"), QStringLiteral("13800000003")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("已将2个号码加入退订名单。"));
    // A list that contains an invalid number is a command-line error, exit status 2, and the bad
    // number is named on stderr. An unknown subcommand, or remove with no numbers, also exits with
    // 2.
    r = optout({QStringLiteral("add"), QStringLiteral("13800000002"), QStringLiteral("12345")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("无效手机号码！ 12345"))) << r.err.toStdString();
    EXPECT_EQ(optout({QStringLiteral("drop")}).exitCode, 2);
    EXPECT_EQ(optout({QStringLiteral("remove")}).exitCode, 2);

    // Only 13800000003 was on the list, so exactly one removal is reported, and the unlisted
    // 13800000009 is passed over.
    r = optout({QStringLiteral("remove"), QStringLiteral("13800000003"), QStringLiteral("13800000009")});
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("已从退订名单移除1个号码。"));

    // Replies fetched from the command line put the unsubscribing senders on the list.
    QJsonObject state = gw->State();
    QJsonArray accounts = state.value(QStringLiteral("accounts")).toArray();
    QJsonObject demo = accounts.at(0).toObject();
    const auto reply = [](const QString &from, const QString &text) {
        return QJsonObject{{QStringLiteral("from"), from},
                           {QStringLiteral("to"), QStringLiteral("106900001001")},
                           {QStringLiteral("time"), QStringLiteral("20261201093000")},
                           {QStringLiteral("text"), text}};
    };
    // Two replies are injected into the gateway's state. Only the full-width "ｔｄ" counts as
    // unsubscribing, which gives the one number reported by the replies command below.
    demo.insert(QStringLiteral("replies"), QJsonArray{reply(QStringLiteral("13800000004"), QStringLiteral("ｔｄ")),
                                                      reply(QStringLiteral("13800000005"), QStringLiteral("退订吧"))});
    accounts.replace(0, demo);
    state.insert(QStringLiteral("accounts"), accounts);
    ASSERT_TRUE(gw->LoadState(QJsonDocument(state).toJson()));
    r = Run({QStringLiteral("replies"), QStringLiteral("--from"), QStringLiteral("2026-12-01"), QStringLiteral("--to"),
             QStringLiteral("2026-12-01")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("已将1个回复退订的号码加入退订名单。"))) << r.err.toStdString();

    r = optout({QStringLiteral("list")});
    EXPECT_EQ(r.exitCode, 0);
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    // The list is a header plus one line per listed number, newest first. A reply-sourced line
    // carries the reply's time, its source and its text.
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("手机号码\t退订时间\t来源\t回复内容"));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("13800000002\t"))); // added today, newest first
    EXPECT_EQ(lines.at(2), QStringLiteral("13800000004\t2026-12-01 09:30:00\t回复退订\tｔｄ"));

    // Export and import: a text file of the numbers.
    const QString out = m_dir.filePath(QStringLiteral("optout.txt"));
    r = optout({QStringLiteral("export"), out});
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("已导出2个号码。"));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Exported numbers are written one per line with CRLF line ends.
    EXPECT_EQ(f.readAll(), QByteArray("13800000002\r\n13800000004\r\n"));
    const QString in = WriteFile(QStringLiteral("in.txt"), "13800000004\r\n13800000006,13800000007\r\n");
    r = optout({QStringLiteral("import"), in});
    // Three numbers are in the file, and 13800000004 is already listed, so two are added. A
    // missing import file ends with exit status 1.
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("文件中有3个号码，已将2个新号码加入退订名单。"));
    EXPECT_EQ(optout({QStringLiteral("import"), m_dir.filePath(QStringLiteral("none.txt"))}).exitCode, 1);
}

/// The demo account with its marketing product first, so a send without --product uses it.
QByteArray MarketingFirst(const QJsonObject &state)
{
    // QJson containers are values, so each edited level must be written back into its parent, from
    // the products list up to the accounts array. Product 1 is moved to the front, becoming
    // product 0.
    QJsonObject copy = state;
    QJsonArray accounts = copy.value(QStringLiteral("accounts")).toArray();
    QJsonObject demo = accounts.at(0).toObject();
    QJsonArray products = demo.value(QStringLiteral("products")).toArray();
    const QJsonValue marketing = products.takeAt(1);
    products.prepend(marketing);
    demo.insert(QStringLiteral("products"), products);
    accounts.replace(0, demo);
    copy.insert(QStringLiteral("accounts"), accounts);
    return QJsonDocument(copy).toJson();
}

TEST_F(CliSend, ListedNumbersAreLeftOutAndTheChecksStopASendWithoutYes)
{
    // With the marketing product first, the send below uses it without --product. That is what
    // brings the signature, unsubscribe-hint and quiet-hours checks into play.
    ASSERT_TRUE(gw->LoadState(MarketingFirst(gw->State())));
    const auto accepted = [this] { return gw->AcceptedNumbers().join(u','); };

    TRun r = Run({QStringLiteral("optout"), QStringLiteral("add"), QStringLiteral("13800000002")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = Run({QStringLiteral("send"), QStringLiteral("--yes"), QStringLiteral("--text"),
             QStringLiteral("【店】周末八折，回T退订"), QStringLiteral("--to"),
             QStringLiteral("13800000001,13800000002,13800000003")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The listed number is left out of the submission, and the summary adds how many numbers were
    // excluded.
    EXPECT_EQ(accepted(), QStringLiteral("13800000001,13800000003"));
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("发送完成！共提交2条，成功2条，失败0条。已排除1个退订号码。"));

    // Without --yes the findings are named one a line and nothing is submitted.
    const int submissions = gw->SubmissionCount();
    // The text has no bracketed signature and no unsubscribe hint, and 23:30 is outside
    // 08:00–21:00. Without --yes, each finding is printed on its own line, followed by a line
    // naming --yes, and the run exits with 1 with nothing submitted.
    r = Run({QStringLiteral("send"), QStringLiteral("--text"), QStringLiteral("周末八折"), QStringLiteral("--to"),
             QStringLiteral("13800000001"), QStringLiteral("--at"), QStringLiteral("2030-01-01 23:30:00")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(gw->SubmissionCount(), submissions);
    EXPECT_EQ(accepted(), QStringLiteral("13800000001,13800000003"));
    const QStringList lines = r.err.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << r.err.toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("缺少签名"))) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("缺少退订提示"))) << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("定时时间2030-01-01 23:30不在允许的时段08:00–21:00内")))
        << lines.at(2).toStdString();
    EXPECT_TRUE(lines.at(3).contains(QStringLiteral("--yes"))) << lines.at(3).toStdString();

    // Switched off in the settings, a check says nothing.
    {
        // The three checks are switched off through system parameters. This connection is closed
        // at the end of the scope, before the program reads the settings.
        TDataModule1 dm(m_dir.path());
        ASSERT_TRUE(dm.IsOpen());
        dm.SetSystemParam(QStringLiteral("CheckSignature"), QStringLiteral("0"));
        dm.SetSystemParam(QStringLiteral("CheckOptoutHint"), QStringLiteral("0"));
        dm.SetSystemParam(QStringLiteral("CheckQuietHours"), QStringLiteral("0"));
    }
    r = Run({QStringLiteral("send"), QStringLiteral("--text"), QStringLiteral("周末八折"), QStringLiteral("--to"),
             QStringLiteral("13800000001"), QStringLiteral("--at"), QStringLiteral("2030-01-01 23:30:00")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(gw->SubmissionCount(), submissions + 1);

    TDataModule1 dm(m_dir.path());
    // The first record, the send that excluded 13800000002, must have counted one excluded number.
    Statement q(dm.Db(), QStringLiteral("select OptoutCount from SmsRecords order by ID"));
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.columnInt(0), 1);
}

TEST_F(CliSend, StatisticsCountTheNumbersThatUnsubscribedPerDay)
{
    ASSERT_EQ(Run({QStringLiteral("optout"), QStringLiteral("add"), QStringLiteral("13800000002"),
                   QStringLiteral("13800000003")})
                  .exitCode,
              0);
    // The program runs on the real clock, so the month and the row for today come from the current
    // date. Rows are one per day, so today's row is at day - 1.
    const QDate today = QDate::currentDate();
    const TRun r = Run({QStringLiteral("stats"), QStringLiteral("--month"), today.toString(QStringLiteral("yyyy-MM")),
                        QStringLiteral("--json")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(doc.value(QStringLiteral("totals")).toObject().value(QStringLiteral("optouts")).toInt(), 2);
    const QJsonArray rows = doc.value(QStringLiteral("rows")).toArray();
    EXPECT_EQ(rows.at(today.day() - 1).toObject().value(QStringLiteral("optouts")).toInt(), 2);
}

// With the gateway stopped and no password in the environment, adding to the unsubscribe list must
// still succeed. The gateway must also record no request at all.
TEST_F(CliSend, TheUnsubscribeListNeedsNoGatewayAndNoPassword)
{
    // A gateway that is not there and no password: the list is local data.
    gw->Stop();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TELVORO_PASSWORD"));
    p.setProcessEnvironment(env);
    p.start(m_cli, {QStringLiteral("--data-dir"), m_dir.path(), QStringLiteral("--server"), gw.ServerIp(),
                    QStringLiteral("--account"), TLoopbackGateway::Account(), QStringLiteral("optout"),
                    QStringLiteral("add"), QStringLiteral("13800000002")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("已将1个号码加入退订名单。"));
    EXPECT_EQ(gw->Requests().size(), 0);
}

} // namespace
