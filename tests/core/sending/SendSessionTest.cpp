// The send session against the in-process loopback gateway: batches and their journal, refused
// batches, answers that never come, a journal that cannot be written, a damaged file, the
// one-send-at-a-time rule, and kill -9 at each point of a send.
#include "core/app/Clock.h"
#include "core/db/DataModule.h"
#include "core/db/FileCheck.h"
#include "core/gateway/SmsInterface.h"
#include "core/optout/OptoutStore.h"
#include "core/records/SmsStatistics.h"
#include "core/sending/SendJournal.h"
#include "core/sending/SendSession.h"

#include "GatewaySim.h"
#include "core/gateway/GatewayPaths.h"
#include "core/sending/SendRecordStore.h"
#include "core/sending/SendTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

namespace {

// The account and password match the only account in the gateway state built by State(). Both the
// fixture's Connect and the child process sign in with them.
const QString kAccount = QStringLiteral("acct");
const QString kPassword = QStringLiteral("pw");

// Builds the loopback gateway's JSON state: one non-agent account "acct"/"pw" with a single
// product "p1" holding the given balance. LoadState replaces the gateway's accounts with it. The
// tests pass 10,000,000, so the balance never ends a send.
QByteArray State(qint64 balance)
{
    return QStringLiteral(R"({"accounts":[{"account":"acct","password":"pw","agent":false,
        "products":[{"id":"p1","name":"行业短信","balance":%1}]}]})")
        .arg(balance)
        .toUtf8();
}

// Each number is "13" followed by the index zero-padded to nine digits, for example 5 gives
// "13000000005" and 100 gives "13000000100". All numbers have the same length and ascend, so text
// comparison matches index order. mid(k) is then exactly the recipients after the first k, in
// batch order.
QStringList Numbers(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("13%1").arg(i, 9, 10, QLatin1Char('0')));
    return list;
}

// A plain, non-variable request on product index 0, the only product State() defines.
TSendRequest Normal(const QString &text, const QStringList &numbers)
{
    TSendRequest r;
    r.Text = text;
    r.Numbers = numbers;
    r.ProductIndex = 0;
    return r;
}

// Waits for Finished in a local event loop and returns the result it carries. If Start refuses at
// once, the refusal is reported as a test failure and the default TSendResult comes back without
// the loop running.
TSendResult RunSend(TSendSession &session, const TSendRequest &request)
{
    TSendResult result;
    QEventLoop loop;
    QObject::connect(&session, &TSendSession::Finished, &loop, [&](const TSendResult &r) {
        result = r;
        loop.quit();
    });
    // Guard against a send that never finishes: after 120 seconds the loop quits and the caller's
    // checks fail on a default result instead of hanging.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    const TSendRefusal refusal = session.Start(request);
    EXPECT_FALSE(refusal) << refusal.Text.toStdString();
    if (!refusal)
        loop.exec();
    return result;
}

// Returns MobileNumber for the rows matching a caller-supplied SQL condition. The condition is
// pasted into the query as it stands. Ordering by ID keeps the numbers in the order they were
// stored.
QStringList NumbersIn(Database &db, const QString &where)
{
    QStringList list;
    Statement q(db, QStringLiteral("select MobileNumber from SmsRecipientStates where ") + where + QStringLiteral(" order by ID"));
    while (q.step())
        list.append(q.columnText(0));
    return list;
}

/// A data module in a temporary folder, signed in at a loopback gateway; batches of 50.
class Sending : public ::testing::Test
{
protected:
    // Order matters: the module must be open before Connect reads the gateway paths from it, and
    // the gateway must be started before the client signs in.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Open(m_dir.path());
        ASSERT_TRUE(sim.LoadState(State(10000000)));
        ASSERT_TRUE(sim.Start());
        Connect(sim.UrlPrefix());
    }

    // Replaces any open module with a new one on the same folder. UserId 1 is the account whose
    // sends, journals and statistics the tests read back.
    void Open(const QString &dir)
    {
        dm = std::make_unique<TDataModule1>(dir);
        ASSERT_TRUE(dm->IsOpen()) << dm->LastError().toStdString();
        dm->UserId = 1;
    }

    // Writes the batch size of 50, then reopens the module on the same folder, so that the sends
    // that follow run on a module opened with that setting. With 120 numbers this gives batches of
    // 50, 50 and 20.
    void SmallBatches()
    {
        dm->SetSystemParam(QStringLiteral("SmsSendNumberCountNormal"), QStringLiteral("50"));
        dm.reset();
        Open(m_dir.path());
    }

    // Sign-in returns an empty string on success. Requests and faults are cleared afterwards so
    // the sign-in traffic never counts in later checks of Requests or SubmissionCount. Tests that
    // reopen the module call this again so the client reads its paths from the new module.
    void Connect(const QString &url)
    {
        gw.SetPaths(TGatewayPaths::Read(*dm));
        gw.SetErrMsgDir(m_dir.path());
        ASSERT_EQ(gw.Login(kAccount, kPassword, url), QString());
        sim.ClearRequests();
        sim.ClearFaults();
    }

    // Returns -1 when the query yields no row, so a missing row is not mistaken for a count of 0.
    qint64 Scalar(const QString &sql)
    {
        Statement q(dm->Db(), sql);
        return q.step() ? q.columnInt(0) : -1;
    }

    /// The record matches the gateway: every accepted number is sent or unknown, every sent
    /// number was accepted, and nobody was accepted twice.
    void ExpectRecordMatchesGateway(const QStringList &accepted)
    {
        // Building a set drops repeats, so a size smaller than the list means some number appears
        // twice. For example, three accepted entries with one repeat give a set of 2.
        const QSet<QString> took(accepted.cbegin(), accepted.cend());
        EXPECT_EQ(took.size(), accepted.size()) << "a recipient was accepted twice";
        const QStringList sent = NumbersIn(dm->Db(), QStringLiteral("State=2"));
        // State 2 is sent; together with State 1 these are the rows the record counts as sent or
        // of unknown result. Every number the gateway accepted must be among them.
        const QStringList open = NumbersIn(dm->Db(), QStringLiteral("State in (1,2)"));
        const QSet<QString> marked(open.cbegin(), open.cend());
        for (const QString &n : sent)
            EXPECT_TRUE(took.contains(n)) << n.toStdString() << " marked sent, never accepted";
        for (const QString &n : accepted)
            EXPECT_TRUE(marked.contains(n)) << n.toStdString() << " accepted, missing from the record";
        // Success must agree with State on every row: Success=1 exactly where State=2, with no row
        // breaking this either way.
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecipientStates where (State=2)<>(Success=1)")), 0);
    }

    // The members are destroyed in reverse order, so the data module closes its file before the
    // temporary folder is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<TDataModule1> dm;
    TGatewaySim sim;
    TSmsInterface gw;
};

TEST_F(Sending, EveryBatchAcceptedMarksEveryRecipient)
{
    // The 50-number batch size is set before the session is made.
    SmallBatches(); // three batches of 50, 50 and 20, as 50,000-number batches would split
    TSendSession session(*dm, gw);
    QList<int> progress;
    // Progress reports a batch index as each batch goes out; three batches give 0, 1, 2.
    QObject::connect(&session, &TSendSession::Progress, &session, [&](int i, int, int) { progress.append(i); });
    const TSendResult r = RunSend(session, Normal(QStringLiteral("hello"), Numbers(120)));
    EXPECT_TRUE(r.Ok()) << r.ErrorText().toStdString();
    EXPECT_EQ(r.Units, 120);
    EXPECT_EQ(r.Sent, 120);
    EXPECT_EQ(r.SummaryText(), QStringLiteral("发送完成！\r\n共提交120条，成功120条，失败0条。"));
    EXPECT_EQ(progress, (QList<int>{0, 1, 2}));

    const QList<TSimRequest> requests = sim.Requests();
    // Asserted first so the walk below never reads past the three sizes.
    ASSERT_EQ(sim.SubmissionCount(), 3);
    const int sizes[] = {50, 50, 20};
    int i = 0;
    // Only batch submissions advance i. A batch's size is the comma count in its mobile parameter
    // plus one.
    for (const TSimRequest &req : requests) {
        if (req.path == QLatin1String("/msg/HttpBatchSendSM")) {
            EXPECT_EQ(req.Param(QStringLiteral("mobile")).count(QLatin1Char(',')) + 1, sizes[i++]);
        }
    }
    TSendCounts c;
    // Journal counts for the record, read as user 1. A send whose every batch was accepted leaves
    // nothing unknown, failed or unsent, and its state reads "done".
    ASSERT_TRUE(TSendJournal::ReadCounts(dm->Db(), r.RecordId, 1, c));
    EXPECT_EQ(c.Sent, 120);
    EXPECT_EQ(c.Unknown + c.Failed + c.Unsent, 0);
    EXPECT_EQ(c.StateName(), QStringLiteral("done"));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecipientStates where Success=1 and State=2")), 120);
    ExpectRecordMatchesGateway(sim.AcceptedNumbers());
}

// What the gateway does with one batch of four (200 numbers, batches of 50), and what the
// record and the resend list must say afterwards. Only a readable refusal makes a batch failed;
// any other answer after the batch went out leaves it "result unknown", also when the gateway
// in fact took it.
TEST_F(Sending, EachWayABatchEndsLeavesTheRecordMatchingTheGateway)
{
    SmallBatches();
    // Signs in again so the client takes its paths from the module SmallBatches reopened.
    Connect(sim.UrlPrefix());
    struct Case
    {
        const char *name;
        TSimFault fault;
        bool took; // the gateway took the third batch
        TSendResult::End end;
        // Expected journal counts for 200 numbers. Batches 1 and 2 (100) are always sent. Batch 3
        // ends as 50 failed or 50 unknown. The send stops there, so batch 4 (50) is never
        // submitted.
        int sent, unknown, failed, unsent;
        const char *errorStart;
    };
    using K = TSimFault::Kind;
    const TSendResult::End refused = TSendResult::End::GatewayFailed;
    const TSendResult::End unknown = TSendResult::End::Unknown;
    const Case cases[] = {
        {"refused", {K::Status, 101, {}}, false, refused, 100, 0, 50, 50, "发送短信失败>>"},
        {"wrong path, 404 before the gateway saw it", {K::HttpStatus, 404, {}}, false, refused, 100, 0, 50, 50,
         "发送短信失败>>"},
        {"accepted, answer after our time-out", {K::Late, 4000, {}}, true, unknown, 100, 50, 0, 50, "提交结果未知>>"},
        {"accepted, connection dropped", {K::AcceptDrop, 0, {}}, true, unknown, 100, 50, 0, 50, "提交结果未知>>"},
        {"accepted, then HTTP 500", {K::AcceptHttp, 500, {}}, true, unknown, 100, 50, 0, 50,
         "提交结果未知>>服务器返回 HTTP 500"},
        {"accepted, then HTTP 502", {K::AcceptHttp, 502, {}}, true, unknown, 100, 50, 0, 50,
         "提交结果未知>>服务器返回 HTTP 502"},
        {"accepted, then an empty 200", {K::AcceptEmpty, 0, {}}, true, unknown, 100, 50, 0, 50,
         "提交结果未知>>服务器返回了空的应答"},
        {"accepted, then a page that is no status line", {K::AcceptRaw, 0, "<html>Service busy</html>"}, true,
         unknown, 100, 50, 0, 50, "提交结果未知>>应答无法识别：“<html>Service busy</html>”"},
        {"accepted, then a status the client cannot read", {K::AcceptRaw, 0, "20261214120000,ok"}, true, unknown,
         100, 50, 0, 50, "提交结果未知>>应答无法识别：“20261214120000,ok”"},
        {"accepted, then the answer cut off", {K::AcceptCut, 0, {}}, true, unknown, 100, 50, 0, 50,
         "提交结果未知>>"},
        {"a 500 without acting: the client cannot tell", {K::HttpStatus, 500, {}}, false, unknown, 100, 50, 0, 50,
         "提交结果未知>>服务器返回 HTTP 500"},
        // Last: the loopback gateway acts on the held batch once its delay is over, after this
        // case has read its figures.
        {"held without acting, then time-out", {K::Delay, 4000, {}}, false, unknown, 100, 50, 0, 50,
         "提交结果未知>>"},
    };
    // Each case starts from a fresh gateway balance, no faults and no requests, with the detail
    // rows of earlier cases deleted. A new session is made per case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim.LoadState(State(10000000)));
        sim.ClearFaults();
        sim.ClearRequests();
        dm->Db().exec(QStringLiteral("delete from SmsRecordDetails"));
        const int acceptedBefore = sim.AcceptedCount();
        // Only the third submission gets this case's fault; batches 1 and 2 go through normally.
        sim.FailSubmission(3, c.fault);
        TSendSession session(*dm, gw);
        // Short waits, so that the Late and Delay faults of 4000 outlast the client and it gives
        // up on batch 3.
        session.SetTimeouts(1, 1);
        const TSendResult r = RunSend(session, Normal(QStringLiteral("hello"), Numbers(200)));
        EXPECT_EQ(r.Result, c.end);
        EXPECT_TRUE(r.ErrorText().startsWith(QString::fromUtf8(c.errorStart))) << r.ErrorText().toStdString();
        EXPECT_FALSE(r.SummaryText().isEmpty());
        // Three submissions in every case: whatever happens to batch 3, batch 4 is never
        // submitted.
        EXPECT_EQ(sim.SubmissionCount(), 3);
        TSendCounts counts;
        ASSERT_TRUE(TSendJournal::ReadCounts(dm->Db(), r.RecordId, 1, counts));
        EXPECT_EQ(counts.Sent, c.sent);
        EXPECT_EQ(counts.Unknown, c.unknown);
        EXPECT_EQ(counts.Failed, c.failed);
        EXPECT_EQ(counts.Unsent, c.unsent);
        // The record's SendCount, the journal and the result must all give the same sent figure.
        EXPECT_EQ(Scalar(QStringLiteral("select SendCount from SmsRecords where ID=%1").arg(r.RecordId)), c.sent);
        EXPECT_EQ(r.Sent, c.sent);
        EXPECT_EQ(r.Unknown, c.unknown);
        // The gateway took batches 1 and 2, and batch 3 too when it acted on it.
        EXPECT_EQ(sim.AcceptedCount() - acceptedBefore, c.took ? 3 : 2);
        // Resending: the refused and never-submitted ones; the unknown ones only when asked.
        const QStringList all = Numbers(200);
        // Without unknown ones, the list starts after the sent 100 plus any unknown 50. A refused
        // case gives numbers 100 to 199: the failed batch 3 and the never-submitted batch 4. An
        // unknown case gives 150 to 199. With unknown ones included, both give 100 to 199.
        EXPECT_EQ(TSendJournal::ResendNumbers(dm->Db(), r.RecordId, true, false), all.mid(100 + c.unknown));
        EXPECT_EQ(TSendJournal::ResendNumbers(dm->Db(), r.RecordId, true, true), all.mid(100));
    }
    sim.ClearFaults();
}

// A variable send cut short (its second batch left unknown, its third never submitted) is
// finished from the texts it stored: exactly the never-submitted recipients, each with its own
// text, through the session and its journal.
TEST_F(Sending, AnInterruptedVariableSendIsFinishedFromItsStoredTexts)
{
    // The batch size for variable sends is a separate parameter. The module is reopened and signed
    // in again so the send runs with 50: batches of 50, 50 and 20.
    dm->SetSystemParam(QStringLiteral("SmsSendNumberCountVar"), QStringLiteral("50"));
    dm.reset();
    Open(m_dir.path());
    Connect(sim.UrlPrefix());
    const QStringList fields{QStringLiteral("手机"), QStringLiteral("姓名")};
    // The table stores the two fields as field1 (number) and field2 (name). Each of the 120 rows
    // gets its own name.
    ASSERT_TRUE(TSendRecordStore(*dm).CreateSmsVarTempTable(QStringLiteral("tmpCustomerExcel"), fields));
    const QStringList all = Numbers(120);
    {
        Statement add(dm->Db(), QStringLiteral("insert into tmpCustomerExcel (field1,field2) values(?,?)"));
        for (int i = 0; i < all.size(); ++i) {
            add.bind(1, all.at(i));
            add.bind(2, QStringLiteral("客户%1").arg(i));
            ASSERT_TRUE(add.exec());
        }
    }
    TSendRequest send;
    send.IsVar = true;
    send.VarTable = QStringLiteral("tmpCustomerExcel");
    send.Variables = fields;
    send.Text = QStringLiteral("{姓名}您好，本周五有新品");
    send.ProductIndex = 0;
    // The second batch is dropped after acceptance and left unknown. The send stops there, so the
    // last 20 rows are never submitted.
    sim.FailSubmission(2, {TSimFault::Kind::AcceptDrop, 0, {}});
    TSendSession session(*dm, gw);
    const TSendResult first = RunSend(session, send);
    ASSERT_EQ(first.Result, TSendResult::End::Unknown);
    sim.ClearFaults();
    sim.ClearRequests();

    TSendRequest request;
    // ResendRequest returns a refusal; an empty one means the request was filled. Here only the
    // never-submitted part is chosen. The product index is set before starting, as for any
    // request.
    ASSERT_FALSE(TSendSession::ResendRequest(*dm, first.RecordId, true, false, request));
    request.ProductIndex = 0;
    const TSendResult again = RunSend(session, request);
    ASSERT_TRUE(again.Ok()) << again.ErrorText().toStdString();
    // The 20 recipients fit in one batch of 50.
    ASSERT_EQ(sim.SubmissionCount(), 1);
    // Each entry is the number, a comma, then the text with the name filled in. Entries are joined
    // by ';' in submission order, for example "13000000100,客户100您好，本周五有新品".
    QStringList entries;
    for (int i = 100; i < 120; ++i)
        entries << all.at(i) + QStringLiteral(",客户%1您好，本周五有新品").arg(i);
    const QList<TSimRequest> requests = sim.Requests();
    const auto submission = std::find_if(requests.cbegin(), requests.cend(), [](const TSimRequest &q) {
        return q.path == QLatin1String("/msg/HttpVarSM");
    });
    ASSERT_NE(submission, requests.cend());
    EXPECT_EQ(submission->Param(QStringLiteral("params")), entries.join(QLatin1Char(';')));
    // The whole per-recipient text goes in params, so the message is only the variable
    // placeholder.
    EXPECT_EQ(submission->Param(QStringLiteral("msg")), QStringLiteral("{$var}"));

    // The new send is a variable send with the text as typed; the first one counts the 20 as
    // sent again and keeps its 50 of unknown result.
    EXPECT_EQ(Scalar(QStringLiteral("select SendType from SmsRecords where ID=%1").arg(again.RecordId)), 2);
    Statement note(dm->Db(), QStringLiteral("select SmsNote from SmsRecords where ID=?"));
    note.bind(1, again.RecordId);
    ASSERT_TRUE(note.step());
    EXPECT_EQ(note.columnText(0), send.Text);
    TSendCounts counts;
    ASSERT_TRUE(TSendJournal::ReadCounts(dm->Db(), first.RecordId, 1, counts));
    // The first record keeps its 50 sent and 50 unknown. The 20 never-submitted now count as
    // resent, not unsent, so nothing is left to offer as unsent.
    EXPECT_EQ(counts.Sent, 50);
    EXPECT_EQ(counts.Unknown, 50);
    EXPECT_EQ(counts.Resent, 20);
    EXPECT_EQ(counts.Unsent, 0);
    EXPECT_EQ(TSendJournal::ResendNumbers(dm->Db(), first.RecordId, true, false), QStringList());
}

TEST_F(Sending, ResendRequestsTakeTheChosenPartOfAStoredSendOrSayWhyNot)
{
    SmallBatches();
    Connect(sim.UrlPrefix());
    // Accepted, dropped after acceptance (unknown), then never submitted: 50, 50, 100.
    sim.FailSubmission(2, {TSimFault::Kind::AcceptDrop, 0, {}});
    TSendSession session(*dm, gw);
    const TSendResult r = RunSend(session, Normal(QStringLiteral("再发一次"), Numbers(200)));
    ASSERT_EQ(r.Result, TSendResult::End::Unknown);
    sim.ClearFaults();
    const TSendResult done = RunSend(session, Normal(QStringLiteral("都收到了"), Numbers(3)));
    ASSERT_TRUE(done.Ok());
    // A variable record with no recipients, and a record forced into SendState 1 below, give the
    // "nothing to resend" and "still sending" cases.
    const qint64 var =
        TSendRecordStore(*dm).SaveSmsRecord(QStringLiteral("2"), QStringLiteral("{姓名}"), 1, QString(), QString());
    const qint64 sending =
        TSendRecordStore(*dm).SaveSmsRecord(QStringLiteral("1"), QStringLiteral("x"), 1, QString(), QString());
    ASSERT_TRUE(dm->Db().exec(QStringLiteral("update SmsRecords set SendState=1 where ID=%1").arg(sending)));
    const QStringList all = Numbers(200);

    struct Case
    {
        const char *name;
        qint64 id;
        bool unsent, unknown;
        QStringList numbers;
        QString refusal; // empty: a request
        // Marks refusals that are informational rather than errors; only the "nothing to resend"
        // cases set it.
        bool info;
    };
    const Case cases[] = {
        {"never submitted", r.RecordId, true, false, all.mid(100), {}, false},
        {"unknown only", r.RecordId, false, true, all.mid(50, 50), {}, false},
        {"both", r.RecordId, true, true, all.mid(50), {}, false},
        {"nothing left", done.RecordId, true, true, {}, QStringLiteral("没有需要重发的号码。"), true},
        {"variable, nobody in it", var, true, false, {}, QStringLiteral("没有需要重发的号码。"), true},
        {"still sending", sending, true, false, {}, TSendSession::BusyText(), false},
        {"no such send", r.RecordId + 1000, true, false, {}, QStringLiteral("没有这条发送记录：%1").arg(r.RecordId + 1000),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSendRequest request;
        // Each case asks for a part of a stored send: never-submitted, unknown, or both. It
        // compares the refusal text and kind, and the numbers and text of the filled request.
        const TSendRefusal refusal = TSendSession::ResendRequest(*dm, c.id, c.unsent, c.unknown, request);
        EXPECT_EQ(refusal.Text, c.refusal);
        EXPECT_EQ(refusal.IsInfo, c.info);
        EXPECT_EQ(request.Numbers.toStringList(), c.numbers);
        // The text is copied from the stored send only when a request is produced; a refusal
        // leaves it empty.
        EXPECT_EQ(request.Text, c.refusal.isEmpty() ? QStringLiteral("再发一次") : QString());
    }
    // Another account's send is not there for this one.
    dm->UserId = 2;
    TSendRequest request;
    EXPECT_TRUE(TSendSession::ResendRequest(*dm, r.RecordId, true, true, request).Text.startsWith(
        QStringLiteral("没有这条发送记录")));
    dm->UserId = 1;

    // The request goes out as it is: exactly the never-submitted recipients.
    sim.ClearRequests();
    // The 100 never-submitted recipients go out in two batches of 50. They must be the last 100
    // numbers the gateway accepted.
    ASSERT_FALSE(TSendSession::ResendRequest(*dm, r.RecordId, true, false, request));
    request.ProductIndex = 0;
    const int before = sim.AcceptedCount();
    ASSERT_TRUE(RunSend(session, request).Ok());
    EXPECT_EQ(sim.AcceptedNumbers().mid(sim.AcceptedNumbers().size() - 100), all.mid(100));
    EXPECT_EQ(sim.AcceptedCount() - before, 2);

    // The resend took those recipients over: the first send no longer counts them as unsent,
    // does not offer them again, and says where they went; the unknown ones stay until they
    // are sent again too.
    struct Left
    {
        int sent, unknown, unsent, resent;
        QStringList unsentNumbers;
    };
    // Reads the first send's counts and its unsent list again, checking the read succeeds each
    // time.
    const auto left = [&] {
        TSendCounts c;
        EXPECT_TRUE(TSendJournal::ReadCounts(dm->Db(), r.RecordId, 1, c));
        return Left{c.Sent, c.Unknown, c.Unsent, c.Resent, TSendJournal::ResendNumbers(dm->Db(), r.RecordId, true, false)};
    };
    Left now = left();
    EXPECT_EQ(std::tuple(now.sent, now.unknown, now.unsent, now.resent), std::tuple(50, 50, 0, 100));
    EXPECT_TRUE(now.unsentNumbers.isEmpty());
    // The taken-over recipients are marked with State 5 on the first send's rows.
    EXPECT_EQ(NumbersIn(dm->Db(), QStringLiteral("RecordId=%1 and State=5").arg(r.RecordId)), all.mid(100));
    EXPECT_EQ(TSendSession::ResendRequest(*dm, r.RecordId, true, false, request).Text,
              QStringLiteral("没有需要重发的号码。"));
    // The unknown part alone is resent next. Afterwards unknown drops to 0 and resent rises from
    // 100 to 150.
    ASSERT_FALSE(TSendSession::ResendRequest(*dm, r.RecordId, false, true, request));
    request.ProductIndex = 0;
    ASSERT_TRUE(RunSend(session, request).Ok());
    now = left();
    EXPECT_EQ(std::tuple(now.sent, now.unknown, now.unsent, now.resent), std::tuple(50, 0, 0, 150));
    // The statistics count each recipient once: with the send that sent it.
    TSendStatistics sums;
    const QDate today = TClock::Today();
    ASSERT_TRUE(QuerySendStatistics(dm->Db(), 1, TStatPeriod{today.year(), today.month()}, sums));
    // Counted with the send that sent them: 50 from the first send, 3 from the finished send, 100
    // and 50 from the two resends, 203 in all.
    EXPECT_EQ(sums.total.Sent, 50 + 3 + 100 + 50) << "the first send's 50, the done send, both resends";
    EXPECT_EQ(sums.total.Unknown + sums.total.Unsent + sums.total.Failed, 0);
}

TEST_F(Sending, AJournalWriteThatFailsStopsBeforeTheNextBatch)
{
    SmallBatches();
    Connect(sim.UrlPrefix());
    // The third batch cannot be marked as submitted: the write fails as on a full disk (in the
    // file, so that the send's own connection meets it too).
    ASSERT_TRUE(dm->Db().exec(QStringLiteral(
        "create trigger full_disk before insert on SmsSendBatches when (select MobileNumber from "
        "SmsRecordDetails where ID=NEW.FirstId)>='13000000100' begin select raise(abort,'database or disk is full'); "
        "end")));
    TSendSession session(*dm, gw);
    const TSendResult r = RunSend(session, Normal(QStringLiteral("hello"), Numbers(200)));
    // The journal could not record batch 3, so it is never submitted. The send stops with 100 sent
    // and 100 unsent, and the trigger's message makes the result report a full disk.
    EXPECT_EQ(r.Result, TSendResult::End::JournalFailed);
    EXPECT_TRUE(r.DiskFull);
    EXPECT_TRUE(r.ErrorText().startsWith(QStringLiteral("保存发送记录失败，发送已停止>>磁盘空间不足！")))
        << r.ErrorText().toStdString();
    EXPECT_FALSE(r.SummaryText().contains(QStringLiteral("发送完成")));
    EXPECT_EQ(sim.SubmissionCount(), 2);
    EXPECT_EQ(r.Sent, 100);
    EXPECT_EQ(r.Unsent, 100);
    TSendCounts counts;
    ASSERT_TRUE(TSendJournal::ReadCounts(dm->Db(), r.RecordId, 1, counts));
    // A send stopped by a failed journal write is left "interrupted", not "done".
    EXPECT_EQ(counts.StateName(), QStringLiteral("interrupted"));
    ExpectRecordMatchesGateway(sim.AcceptedNumbers());
}

// Each write of the journal after a batch's answer, made to fail as on a full disk: the send
// stops before the next batch, and the batch whose answer could not be written stays "result
// unknown" (never sent, never offered as unsent).
TEST_F(Sending, AnAnswerThatCannotBeWrittenLeavesItsBatchUnknownAndStopsTheSend)
{
    SmallBatches();
    Connect(sim.UrlPrefix());
    struct Case
    {
        const char *name;
        const char *trigger; // what fails
        bool refuseSecond;   // the gateway refuses the second batch
    };
    const Case cases[] = {
        {"the second acceptance",
         "create trigger full_disk before update on SmsSendBatches when NEW.State=2 and "
         "(select count(*) from SmsSendBatches where RecordId=NEW.RecordId and State=2)>=1 "
         "begin select raise(abort,'database or disk is full'); end",
         false},
        {"the refusal",
         "create trigger full_disk before update on SmsSendBatches when NEW.State=3 "
         "begin select raise(abort,'database or disk is full'); end",
         true},
    };
    const QStringList all = Numbers(200);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearFaults();
        sim.ClearRequests();
        if (c.refuseSecond)
            sim.FailSubmission(2, {TSimFault::Kind::Status, 101, {}});
        // Both cases create a trigger of the same name. It is dropped right after each send so the
        // next case can create its own.
        ASSERT_TRUE(dm->Db().exec(QString::fromLatin1(c.trigger)));
        TSendSession session(*dm, gw);
        const TSendResult r = RunSend(session, Normal(QStringLiteral("hello"), all));
        ASSERT_TRUE(dm->Db().exec(QStringLiteral("drop trigger full_disk")));
        EXPECT_EQ(r.Result, TSendResult::End::JournalFailed);
        EXPECT_TRUE(r.DiskFull);
        EXPECT_EQ(sim.SubmissionCount(), 2);
        TSendCounts counts;
        ASSERT_TRUE(TSendJournal::ReadCounts(dm->Db(), r.RecordId, 1, counts));
        // Either way: batch 1 sent (50), batch 2 unknown (50), batches 3 and 4 never submitted
        // (100). Only those 100 are offered as unsent.
        EXPECT_EQ(std::tuple(counts.Sent, counts.Unknown, counts.Failed, counts.Unsent), std::tuple(50, 50, 0, 100));
        EXPECT_EQ(TSendJournal::ResendNumbers(dm->Db(), r.RecordId, true, false), all.mid(100));
    }
}

TEST_F(Sending, ADamagedFileRefusesTheSendWithNothingSubmitted)
{
    // Enough rows for several pages; the send leaves the file stamped as whole. Then, between
    // two starts, bytes of one page are overwritten behind the program's back.
    TSendSession first(*dm, gw);
    // 3000 recipients make the file larger than the 40,000 bytes asserted below. The module is
    // closed before the file is altered.
    ASSERT_TRUE(RunSend(first, Normal(QStringLiteral("hello"), Numbers(3000))).Ok());
    sim.ClearRequests();
    dm.reset();
    {
        QFile f(QDir(m_dir.path()).filePath(TDataModule1::DatabaseFileName()));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_GT(f.size(), 40000);
        f.seek(f.size() / 2);
        // Overwrites 2048 bytes in the middle of the file with a fixed filler byte.
        f.write(QByteArray(2048, '\x5a'));
    }
    Open(m_dir.path());
    // Two attempts in a row. Each must read the whole file again and refuse, with no record
    // created.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const int checks = TFileCheck::Runs();
        TSendSession session(*dm, gw);
        const TSendResult r = RunSend(session, Normal(QStringLiteral("hello"), Numbers(2)));
        EXPECT_EQ(r.Result, TSendResult::End::Refused);
        EXPECT_TRUE(r.Refusal.Text.startsWith(S(SendTexts::Damaged))) << r.Refusal.Text.toStdString();
        EXPECT_EQ(r.RecordId, 0);
        // A refusal leaves nothing trusted: the next send reads the file again.
        EXPECT_EQ(TFileCheck::Runs(), checks + 1);
    }
    // No batch submission reached the gateway in either attempt.
    for (const TSimRequest &req : sim.Requests())
        EXPECT_NE(req.path, QStringLiteral("/msg/HttpBatchSendSM"));
}

TEST_F(Sending, TheWholeFileIsReadOncePerStartAndAgainWhenSomethingElseMayHaveChangedIt)
{
    struct Case
    {
        const char *name;
        std::function<void()> before; // what happens before the send
        bool checks;                  // whether the send reads the whole file first
    };
    const QString file = QDir(m_dir.path()).filePath(TDataModule1::DatabaseFileName());
    // The cases run in order on the same folder and build on one another. For example, "the next
    // start after that" relies on the check made under the moved clock. Each case says whether its
    // send runs the whole-file check once or not at all.
    const Case cases[] = {
        {"the first send of a new folder", [] {}, true},
        {"a second send of the same start", [] {}, false},
        {"the next start after a clean send (the command line runs one per start)",
         [&] {
             dm.reset();
             Open(m_dir.path());
         },
         false},
        {"the next start after another program wrote to the file",
         [&] {
             dm.reset();
             // A second connection writes to the file while the module is closed. The update
             // changes no value but still counts as a write by another program.
             Database other;
             ASSERT_TRUE(other.open(file, TDataModule1::DatabaseKey(), Database::OpenMode::ReadWrite));
             ASSERT_TRUE(other.exec(QStringLiteral("update SystemParams set ParamValue=ParamValue")));
             other.close();
             Open(m_dir.path());
         },
         true},
        {"the next start after the stamp was lost",
         [&] {
             dm.reset();
             ASSERT_TRUE(QFile::remove(TFileCheck::StampFile(file)));
             Open(m_dir.path());
         },
         true},
        {"the same start a day after the last check",
         [&] { TClock::SetFixed(QDateTime::currentDateTime().addSecs(TFileCheck::kTrustSeconds + 60)); }, true},
        {"the next start after that", [&] {
             dm.reset();
             Open(m_dir.path());
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const int checks = TFileCheck::Runs();
        TSendSession session(*dm, gw);
        EXPECT_TRUE(RunSend(session, Normal(QStringLiteral("hello"), Numbers(1))).Ok());
        EXPECT_EQ(TFileCheck::Runs() - checks, c.checks ? 1 : 0);
    }
    // Restores the real clock for the tests that follow.
    TClock::Reset();
}

TEST_F(Sending, VariableSendPostsParamsAndMarks)
{
    const QStringList fields{QStringLiteral("手机"), QStringLiteral("姓名")};
    ASSERT_TRUE(TSendRecordStore(*dm).CreateSmsVarTempTable(QStringLiteral("tmpCustomerExcel"), fields));
    ASSERT_TRUE(dm->Db().exec(
        QStringLiteral("insert into tmpCustomerExcel (field1,field2) values('13000000001','张三'),('13000000002','李四')")));
    TSendRequest request;
    request.IsVar = true;
    request.Text = QStringLiteral("{姓名}您好");
    request.VarTable = QStringLiteral("tmpCustomerExcel");
    request.Variables = fields;
    request.ProductIndex = 0;
    // A timer 30 days ahead. The submission then carries a sendTime parameter of 14 characters.
    request.TimerTime = TClock::Now().addDays(30);
    TSendSession session(*dm, gw);
    const TSendResult r = RunSend(session, request);
    EXPECT_EQ(r.Sent, 2);
    const TSimRequest req = sim.LastRequest();
    // The last request is the balance query after the send, so the submission is second to last.
    EXPECT_EQ(req.path, QStringLiteral("/msg/QueryBalanceNew")); // the balance refreshed after the send
    const QList<TSimRequest> all = sim.Requests();
    const TSimRequest submit = all.at(all.size() - 2);
    EXPECT_EQ(submit.Param(QStringLiteral("params")), QStringLiteral("13000000001,张三;13000000002,李四"));
    // The {姓名} variable in the text is replaced by the placeholder; the names travel in params.
    EXPECT_EQ(submit.Param(QStringLiteral("msg")), QStringLiteral("{$var}您好"));
    EXPECT_EQ(submit.Param(QStringLiteral("sendTime")).size(), 14);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecipientStates where Success=1 and SmsNote like '%您好'")), 2);
    // Both rows are marked sent with their own note text ending in the greeting. The record's
    // SendType is 2, as for every variable send in these tests.
    EXPECT_EQ(Scalar(QStringLiteral("select SendType from SmsRecords where ID=%1").arg(r.RecordId)), 2);
}

TEST_F(Sending, TheSessionKeepsItsAccountWhenTheSharedClientSignsInElsewhere)
{
    // A second account with its own product, both balances at 1000. The check at the end shows the
    // other account was never charged.
    ASSERT_TRUE(sim.LoadState(R"({"accounts":[
        {"account":"acct","password":"pw","agent":false,"products":[{"id":"p1","name":"a","balance":1000}]},
        {"account":"other","password":"pw2","agent":false,"products":[{"id":"q9","name":"b","balance":1000}]}]})"));
    SmallBatches();
    Connect(sim.UrlPrefix());
    TSimFault slow{TSimFault::Kind::Delay, 300, {}};
    // Every submission is delayed 300, so the sign-in to "other" on the second batch's Progress
    // happens while the send is still running.
    sim.FailEverySubmission(slow);
    TSendSession session(*dm, gw);
    QObject::connect(&session, &TSendSession::Progress, &session, [&](int index, int, int) {
        if (index == 1)
            gw.Login(QStringLiteral("other"), QStringLiteral("pw2"), sim.UrlPrefix());
    });
    const TSendResult r = RunSend(session, Normal(QStringLiteral("hi"), Numbers(120)));
    EXPECT_TRUE(r.Ok()) << r.ErrorText().toStdString();
    // Every batch, including those after the sign-in elsewhere, still names the session's own
    // account and product p1.
    for (const TSimRequest &req : sim.Requests()) {
        if (req.path == QLatin1String("/msg/HttpBatchSendSM")) {
            EXPECT_EQ(req.Param(QStringLiteral("account")), kAccount);
            EXPECT_EQ(req.Param(QStringLiteral("product")), QStringLiteral("p1"));
        }
    }
    EXPECT_EQ(*sim.Balance(QStringLiteral("other"), QStringLiteral("q9")), 1000);
}

TEST_F(Sending, InputsAreCheckedInThePagesOrderAndASecondSendIsRefused)
{
    struct Case
    {
        const char *name;
        std::function<void(TSendRequest &)> change;
        TSendField field;
        const char *text;
    };
    // Each case breaks one input. "No numbers" also clears the text, so the numbers check must
    // come before the text check. Product index 3 does not exist, since the state has one product.
    const Case cases[] = {
        {"no numbers", [](TSendRequest &r) { r.Numbers.clear(); r.Text.clear(); }, TSendField::Numbers,
         "请设置接收短信的手机号码！"},
        {"blank text", [](TSendRequest &r) { r.Text = QStringLiteral("  \n"); }, TSendField::Text, "请输入短信内容！"},
        {"no product", [](TSendRequest &r) { r.ProductIndex = 3; }, TSendField::Product, "请选择产品！"},
        {"timer in the past", [](TSendRequest &r) { r.TimerTime = TClock::Now().addSecs(-60); }, TSendField::TimerTime,
         "设置的定时发送时间无效！"},
        {"survey without keywords", [](TSendRequest &r) { r.Survey = true; }, TSendField::Keywords,
         "请设置调查短信回复关键字！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSendRequest request = Normal(QStringLiteral("a"), Numbers(2));
        c.change(request);
        TSendSession session(*dm, gw);
        // Validation refusals come back from Start itself, with the field to point at. The session
        // is never running afterwards.
        const TSendRefusal refusal = session.Start(request);
        EXPECT_EQ(refusal.Field, c.field);
        EXPECT_EQ(refusal.Text, QString::fromUtf8(c.text));
        EXPECT_FALSE(session.IsRunning());
    }
    // No refused Start sent anything to the gateway.
    EXPECT_EQ(sim.Requests().size(), 0);

    // The first submission is held for 500, so the first session is still running when the second
    // calls Start.
    sim.FailSubmission(1, TSimFault{TSimFault::Kind::Delay, 500, {}});
    TSendSession first(*dm, gw);
    TSendSession second(*dm, gw);
    TSendResult result;
    QEventLoop loop;
    QObject::connect(&first, &TSendSession::Finished, &loop, [&](const TSendResult &r) {
        result = r;
        loop.quit();
    });
    ASSERT_FALSE(first.Start(Normal(QStringLiteral("a"), Numbers(2))));
    // The running flag is shared by all sessions, so a different session is refused with the busy
    // text.
    EXPECT_TRUE(TSendSession::AnySendRunning());
    EXPECT_EQ(second.Start(Normal(QStringLiteral("a"), Numbers(2))).Text, TSendSession::BusyText());
    loop.exec();
    EXPECT_EQ(result.Sent, 2);
    EXPECT_FALSE(TSendSession::AnySendRunning());
}

TEST_F(Sending, FilterAndConfirmRunBeforeAnythingIsStored)
{
    TSendSession session(*dm, gw);
    // The filter edits the request before anything else; this one drops one of the three numbers
    // and returns an empty string.
    session.FilterRecipients = [](TSendRequest &r) {
        r.Numbers.removeAll(QStringLiteral("13000000001"));
        return QString();
    };
    TSendPreview seen;
    session.Confirm = [&](const TSendPreview &p, std::function<void(bool)> answer) {
        seen = p;
        // Answered later, as a dialog would.
        QTimer::singleShot(10, [answer] { answer(false); });
    };
    TSendResult r = RunSend(session, Normal(QStringLiteral("a"), Numbers(3)));
    EXPECT_EQ(seen.Recipients, 2);
    EXPECT_EQ(r.Result, TSendResult::End::Refused);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecords")), 0);
    EXPECT_EQ(sim.SubmissionCount(), 0);

    // An immediate yes. The two numbers left by the filter are marked sent, and the balance query
    // is the last request.
    session.Confirm = [](const TSendPreview &, std::function<void(bool)> answer) { answer(true); };
    r = RunSend(session, Normal(QStringLiteral("a"), Numbers(3)));
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(sim.LastRequest().path, QStringLiteral("/msg/QueryBalanceNew"));
    EXPECT_EQ(NumbersIn(dm->Db(), QStringLiteral("State=2")), (QStringList{QStringLiteral("13000000000"),
                                                                           QStringLiteral("13000000002")}));
}

TEST_F(Sending, ListedNumbersAreLeftOutBeforeTheUnitsAreCountedAndTheRecordKeepsTheCount)
{
    const QString a = QStringLiteral("13800000001"), b = QStringLiteral("13800000002"),
                  c = QStringLiteral("13800000003");
    // Opt-out lists are kept per account: b is listed for user 1, c only for user 2.
    ASSERT_EQ(TOptoutStore(dm->Db(), 1).Add({b}, OptoutSource::Manual(), TClock::Now()), 1);
    // Another account's list leaves this account's sends alone.
    ASSERT_EQ(TOptoutStore(dm->Db(), 2).Add({c}, OptoutSource::Manual(), TClock::Now()), 1);

    TSendSession session(*dm, gw);
    TSendPreview seen;
    session.Confirm = [&seen](const TSendPreview &p, const std::function<void(bool)> &answer) {
        seen = p;
        answer(true);
    };
    TSendResult r = RunSend(session, Normal(QStringLiteral("【店】周末八折，回T退订"), {a, b, c}));
    ASSERT_TRUE(r.Ok());
    // Only b is left out; c stays, because it is listed for another account. The preview's first
    // line reports the one excluded number.
    EXPECT_EQ(seen.Recipients, 2);
    EXPECT_EQ(seen.OptoutCount, 1);
    EXPECT_EQ(seen.Lines().value(0), QStringLiteral("已排除1个退订号码。"));
    EXPECT_EQ(r.Units, 2);
    EXPECT_EQ(r.OptoutCount, 1);
    EXPECT_TRUE(r.SummaryText().endsWith(QStringLiteral("\r\n已排除1个退订号码。"))) << r.SummaryText().toStdString();
    const QList<TSimRequest> all = sim.Requests();
    // The submission, second to last before the balance query, carries only a and c, in request
    // order.
    EXPECT_EQ(all.at(all.size() - 2).Param(QStringLiteral("mobile")), a + u',' + c);
    EXPECT_EQ(Scalar(QStringLiteral("select OptoutCount from SmsRecords where ID=%1").arg(r.RecordId)), 1);

    // A variable send loses the listed number's rows.
    const QStringList fields{QStringLiteral("手机"), QStringLiteral("姓名")};
    ASSERT_TRUE(TSendRecordStore(*dm).CreateSmsVarTempTable(QStringLiteral("tmpCustomerExcel"), fields));
    // Two rows carry the listed number b. All of them are dropped, yet the opt-out count is 1,
    // since it counts numbers, not rows.
    ASSERT_TRUE(dm->Db().exec(QStringLiteral("insert into tmpCustomerExcel (field1,field2) values"
                                             "('13800000001','张三'),('13800000002','李四'),('13800000002','李四')")));
    TSendRequest var;
    var.IsVar = true;
    var.Text = QStringLiteral("【店】{姓名}您好");
    var.VarTable = QStringLiteral("tmpCustomerExcel");
    var.Variables = fields;
    var.ProductIndex = 0;
    r = RunSend(session, var);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.OptoutCount, 1);
    EXPECT_EQ(sim.Requests().at(sim.Requests().size() - 2).Param(QStringLiteral("params")),
              QStringLiteral("13800000001,张三"));

    // Nobody left: refused with the count, nothing stored or submitted.
    const int submissions = sim.SubmissionCount();
    const qint64 records = Scalar(QStringLiteral("select count(*) from SmsRecords"));
    // With a listed too, every number in the request is excluded. The send is refused on the
    // Numbers field with the count of 2, and nothing is stored or submitted.
    ASSERT_EQ(TOptoutStore(dm->Db(), 1).Add({a}, OptoutSource::Manual(), TClock::Now()), 1);
    r = RunSend(session, Normal(QStringLiteral("【店】周末八折，回T退订"), {a, b}));
    EXPECT_EQ(r.Result, TSendResult::End::Refused);
    EXPECT_EQ(r.Refusal.Field, TSendField::Numbers);
    EXPECT_EQ(r.Refusal.Text, QStringLiteral("已排除2个退订号码，没有可发送的号码！"));
    EXPECT_EQ(sim.SubmissionCount(), submissions);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecords")), records);
}

TEST_F(Sending, TheConfirmationCarriesTheChecksOfTheSettingsWithTheClockOfTheSend)
{
    // The account's product counts as marketing here.
    dm->SetSystemParam(QStringLiteral("MarketingProducts"), QStringLiteral("行业"));
    const QString good = QStringLiteral("【店】周末八折，回T退订");
    const QString lengthy = QStringLiteral("【店】") + QString(300, QChar(u'好')) + QStringLiteral("回T退订");
    using SendChecks::TCheck;
    // Each case fixes the clock on one day at the given time and switches off the named check when
    // param is set. The findings the confirmation carries, in order, must equal expected.
    const struct
    {
        const char *name;
        QTime now;
        QString text;
        QString param; ///< switched off when not empty
        QList<TCheck> expected;
    } cases[] = {
        {"all well", QTime(10, 0), good, {}, {}},
        {"no signature, no hint", QTime(10, 0), QStringLiteral("周末八折"), {}, {TCheck::Signature, TCheck::OptoutHint}},
        {"signature off", QTime(10, 0), QStringLiteral("周末八折"), QStringLiteral("CheckSignature"),
         {TCheck::OptoutHint}},
        {"21:30", QTime(21, 30), good, {}, {TCheck::QuietHours}},
        {"07:59", QTime(7, 59), good, {}, {TCheck::QuietHours}},
        {"21:30 with quiet hours off", QTime(21, 30), good, QStringLiteral("CheckQuietHours"), {}},
        {"07:59 with quiet hours off", QTime(7, 59), good, QStringLiteral("CheckQuietHours"), {}},
        {"more than 3 units", QTime(10, 0), lengthy, {}, {TCheck::Length}},
        {"length off", QTime(10, 0), lengthy, QStringLiteral("CheckLength"), {}},
    };
    TSendSession session(*dm, gw);
    for (const auto &c : cases) {
        TClock::SetFixed(QDateTime(QDate(2026, 12, 14), c.now));
        // All three checks are reset on every pass, so one case's switched-off check never carries
        // into the next. CheckRepeat is never touched here and keeps its setting.
        for (const QString &param : {QStringLiteral("CheckSignature"), QStringLiteral("CheckQuietHours"),
                                     QStringLiteral("CheckLength")})
            dm->SetSystemParam(param, param == c.param ? QStringLiteral("0") : QStringLiteral("1"));
        QList<TCheck> found;
        // Collects the findings and declines, so no case stores or submits anything.
        session.Confirm = [&found](const TSendPreview &p, const std::function<void(bool)> &answer) {
            for (const auto &f : p.Findings)
                found << f.Check;
            answer(false);
        };
        const TSendResult r = RunSend(session, Normal(c.text, Numbers(2)));
        EXPECT_EQ(found, c.expected) << c.name;
        EXPECT_EQ(r.Result, TSendResult::End::Refused) << c.name;
    }
    EXPECT_EQ(sim.SubmissionCount(), 0);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecords")), 0);

    // The same text to the same numbers within 24 hours, from the send records.
    TClock::SetFixed(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    session.Confirm = [](const TSendPreview &, const std::function<void(bool)> &answer) { answer(true); };
    ASSERT_TRUE(RunSend(session, Normal(good, Numbers(2))).Ok());
    TClock::SetFixed(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    QStringList lines;
    session.Confirm = [&lines](const TSendPreview &p, const std::function<void(bool)> &answer) {
        lines = p.Lines();
        answer(false);
    };
    RunSend(session, Normal(good, Numbers(3)));
    EXPECT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.value(0).contains(QStringLiteral("有2个号码在24小时内"))) << lines.value(0).toStdString();
    dm->SetSystemParam(QStringLiteral("CheckRepeat"), QStringLiteral("0"));
    RunSend(session, Normal(good, Numbers(3)));
    EXPECT_TRUE(lines.isEmpty());
    TClock::Reset();
}

// Runs only as the child process of KilledAtEachPoint...: sends and waits to be killed.
TEST(SendCrashChild, SendAndHang)
{
    // Both values come from the environment the parent sets. Without the folder this test is
    // skipped, so a normal run never sends.
    const QString dir = qEnvironmentVariable("TELVORO_CRASH_DIR");
    const QString url = qEnvironmentVariable("TELVORO_CRASH_URL");
    if (dir.isEmpty())
        GTEST_SKIP() << "child process only";
    TDataModule1 dm(dir);
    ASSERT_TRUE(dm.IsOpen());
    dm.UserId = 1;
    TSmsInterface gw;
    gw.SetPaths(TGatewayPaths::Read(dm));
    ASSERT_EQ(gw.Login(kAccount, kPassword, url), QString());
    TSendSession session(dm, gw);
    // Long waits, so the child stays blocked on held requests until the parent kills it.
    session.SetTimeouts(60, 600);
    // The parent watches standard output for this word to know the send committed its last batch.
    // The flush makes it visible at once.
    QObject::connect(&session, &TSendSession::Finished, &session, [] { std::puts("finished"); std::fflush(stdout); });
    ASSERT_FALSE(session.Start(Normal(QStringLiteral("x"), Numbers(200))));
    QEventLoop loop;
    // The event loop never returns on its own; the process ends by the parent's kill.
    loop.exec(); // the parent kills us
}

TEST_F(Sending, KilledAtEachPointTheRecordMatchesTheGatewayAfterTheNextStart)
{
    SmallBatches();
    struct Case
    {
        const char *name;
        bool holdBalance;  // the balance query hangs: killed before the first submission
        TSimFault third;   // what the gateway does with the third batch
        bool waitFinished; // killed after the last commit
        int records, sent, unknown, unsent;
        const char *state;
        bool checkDue; // the next send reads the whole file first
    };
    // The Status kind with code 0 serves here as "no fault". A third-batch fault is installed only
    // for other kinds.
    const TSimFault none{TSimFault::Kind::Status, 0, {}};
    // Expected after the kill and reopen: records stored, journal counts, state name, and whether
    // a whole-file check is due. Only a send that committed its last batch leaves the check not
    // due.
    const Case cases[] = {
        {"before the first submission", true, none, false, 0, 0, 0, 0, "", true},
        {"while the gateway holds a batch", false, {TSimFault::Kind::Delay, 60000, {}}, false, 1, 100, 50, 50,
         "interrupted", true},
        {"after the gateway answered, before the commit", false, {TSimFault::Kind::Late, 60000, {}}, false, 1, 100, 50,
         50, "interrupted", true},
        {"after the last commit", false, none, true, 1, 200, 0, 0, "done", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case clears the records and closes the module before the child opens the same
        // folder.
        dm->Db().exec(QStringLiteral("delete from SmsRecordDetails"));
        dm->Db().exec(QStringLiteral("delete from SmsRecords"));
        dm.reset();
        ASSERT_TRUE(sim.LoadState(State(10000000)));
        sim.ClearFaults();
        sim.ClearRequests();
        const int acceptedBefore = int(sim.AcceptedNumbers().size());
        // Holding every request blocks the child in its first gateway calls, before any
        // submission.
        if (c.holdBalance)
            sim.FailAll(TSimFault{TSimFault::Kind::Delay, 60000, {}});
        else if (c.third.kind != TSimFault::Kind::Status)
            sim.FailSubmission(3, c.third);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TELVORO_CRASH_DIR"), m_dir.path());
        env.insert(QStringLiteral("TELVORO_CRASH_URL"), sim.UrlPrefix());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SendCrashChild.*")});
        ASSERT_TRUE(child.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        QByteArray out;
        // Polls up to 60 seconds for the point to kill at: "finished" on output, two requests at
        // the gateway, or a third submission.
        while (waited.elapsed() < 60000 && child.state() == QProcess::Running) {
            child.waitForReadyRead(20);
            out += child.readAllStandardOutput();
            if (c.waitFinished ? out.contains("finished")
                               : (c.holdBalance ? sim.Requests().size() >= 2 : sim.SubmissionCount() >= 3))
                break;
        }
        ASSERT_EQ(child.state(), QProcess::Running) << out.toStdString();
        // With Late, the gateway takes the batch before holding its answer. Killing only after
        // three acceptances makes batch 3 accepted but never recorded as answered.
        if (c.third.kind == TSimFault::Kind::Late) {
            // The gateway acts before it holds the answer: wait until it took the batch.
            while (sim.AcceptedCount() < 3 && waited.elapsed() < 60000)
                QThread::msleep(10);
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();
        sim.ClearFaults(); // ends the held requests

        // Reopening runs the next start. Recovery marks the send interrupted, and the journal is
        // compared with what the gateway accepted in this case alone.
        Open(m_dir.path());
        EXPECT_EQ(TSendSession::RecoverInterrupted(*dm), QString::fromUtf8(c.state) == u"interrupted" ? 1 : 0);
        EXPECT_EQ(dm->FileCheck().Due(), c.checkDue);
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecords")), c.records);
        if (c.records == 0) {
            EXPECT_EQ(sim.SubmissionCount(), 0);
            continue;
        }
        const QList<TSendCounts> sends = TSendJournal::ListSends(dm->Db(), 1, QString(), QString());
        ASSERT_EQ(sends.size(), 1);
        EXPECT_EQ(sends[0].Sent, c.sent);
        EXPECT_EQ(sends[0].Unknown, c.unknown);
        EXPECT_EQ(sends[0].Unsent, c.unsent);
        EXPECT_EQ(sends[0].StateName(), QString::fromUtf8(c.state));
        // The unsent list must be exactly the last c.unsent numbers: the never-submitted batch 4,
        // or none after a clean finish.
        EXPECT_EQ(TSendJournal::ResendNumbers(dm->Db(), sends[0].RecordId, true, false), Numbers(200).mid(200 - c.unsent));
        ExpectRecordMatchesGateway(sim.AcceptedNumbers().mid(acceptedBefore));
    }
}

} // namespace
