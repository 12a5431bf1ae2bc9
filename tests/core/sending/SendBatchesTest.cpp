// The batch loop against the in-process loopback gateway: batches, accounting of accepted and
// failed batches, the one-send-at-a-time rule, and a send killed between batches.
#include "app/Clock.h"
#include "db/DataModule.h"
#include "gateway/SmsInterface.h"
#include "sending/SendBatches.h"

#include "GatewaySim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kAccount = QStringLiteral("acct");
const QString kPassword = QStringLiteral("pw");

// Gateway simulator state with one account matching kAccount and kPassword, holding one product
// "p1" with the given balance; SetUp gives it 10000000.
QByteArray State(qint64 balance)
{
    return QStringLiteral(R"({"accounts":[{"account":"acct","password":"pw","agent":false,
        "products":[{"id":"p1","name":"行业短信","balance":%1}]}]})")
        .arg(balance)
        .toUtf8();
}

// Builds "13" plus i padded to nine digits, e.g. i=99 gives "13000000099", so numbers are
// distinct, eleven characters long and ascend with i both numerically and as text.
QStringList Numbers(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("13%1").arg(i, 9, 10, QLatin1Char('0')));
    return list;
}

/// A data module in a temporary folder, signed in at a loopback gateway.
class Sending : public ::testing::Test
{
protected:
    // Open must come first because Connect takes the gateway paths from the data module, and the
    // simulator must be started before Connect logs in at its URL.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Open(m_dir.path());
        ASSERT_TRUE(sim.LoadState(State(10000000)));
        ASSERT_TRUE(sim.Start());
        Connect(sim.UrlPrefix());
    }

    void Open(const QString &dir)
    {
        dm = std::make_unique<TDataModule1>(dir);
        ASSERT_TRUE(dm->IsOpen()) << dm->LastError().toStdString();
        dm->UserId = 1;
    }

    void Connect(const QString &url)
    {
        gw.SetPaths(dm->GatewayPaths());
        gw.SetErrMsgDir(m_dir.path());
        ASSERT_EQ(gw.Login(kAccount, kPassword, url), QString());
        // Login's own requests and any faults are dropped so tests count and fault only the send
        // requests.
        sim.ClearRequests();
        sim.ClearFaults();
    }

    /// Counts, saves the record and returns the prepared job.
    TSendJob PrepareNormal(const QString &text, const QStringList &numbers)
    {
        TSendJob job;
        // The cost count fills job.Batches and job.ToCount and returns the units, which then go
        // both into the saved record and into the job.
        job.Units = dm->CalNormalSmsCostCount(text, numbers, job.Batches, job.ToCount);
        job.RecordId = dm->SaveSmsRecord(QStringLiteral("1"), text, job.Units, QString(), QString());
        job.BatchSize = dm->SmsSendNumberCountNormal();
        job.Msg = text;
        // Always picks product 0, the "p1" product from State; the long-text test checks that this
        // id reaches the gateway.
        job.ProductIndex = [] { return 0; };
        return job;
    }

    TSendResult Run(TSendBatches &engine, TSendJob job)
    {
        TSendResult result;
        QEventLoop loop;
        QObject::connect(&engine, &TSendBatches::Finished, &loop, [&](const TSendResult &r) {
            result = r;
            loop.quit();
        });
        // A two-minute guard: if Finished never arrives the loop still ends and the
        // default-constructed result fails the test's checks instead of hanging it.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        EXPECT_TRUE(engine.Start(std::move(job)));
        loop.exec();
        return result;
    }

    qint64 Scalar(const QString &sql)
    {
        Statement q(dm->Db(), sql);
        // Returns -1 when the query gives no row.
        return q.step() ? q.columnInt(0) : -1;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TDataModule1> dm;
    TGatewaySim sim;
    TSmsInterface gw;
};

TEST_F(Sending, EveryBatchAcceptedMarksEveryRecipient)
{
    TSendBatches engine(*dm, gw);
    QList<int> progress;
    QObject::connect(&engine, &TSendBatches::Progress, &engine, [&](int i, int, int) { progress.append(i); });
    const TSendResult r = Run(engine, PrepareNormal(QStringLiteral("hello"), Numbers(120000)));
    EXPECT_EQ(r.Error, QString());
    EXPECT_EQ(r.Units, 120000);
    EXPECT_EQ(r.Sent, 120000);
    EXPECT_TRUE(r.DetailsSaved);
    // With 120000 numbers the gateway sees three requests of 50000, 50000 and 20000 recipients;
    // the mobile parameter's comma count plus one gives each size.
    EXPECT_EQ(progress, (QList<int>{0, 1, 2, 3}));

    const QList<TSimRequest> requests = sim.Requests();
    ASSERT_EQ(requests.size(), 3);
    const int sizes[] = {50000, 50000, 20000};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(requests[i].Param(QStringLiteral("mobile")).count(QLatin1Char(',')) + 1, sizes[i]);
    EXPECT_EQ(Scalar(QStringLiteral("select SendCount from SmsRecords where ID=%1").arg(r.RecordId)), 120000);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecordDetails where RecordId=%1 and Success=1").arg(r.RecordId)),
              120000);
    // No detail rows beyond the 120000 of this record exist in the fresh database.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecordDetails")), 120000);
}

TEST_F(Sending, FailedBatchStopsTheLoopAndOnlyAcceptedRecipientsSucceed)
{
    struct Case
    {
        int failing; // 1-based submission that the gateway refuses
        int sent;
        int submissions;
    };
    // Failing submission 3 lets the first two 50000 batches through, so 100000 are sent and no
    // fourth request is made; failing submission 1 sends nothing and stops after one request.
    const Case cases[] = {{3, 100000, 3}, {1, 0, 1}};
    for (const Case &c : cases) {
        // Both cases share one database, so each creates its own record and every query below
        // filters by its RecordId.
        sim.ClearRequests();
        sim.ClearFaults();
        TSimFault fault;
        fault.kind = TSimFault::Kind::Status;
        fault.value = 101;
        sim.FailSubmission(c.failing, fault);
        TSendBatches engine(*dm, gw);
        const TSendResult r = Run(engine, PrepareNormal(QStringLiteral("hello"), Numbers(120000)));
        EXPECT_TRUE(r.Error.endsWith(QStringLiteral("(errno: 101)"))) << r.Error.toStdString();
        EXPECT_EQ(r.Units, 120000);
        EXPECT_EQ(r.Sent, c.sent);
        EXPECT_EQ(sim.SubmissionCount(), c.submissions);
        const QString rows = QStringLiteral("select count(*) from SmsRecordDetails where RecordId=%1").arg(r.RecordId);
        // Every recipient gets a detail row even when its batch was refused or never sent; only
        // Success tells them apart.
        EXPECT_EQ(Scalar(rows), 120000);
        EXPECT_EQ(Scalar(rows + QStringLiteral(" and Success=1")), c.sent);
        EXPECT_EQ(Scalar(QStringLiteral("select SendCount from SmsRecords where ID=%1").arg(r.RecordId)), c.sent);
        // The last number of batch two is i=99999, "13000099999", a prefix of the bound and so
        // below it as text, while batch three starts at "13000100000", above it.
        if (c.sent > 0) {
            // Exactly the first two batches' recipients, in order.
            EXPECT_EQ(Scalar(rows + QStringLiteral(" and Success=1 and MobileNumber>'130000999999'")), 0);
        }
    }
}

TEST_F(Sending, LongTextQuotesAndPercentReachGatewayAndHistoryUnchanged)
{
    // Fourteen ASCII characters plus 57 CJK characters make 71; the expected 6 units for 3 numbers
    // means two units per recipient at this length.
    const QString text = QStringLiteral("it's 100% + & ") + QString(57, QChar(0x4F60)); // 71 characters
    ASSERT_EQ(text.size(), 71);
    TSendBatches engine(*dm, gw);
    const TSendResult r = Run(engine, PrepareNormal(text, Numbers(3)));
    EXPECT_EQ(r.Units, 6);
    EXPECT_EQ(r.Sent, 6);
    ASSERT_EQ(sim.Requests().size(), 1);
    EXPECT_EQ(sim.LastRequest().Param(QStringLiteral("msg")), text);
    EXPECT_EQ(sim.LastRequest().Param(QStringLiteral("product")), QStringLiteral("p1"));
    // The record keeps the text exactly as typed in SmsNote and the total units in TotalCount.
    Statement q(dm->Db(), QStringLiteral("select SmsNote,TotalCount from SmsRecords where ID=?"));
    q.bind(1, r.RecordId);
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.columnText(0), text);
    EXPECT_EQ(q.columnInt(1), 6);
}

TEST_F(Sending, VariableSendPostsParamsAndMarks)
{
    const QStringList fields{QStringLiteral("手机"), QStringLiteral("姓名")};
    // The header names map to field1 and field2 in order, so each row holds a number and a name.
    ASSERT_TRUE(dm->CreateSmsVarTempTable(QStringLiteral("tmpCustomerExcel"), fields));
    ASSERT_TRUE(dm->Db().exec(
        QStringLiteral("insert into tmpCustomerExcel (field1,field2) values('13000000001','张三'),('13000000002','李四')")));
    TSendJob job;
    job.Units = dm->CalVarSmsCostCount(QStringLiteral("{姓名}您好"), QStringLiteral("tmpCustomerExcel"), fields,
                                       job.Batches, job.ToCount);
    job.RecordId = dm->SaveSmsRecord(QStringLiteral("2"), QStringLiteral("{姓名}您好"), job.Units, QString(), QString());
    job.BatchSize = dm->SmsSendNumberCountVar();
    job.Msg = TDataModule1::MakeVarSmsSendNote(QStringLiteral("{姓名}您好"), fields);
    job.IsVar = true;
    job.SendTime = QStringLiteral("20300101120000");
    TSendBatches engine(*dm, gw);
    const TSendResult r = Run(engine, std::move(job));
    EXPECT_EQ(r.Sent, 2);
    const TSimRequest req = sim.LastRequest();
    // Each row is sent as "number,name", rows joined by ';', and the message reaches the gateway
    // in the "{$var}" form built by MakeVarSmsSendNote.
    EXPECT_EQ(req.Param(QStringLiteral("params")), QStringLiteral("13000000001,张三;13000000002,李四"));
    EXPECT_EQ(req.Param(QStringLiteral("msg")), QStringLiteral("{$var}您好"));
    // The scheduled time is passed through to the gateway unchanged.
    EXPECT_EQ(req.Param(QStringLiteral("sendTime")), QStringLiteral("20300101120000"));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecordDetails where Success=1 and SmsNote like '%您好'")), 2);
}

TEST_F(Sending, SecondSendIsRefusedWhileOneRuns)
{
    // A 500 ms delay on the first submission keeps the first send running while the second start
    // is tried.
    TSimFault slow;
    slow.kind = TSimFault::Kind::Delay;
    slow.value = 500;
    sim.FailSubmission(1, slow);
    TSendBatches first(*dm, gw);
    TSendBatches second(*dm, gw);
    TSendResult result;
    QEventLoop loop;
    QObject::connect(&first, &TSendBatches::Finished, &loop, [&](const TSendResult &r) {
        result = r;
        loop.quit();
    });
    ASSERT_TRUE(first.Start(PrepareNormal(QStringLiteral("a"), Numbers(2))));
    EXPECT_TRUE(TSendBatches::AnySendRunning());
    // The refusal comes from the running flag shared by all engines, not from the empty job, as
    // AnySendRunning shows before the call.
    EXPECT_FALSE(second.Start(TSendJob()));
    loop.exec();
    EXPECT_EQ(result.Sent, 2);
    EXPECT_FALSE(TSendBatches::AnySendRunning());
}

// Runs only as the child process of KilledBetweenBatchesKeepsAcceptedBatches.
TEST(SendCrashChild, SendAndHang)
{
    // The parent sets both variables; a normal run without them skips this test.
    const QString dir = qEnvironmentVariable("TELVORO_CRASH_DIR");
    const QString url = qEnvironmentVariable("TELVORO_CRASH_URL");
    if (dir.isEmpty())
        GTEST_SKIP() << "child process only";
    TDataModule1 dm(dir);
    ASSERT_TRUE(dm.IsOpen());
    dm.UserId = 1;
    TSmsInterface gw;
    gw.SetPaths(dm.GatewayPaths());
    ASSERT_EQ(gw.Login(kAccount, kPassword, url), QString());
    TSendJob job;
    const QStringList numbers = Numbers(150);
    job.Units = dm.CalNormalSmsCostCount(QStringLiteral("x"), numbers, job.Batches, job.ToCount);
    job.RecordId = dm.SaveSmsRecord(QStringLiteral("1"), QStringLiteral("x"), job.Units, QString(), QString());
    job.BatchSize = dm.SmsSendNumberCountNormal();
    job.Msg = QStringLiteral("x");
    TSendBatches engine(dm, gw);
    QEventLoop loop;
    QObject::connect(&engine, &TSendBatches::Finished, &loop, &QEventLoop::quit);
    ASSERT_TRUE(engine.Start(std::move(job)));
    loop.exec(); // the parent kills us while batch 3 hangs
}

TEST_F(Sending, KilledBetweenBatchesKeepsAcceptedBatches)
{
    // Batches of 50 recipients, so 150 numbers make 3 batches.
    dm->SetSystemParam(QStringLiteral("SmsSendNumberCountNormal"), QStringLiteral("50"));
    // Closes the parent's data module after saving the batch size, so the child opens the same
    // folder with that setting in force.
    dm.reset();
    TSimFault hang;
    hang.kind = TSimFault::Kind::Delay;
    hang.value = 60000;
    // The third submission is held for a minute, so the child sits in batch three after batches
    // one and two were accepted.
    sim.FailSubmission(3, hang);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TELVORO_CRASH_DIR"), m_dir.path());
    env.insert(QStringLiteral("TELVORO_CRASH_URL"), sim.UrlPrefix());
    child.setProcessEnvironment(env);
    // Reruns this same test binary limited to the child test, which reads the folder and URL from
    // the environment.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SendCrashChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    // Polls until the simulator has seen the third submission, giving up after a minute or when
    // the child exits on its own.
    while (sim.SubmissionCount() < 3 && waited.elapsed() < 60000 && child.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_EQ(sim.SubmissionCount(), 3) << child.readAllStandardOutput().toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();

    // Reopens the folder after the kill to see what the child had committed.
    Open(m_dir.path());
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecords")), 1);
    // Two accepted batches of 50 give 100 sent. Unlike a refused batch, the unsent batch three
    // leaves no detail rows, and the highest stored number is i=99, the last of batch two.
    EXPECT_EQ(Scalar(QStringLiteral("select SendCount from SmsRecords")), 100);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecordDetails where Success=1")), 100);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecordDetails")), 100);
    EXPECT_EQ(Scalar(QStringLiteral("select max(MobileNumber) from SmsRecordDetails")), 13000000099LL);
}

} // namespace
