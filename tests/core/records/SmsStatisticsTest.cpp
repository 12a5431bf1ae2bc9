// The sums of the statistics page against figures worked out by hand on a small history: a send
// in two batches, a send that failed in its third batch (the fourth never went out), a send
// that crossed midnight into the next month, another account's send on the same day, and a
// send of the month before. Then the gateway's report and replies put into days, the table,
// its workbook, and the period texts.
#include "RecordsTestDb.h"

#include "core/app/Clock.h"
#include "core/db/Migration.h"
#include "core/records/SmsRecordsStore.h"
#include "core/office/WorkbookReader.h"
#include "core/records/SmsStatistics.h"
#include "core/sending/SendJournal.h"
#include "core/sending/SendRecordStore.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>

#include <tuple>

using namespace Qt::StringLiterals;

namespace {

class SmsStatisticsTest : public RecordsDb
{
protected:
    void SetUp() override
    {
        RecordsDb::SetUp();
        me = dm->UserId;
        other = me + 1;
    }

    /// One batch of a send: `count` recipients of `units` units each, submitted at `time`.
    void Batch(qint64 recordId, const QString &time, int count, int units, int success)
    {
        Statement q(dm->Db(), u"insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,MobileNumber,"
                              "SmsNote) values(?,?,?,?,'13800138000','')"_s);
        for (int i = 0; i < count; ++i) {
            q.reset();
            q.bind(1, recordId);
            q.bind(2, time);
            q.bind(3, success);
            q.bind(4, units);
            ASSERT_TRUE(q.exec()) << q.errorText().toStdString();
        }
    }

    void BuildHistory()
    {
        // Two batches, both accepted: 3 x 1 + 2 x 2 = 7 units on 2 March.
        const qint64 twoBatches = AddRecord(me, u"1"_s, u"2026-03-02 09:59:58"_s, u""_s, 7, 7, u"a"_s);
        Batch(twoBatches, u"2026-03-02 10:00:00"_s, 3, 1, 1);
        Batch(twoBatches, u"2026-03-02 10:05:00"_s, 2, 2, 1);
        // Batches of two: the first two accepted, the third refused, the fourth never submitted
        // (its rows keep the time they were prepared at): 4 sent and 4 failed on 5 March.
        const qint64 thirdFails = AddRecord(me, u"1"_s, u"2026-03-05 08:59:59"_s, u""_s, 8, 4, u"b"_s);
        Batch(thirdFails, u"2026-03-05 09:00:00"_s, 2, 1, 1);
        Batch(thirdFails, u"2026-03-05 09:01:00"_s, 2, 1, 1);
        Batch(thirdFails, u"2026-03-05 09:02:00"_s, 2, 1, 0);
        Batch(thirdFails, u"2026-03-05 08:59:59"_s, 2, 1, 0);
        // Across midnight: 3 units on 31 March, 3 on 1 April.
        const qint64 midnight = AddRecord(me, u"2"_s, u"2026-03-31 23:59:40"_s, u""_s, 6, 6, u"c"_s);
        Batch(midnight, u"2026-03-31 23:59:50"_s, 1, 3, 1);
        Batch(midnight, u"2026-04-01 00:00:10"_s, 1, 3, 1);
        // Another account on 2 March, and this account in February.
        const qint64 foreign = AddRecord(other, u"1"_s, u"2026-03-02 10:00:00"_s, u""_s, 5, 5, u"d"_s);
        Batch(foreign, u"2026-03-02 10:00:01"_s, 5, 1, 1);
        february = AddRecord(me, u"1"_s, u"2026-02-28 23:00:00"_s, u""_s, 1, 1, u"e"_s);
        Batch(february, u"2026-02-28 23:00:01"_s, 1, 1, 1);
        this->twoBatches = twoBatches;
        this->thirdFails = thirdFails;
        UpgradeFile();
    }

    /// The rows written straight into the file above are what a file of an earlier version
    /// holds: opening it makes the per-day sums of its sends, as the upgrade does.
    void UpgradeFile()
    {
        ASSERT_TRUE(dm->Db().exec(u"drop trigger Trg_SmsRecordDaySums_Delete; drop table SmsRecordDaySums"_s));
        const int user = dm->UserId;
        dm.reset();
        dm = std::make_unique<TDataModule1>(m_dir.path());
        ASSERT_TRUE(dm->IsOpen()) << dm->LastError().toStdString();
        dm->UserId = user;
        ASSERT_TRUE(dm->Db().hasTable(u"SmsRecordDaySums"_s));
    }

    /// The sums of `period` as they are summed while the file has no per-day sums (before the
    /// upgrade made them): straight from the detail rows' index.
    TSendStatistics SumsWithoutDaySums(qint64 userId, const QString &period)
    {
        Transaction txn(dm->Db());
        EXPECT_TRUE(dm->Db().exec(u"drop trigger Trg_SmsRecordDaySums_Delete; drop table SmsRecordDaySums"_s));
        TSendStatistics out = Sums(userId, period);
        txn.rollback();
        EXPECT_TRUE(dm->Db().hasTable(u"SmsRecordDaySums"_s));
        return out;
    }

    TSendStatistics Sums(qint64 userId, const QString &period)
    {
        TSendStatistics out;
        QString error;
        EXPECT_TRUE(QuerySendStatistics(dm->Db(), userId, *TStatPeriod::FromText(period), out, &error))
            << error.toStdString();
        return out;
    }

    qint64 me = 0;
    qint64 other = 0;
    qint64 twoBatches = 0;
    qint64 thirdFails = 0;
    qint64 february = 0;
};

// (bucket, sent, failed) of every bucket that is not zero.
QList<std::tuple<int, qint64, qint64>> NonZero(const TSendStatistics &s)
{
    QList<std::tuple<int, qint64, qint64>> out;
    for (int i = 0; i < s.buckets.size(); ++i) {
        const TSendBucket &b = s.buckets.at(i);
        if (b.Total() != 0)
            out.append({i, b.Sent, b.Failed});
    }
    return out;
}

TEST_F(SmsStatisticsTest, UnitsPerDayAndMonthMatchTheHandSums)
{
    BuildHistory();
    struct Case
    {
        qint64 userId;
        const char *period;
        int buckets;
        QList<std::tuple<int, qint64, qint64>> nonZero;
        qint64 sent;
        qint64 failed;
    };
    const Case cases[] = {
        {me, "2026-03", 31, {{1, 7, 0}, {4, 4, 4}, {30, 3, 0}}, 14, 4},
        {me, "2026-04", 30, {{0, 3, 0}}, 3, 0},
        {me, "2026-02", 28, {{27, 1, 0}}, 1, 0},
        {me, "2026", 12, {{1, 1, 0}, {2, 14, 4}, {3, 3, 0}}, 18, 4},
        {other, "2026-03", 31, {{1, 5, 0}}, 5, 0},
        {me, "2026-05", 31, {}, 0, 0},
        {me, "2025", 12, {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.period);
        // From the per-day sums, and from the detail rows as before the upgrade made them.
        for (const TSendStatistics &s : {Sums(c.userId, QString::fromLatin1(c.period)),
                                         SumsWithoutDaySums(c.userId, QString::fromLatin1(c.period))}) {
            EXPECT_EQ(s.buckets.size(), c.buckets);
            EXPECT_EQ(NonZero(s), c.nonZero);
            EXPECT_EQ(s.total.Sent, c.sent);
            EXPECT_EQ(s.total.Failed, c.failed);
            EXPECT_EQ(s.total.Unknown, 0);
            EXPECT_EQ(s.IsEmpty(), c.sent + c.failed == 0);
        }
    }
    EXPECT_TRUE(HasSendRecords(dm->Db(), me));
    EXPECT_FALSE(HasSendRecords(dm->Db(), other + 1));
}

/// A send written by the journal as the send session writes it: begun at `begun` with
/// `batches` batches of `perBatch` recipients of `units` units each; `answers` says for the
/// first batches when each was submitted and whether it was accepted (nullopt: no answer). The
/// rest is never submitted.
struct TJournaledBatch
{
    const char16_t *submitted;
    std::optional<bool> accepted;
};

TEST_F(SmsStatisticsTest, JournaledSendsCountSentRefusedUnknownAndUnsentApart)
{
    const auto journaled = [&](const QString &begun, int batches, int perBatch, int units,
                               const QList<TJournaledBatch> &answers) {
        TSendRecordStore(*dm).CreateTmpSmsRecordDetails();
        Statement tmp(dm->Db(), u"insert into tmpSmsRecordDetails (RecordId,SendTime,Success,SmsCount,MobileNumber,"
                                "SmsNote) values(0,'',0,?,?,'')"_s);
        for (int i = 0; i < batches * perBatch; ++i) {
            tmp.reset();
            tmp.bind(1, units);
            tmp.bind(2, u"1380000%1"_s.arg(i, 4, 10, QLatin1Char('0')));
            ASSERT_TRUE(tmp.exec());
        }
        TClock::SetFixed(QDateTime::fromString(begun, u"yyyy-MM-dd HH:mm:ss"_s));
        TSendJournal journal(dm->Db());
        qint64 id = 0;
        qint64 first = 0;
        ASSERT_TRUE(journal.Begin(int(me), u"1"_s, u"j"_s, batches * perBatch * units, QString(), QString(), id,
                                  first));
        TClock::Reset();
        for (const TJournaledBatch &b : answers) {
            ASSERT_TRUE(journal.Submitting(id, first, first + perBatch - 1, perBatch * units,
                                           QString::fromUtf16(b.submitted)));
            if (b.accepted) {
                ASSERT_TRUE(journal.Answered(id, first, first + perBatch - 1, perBatch * units, *b.accepted));
            }
            first += perBatch;
        }
        ASSERT_TRUE(journal.End(id, TSendState::Interrupted));
    };
    // Four batches of two (1 unit each): two accepted, the third refused, the fourth never
    // submitted: 4 sent, 2 failed, 2 not sent on 10 June.
    journaled(u"2026-06-10 09:00:00"_s, 4, 2, 1,
              {{u"2026-06-10 09:00:01", true}, {u"2026-06-10 09:00:02", true}, {u"2026-06-10 09:00:03", false}});
    // Three batches of two (2 units each), begun a minute before midnight: the first accepted,
    // the second submitted after midnight without an answer, the third never submitted: 4 sent
    // and 4 not sent on 11 June, 4 unknown on 12 June.
    journaled(u"2026-06-11 23:59:00"_s, 3, 2, 2,
              {{u"2026-06-11 23:59:30", true}, {u"2026-06-12 00:00:05", std::nullopt}});
    // A send whose recipients carry their own state (files of the previous version): one
    // accepted, one unknown, one never submitted on 15 June.
    const qint64 perRow = AddRecord(me, u"1"_s, u"2026-06-15 08:00:00"_s, u""_s, 3, 1, u"r"_s);
    for (const auto &[state, success] : {std::pair{2, 1}, {1, 0}, {0, 0}}) {
        const qint64 detail = AddDetail(perRow, u"13900000000"_s, success, QString(), u"2026-06-15 08:00:01"_s);
        ASSERT_TRUE(dm->Db().exec(u"update SmsRecordDetails set State=%1 where ID=%2"_s.arg(state).arg(detail)));
    }
    UpgradeFile();

    const TSendStatistics june = Sums(me, u"2026-06"_s);
    const auto bucket = [](qint64 sent, qint64 failed, qint64 unknown, qint64 unsent) {
        return std::tuple{sent, failed, unknown, unsent};
    };
    const auto of = [](const TSendBucket &b) { return std::tuple{b.Sent, b.Failed, b.Unknown, b.Unsent}; };
    EXPECT_EQ(of(june.buckets.at(9)), bucket(4, 2, 0, 2));
    EXPECT_EQ(of(june.buckets.at(10)), bucket(4, 0, 0, 4));
    EXPECT_EQ(of(june.buckets.at(11)), bucket(0, 0, 4, 0));
    EXPECT_EQ(of(june.buckets.at(14)), bucket(1, 0, 1, 1));
    EXPECT_EQ(of(june.total), bucket(9, 2, 5, 7));
    EXPECT_EQ(of(SumsWithoutDaySums(me, u"2026-06"_s).total), bucket(9, 2, 5, 7));
    EXPECT_EQ(of(Sums(me, u"2026"_s).buckets.at(5)), bucket(9, 2, 5, 7));
    EXPECT_EQ(Sums(other, u"2026-06"_s).total.Total(), 0);

    // The table carries the four apart.
    const TStatisticsTable t = TStatisticsTable::Build(*TStatPeriod::FromText(u"2026-06"_s), june, nullptr, nullptr);
    EXPECT_EQ(t.header.mid(1, 4), (QStringList{u"发送成功"_s, u"发送失败"_s, u"结果未知"_s, u"未发送"_s}));
    EXPECT_EQ(t.rows.constLast().mid(1, 4), (QStringList{u"9"_s, u"2"_s, u"5"_s, u"7"_s}));
}

TEST_F(SmsStatisticsTest, ADatabaseFailureIsReportedNotSummedAsZero)
{
    BuildHistory();
    ASSERT_TRUE(dm->Db().exec(u"drop table SmsSendBatches"_s));
    TSendStatistics s;
    QString error;
    EXPECT_FALSE(QuerySendStatistics(dm->Db(), me, *TStatPeriod::FromText(u"2026-03"_s), s, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(s.buckets.size(), 31);
    EXPECT_TRUE(s.IsEmpty());
}

// Every write that changes the sends of an older file keeps their per-day sums right: after
// each, March and February read from the sums equal what the detail rows give, and the
// figures changed as worked out by hand.
TEST_F(SmsStatisticsTest, EveryWriteKeepsTheDaySumsOfOlderSendsRight)
{
    struct Case
    {
        const char *name;
        std::function<void()> write;
        QList<std::tuple<int, qint64, qint64>> march; // non-zero days: (bucket, sent, failed)
        qint64 marchUnsent;
        qint64 februarySent;
    };
    const QList<std::tuple<int, qint64, qint64>> unchanged = {{1, 7, 0}, {4, 4, 4}, {30, 3, 0}};
    const Case cases[] = {
        {"a send of the month before, interrupted, recovered at the next start",
         [&] {
             ASSERT_TRUE(dm->Db().exec(u"update SmsRecords set SendState=%1 where ID=%2"_s
                                           .arg(int(TSendState::Sending))
                                           .arg(february)));
             EXPECT_EQ(TSendJournal::MarkInterrupted(dm->Db()), 1);
         },
         unchanged, 0, 1},
        // The refused and never submitted recipients of 5 March are taken over by a new send
        // (on 6 March, not submitted yet): they leave the old send's figures.
        {"resent by a later send",
         [&] {
             TSendRecordStore(*dm).CreateTmpSmsRecordDetails();
             ASSERT_TRUE(dm->Db().exec(u"insert into tmpSmsRecordDetails (RecordId,SendTime,Success,SmsCount,"
                                       "MobileNumber,SmsNote) values(0,'',0,1,'13800138000',''),"
                                       "(0,'',0,1,'13800138001',''),(0,'',0,1,'13800138002',''),"
                                       "(0,'',0,1,'13800138003','')"_s));
             TClock::SetFixed(QDateTime(QDate(2026, 3, 6), QTime(9, 0)));
             TSendJournal journal(dm->Db());
             journal.SetTakeOver(thirdFails, true, false);
             qint64 id = 0;
             qint64 first = 0;
             ASSERT_TRUE(journal.Begin(int(me), u"1"_s, u"b"_s, 4, QString(), QString(), id, first));
             TClock::Reset();
         },
         {{1, 7, 0}, {4, 4, 0}, {5, 0, 0}, {30, 3, 0}}, 4, 1},
        {"deleted on the records page",
         [&] {
             TSmsRecordsStore store(dm->Db(), me);
             ASSERT_TRUE(store.DeleteRecord(twoBatches));
         },
         {{4, 4, 4}, {30, 3, 0}}, 0, 1},
        // The last send's id is given again to the next one, which must not inherit its sums.
        {"deleted, and its id taken by a new record",
         [&] {
             TSmsRecordsStore store(dm->Db(), me);
             ASSERT_TRUE(store.DeleteRecord(february));
             EXPECT_EQ(AddRecord(me, u"1"_s, u"2026-02-28 23:00:00"_s, u""_s, 0, 0, u"again"_s), february);
         },
         unchanged, 0, 0},
        // Sends dated before 5 March go; the one of 5 March stays.
        {"cleared as history older than 20 days",
         [&] {
             TClock::SetFixed(QDateTime(QDate(2026, 3, 25), QTime(9, 0)));
             dm->SetSystemParam(u"AutoDeleteRecords"_s, u"1"_s);
             dm->SetSystemParam(u"RecordSaveDays"_s, u"20"_s);
             dm->ClearHistoryRecords();
             TClock::Reset();
         },
         {{4, 4, 4}, {30, 3, 0}}, 0, 0},
        // Rows with their own time written by the data module: 2 sent and 1 refused on 20 March.
        {"detail rows written one by one",
         [&] {
             TSendRecordStore(*dm).CreateTmpSmsRecordDetails();
             ASSERT_TRUE(dm->Db().exec(u"insert into tmpSmsRecordDetails (RecordId,SendTime,Success,SmsCount,"
                                       "MobileNumber,SmsNote) values(0,'',0,1,'13800138000',''),"
                                       "(0,'',0,1,'13800138001',''),(0,'',0,1,'13800138002','')"_s));
             const qint64 id = AddRecord(me, u"1"_s, u"2026-03-20 10:00:00"_s, u""_s, 3, 0, u"f"_s);
             ASSERT_TRUE(TSendRecordStore(*dm).SaveSmsRecordDetails(id, 2, 1, 2, u"2026-03-20 10:00:01"_s));
         },
         {{1, 7, 0}, {4, 4, 4}, {19, 2, 1}, {30, 3, 0}}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dm->Db().exec(u"delete from SmsRecords; delete from SmsRecordDetails; delete from SmsSendBatches"_s));
        BuildHistory();
        c.write();
        const TSendStatistics march = Sums(me, u"2026-03"_s);
        EXPECT_EQ(NonZero(march), c.march);
        EXPECT_EQ(march.total.Unsent, c.marchUnsent);
        EXPECT_EQ(Sums(me, u"2026-02"_s).total.Sent, c.februarySent);
        for (const char *period : {"2026-02", "2026-03", "2026"}) {
            const TSendStatistics fromSums = Sums(me, QString::fromLatin1(period));
            const TSendStatistics fromRows = SumsWithoutDaySums(me, QString::fromLatin1(period));
            EXPECT_EQ(NonZero(fromSums), NonZero(fromRows)) << period;
            EXPECT_EQ(fromSums.total.Total(), fromRows.total.Total()) << period;
        }
    }
}

// A file of an earlier version with many sends: the window program opens it without summing
// them (that waits for the progress window); until the sums are made the figures come from the
// detail rows, and afterwards from the sums, the same.
TEST_F(SmsStatisticsTest, AnUpgradedFileIsSummedBehindTheProgressWindowAndRightBefore)
{
    BuildHistory();
    ASSERT_TRUE(dm->Db().exec(u"drop trigger Trg_SmsRecordDaySums_Delete; drop table SmsRecordDaySums"_s));
    dm.reset();
    DeferIndexBuilds(true);
    const auto undefer = qScopeGuard([] { DeferIndexBuilds(false); });
    dm = std::make_unique<TDataModule1>(m_dir.path());
    ASSERT_TRUE(dm->IsOpen());
    EXPECT_FALSE(dm->Db().hasTable(u"SmsRecordDaySums"_s)) << "opening summed a full file itself";
    EXPECT_TRUE(IndexBuildsPending());
    EXPECT_EQ(NonZero(Sums(me, u"2026-03"_s)), (QList<std::tuple<int, qint64, qint64>>{{1, 7, 0}, {4, 4, 4}, {30, 3, 0}}));

    QStringList progress;
    QString error;
    EXPECT_TRUE(BuildMissingIndexes(m_dir.path(), [&](const QString &text) { progress << text; }, &error)) << error.toStdString();
    EXPECT_EQ(progress, QStringList{u"1/1"_s});
    EXPECT_FALSE(IndexBuildsPending());
    EXPECT_TRUE(dm->Db().hasTable(u"SmsRecordDaySums"_s));
    EXPECT_EQ(NonZero(Sums(me, u"2026-03"_s)), (QList<std::tuple<int, qint64, qint64>>{{1, 7, 0}, {4, 4, 4}, {30, 3, 0}}));
}

TEST_F(SmsStatisticsTest, ReportAndRepliesArePutIntoTheirDays)
{
    const TStatPeriod march = *TStatPeriod::FromText(u"2026-03"_s);
    const QList<TQueryReportRow> report = {
        {u"2026-03-01"_s, 100, 98, 1, 1},
        {u"2026-03-01"_s, 10, 10, 0, 0}, // a second line for the same day is added
        {u"2026-03-31"_s, 4, 1, 3, 0},
        {u"2026-04-01"_s, 50, 50, 0, 0}, // outside the month
        {u"2026-3-1"_s, 7, 7, 0, 0},     // no readable date
    };
    const TDeliveryStatistics d = DeliveryStatistics(report, march);
    ASSERT_EQ(d.buckets.size(), 31);
    EXPECT_EQ(d.buckets.at(0).Total, 110);
    EXPECT_EQ(d.buckets.at(0).Delivered, 108);
    EXPECT_NEAR(*d.buckets.at(0).Rate(), 100.0 * 108 / 110, 1e-9);
    EXPECT_FALSE(d.buckets.at(1).Rate().has_value());
    EXPECT_EQ(d.buckets.at(30).Failed, 3);
    EXPECT_EQ(d.total.Total, 114);
    EXPECT_EQ(d.total.Delivered, 109);
    EXPECT_EQ(d.total.Failed, 4);
    EXPECT_EQ(d.total.Unknown, 1);
    const TDeliveryStatistics year = DeliveryStatistics(report, *TStatPeriod::FromText(u"2026"_s));
    EXPECT_EQ(year.buckets.at(2).Total, 114);
    EXPECT_EQ(year.buckets.at(3).Total, 50);
    EXPECT_TRUE(DeliveryStatistics({}, march).IsEmpty());

    const QList<TQueryReplyRow> replies = {
        {u"13800138000"_s, u"106900001"_s, u"2026-03-03 10:00:00"_s, u"TD"_s},
        {u"13800138001"_s, u"106900001"_s, u"2026-03-03 23:59:59"_s, u"好"_s},
        {u"13800138002"_s, u"106900001"_s, QString(), u"无时间"_s},
        {u"13800138003"_s, u"106900001"_s, u"2026-02-28 10:00:00"_s, u"上月"_s},
    };
    const TReplyStatistics r = ReplyStatistics(replies, march);
    EXPECT_EQ(r.buckets.at(2), 2);
    EXPECT_EQ(r.undated, 1);
    EXPECT_EQ(r.total, 3);
}

TEST_F(SmsStatisticsTest, TheTableAndItsWorkbookCarryEveryDayAndTheTotal)
{
    BuildHistory();
    const TStatPeriod march = *TStatPeriod::FromText(u"2026-03"_s);
    const TSendStatistics sends = Sums(me, u"2026-03"_s);
    const TDeliveryStatistics delivery = DeliveryStatistics({{u"2026-03-05"_s, 8, 6, 1, 1}}, march);

    // Without the gateway's figures their columns stay empty rather than showing zeros.
    const TStatisticsTable local = TStatisticsTable::Build(march, sends, nullptr, nullptr);
    ASSERT_EQ(local.rows.size(), 32);
    EXPECT_EQ(local.rows.at(4), (QStringList{u"2026-03-05"_s, u"4"_s, u"4"_s, u"0"_s, u"0"_s, {}, {}, {}, {}, {}, {}}));

    TReplyStatistics replies;
    replies.buckets = QList<qint64>(31, 0);
    const TStatisticsTable t = TStatisticsTable::Build(march, sends, &delivery, &replies);
    EXPECT_EQ(t.rows.at(4),
              (QStringList{u"2026-03-05"_s, u"4"_s, u"4"_s, u"0"_s, u"0"_s, u"8"_s, u"6"_s, u"1"_s, u"1"_s, u"75.0%"_s, u"0"_s}));
    EXPECT_EQ(t.rows.at(0).at(9), QString()); // no rate without a total
    EXPECT_EQ(t.rows.constLast(),
              (QStringList{u"合计"_s, u"14"_s, u"4"_s, u"0"_s, u"0"_s, u"8"_s, u"6"_s, u"1"_s, u"1"_s, u"75.0%"_s, u"0"_s}));

    QTemporaryDir dir;
    const QString path = dir.filePath(u"统计.xlsx"_s);
    QString error;
    ASSERT_TRUE(t.WriteXlsx(path, &error)) << error.toStdString();
    std::unique_ptr<TWorkbookReader> book = OpenWorkbook(path, error);
    ASSERT_TRUE(book && book->SelectSheet(0)) << error.toStdString();
    EXPECT_EQ(book->LastRow(), 32);
    for (int c = 0; c < t.header.size(); ++c) {
        EXPECT_EQ(book->CellText(0, c), t.header.at(c));
        EXPECT_EQ(book->CellText(5, c), t.rows.at(4).at(c));
        EXPECT_EQ(book->CellText(32, c), t.rows.at(31).at(c));
    }

    // A target that cannot be written is reported, and nothing is left behind.
    EXPECT_FALSE(t.WriteXlsx(dir.filePath(u"missing/统计.xlsx"_s), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(SmsStatisticsTest, UnsubscribedNumbersArePutIntoTheDaysOfTheirTime)
{
    // Two on 5 March (one at the last second of the day), one on the 31st, one of another
    // account, one of April and one of February.
    Statement q(dm->Db(), u"insert into OptoutList (UserId,MobileNumber,OptoutTime,Source) values(?,?,?,'')"_s);
    const std::tuple<qint64, const char16_t *, const char16_t *> rows[] = {
        {me, u"13800000001", u"2026-03-05 08:00:00"}, {me, u"13800000002", u"2026-03-05 23:59:59"},
        {me, u"13800000003", u"2026-03-31 12:00:00"}, {other, u"13800000004", u"2026-03-05 09:00:00"},
        {me, u"13800000005", u"2026-04-01 00:00:00"}, {me, u"13800000006", u"2026-02-28 23:59:59"},
    };
    for (const auto &[user, number, time] : rows) {
        q.reset();
        q.bind(1, user);
        q.bind(2, QString::fromUtf16(number));
        q.bind(3, QString::fromUtf16(time));
        ASSERT_TRUE(q.exec()) << q.errorText().toStdString();
    }
    const TStatPeriod march = *TStatPeriod::FromText(u"2026-03"_s);
    TOptoutStatistics days;
    ASSERT_TRUE(QueryOptoutStatistics(dm->Db(), me, march, days));
    ASSERT_EQ(days.buckets.size(), 31);
    EXPECT_EQ(days.buckets.at(4), 2);
    EXPECT_EQ(days.buckets.at(30), 1);
    EXPECT_EQ(days.total, 3);

    TOptoutStatistics months;
    ASSERT_TRUE(QueryOptoutStatistics(dm->Db(), me, *TStatPeriod::FromText(u"2026"_s), months));
    EXPECT_EQ(months.buckets.mid(1, 3), (QList<qint64>{1, 3, 1}));
    EXPECT_EQ(months.total, 5);

    // The table gets a last column with the day's count and the total.
    const TStatisticsTable t = TStatisticsTable::Build(march, TSendStatistics(), nullptr, nullptr, &days);
    EXPECT_EQ(t.header.constLast(), u"退订数"_s);
    EXPECT_EQ(t.rows.at(4).constLast(), u"2"_s);
    EXPECT_EQ(t.rows.at(5).constLast(), u"0"_s);
    EXPECT_EQ(t.rows.constLast().constLast(), u"3"_s);
}

// The year list reaches back to the first year with anything to show: a send or an unsubscribed
// number of this account (replies answer sends). Other accounts and damaged times do not count.
TEST_F(SmsStatisticsTest, YearsReachBackToTheFirstSendOrUnsubscribe)
{
    EXPECT_EQ(StatisticsYears(dm->Db(), me, 2026), QList<int>{2026});
    AddRecord(other, u"1"_s, u"2019-01-01 08:00:00"_s, u""_s, 1, 1, u"other account"_s);
    AddRecord(me, u"1"_s, u"0001-01-01 00:00:00"_s, u""_s, 1, 1, u"damaged"_s);
    EXPECT_EQ(StatisticsYears(dm->Db(), me, 2026), QList<int>{2026});
    AddRecord(me, u"1"_s, u"2025-05-01 08:00:00"_s, u""_s, 1, 1, u"a"_s);
    EXPECT_EQ(StatisticsYears(dm->Db(), me, 2026), (QList<int>{2026, 2025}));
    Statement q(dm->Db(), u"insert into OptoutList (UserId,MobileNumber,OptoutTime,Source) values(?,?,?,'')"_s);
    q.bind(1, me);
    q.bind(2, u"13800000001"_s);
    q.bind(3, u"2023-12-31 23:00:00"_s);
    ASSERT_TRUE(q.exec()) << q.errorText().toStdString();
    EXPECT_EQ(StatisticsYears(dm->Db(), me, 2026), (QList<int>{2026, 2025, 2024, 2023}));
}

// Count axes step in whole numbers, so no two labels read the same ("0,1,1,2,2"), and the top
// covers the highest bar.
TEST(CountScaleTest, WholeStepsThatReachTheTop)
{
    const struct
    {
        qint64 top;
        qint64 step;
        int steps;
    } cases[] = {
        {0, 1, 1}, {1, 1, 1}, {2, 1, 2}, {5, 1, 5}, {6, 2, 3}, {7, 2, 4},
        {11, 5, 3}, {100, 20, 5}, {101, 50, 3}, {99999, 20000, 5}, {100000, 20000, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.top);
        const TCountScale scale = CountScale(c.top);
        EXPECT_EQ(scale.step, c.step);
        EXPECT_EQ(scale.steps, c.steps);
        EXPECT_GE(scale.Max(), c.top);
        EXPECT_LE(scale.steps, 5);
    }
}

TEST(StatPeriodTest, TextsAndBuckets)
{
    struct Case
    {
        const char *text;
        bool valid;
        int buckets;
        const char *title;
        const char *lastKey;
    };
    const Case cases[] = {
        {"2026-03", true, 31, "2026年3月", "2026-03-31"},
        {"2024-02", true, 29, "2024年2月", "2024-02-29"},
        {"2026", true, 12, "2026年", "2026-12"},
        {"2026-13", false, 0, "", ""},
        {"2026-3", false, 0, "", ""},
        {"26-03", false, 0, "", ""},
        {"20x6", false, 0, "", ""},
        {"", false, 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TStatPeriod> p = TStatPeriod::FromText(QString::fromLatin1(c.text));
        ASSERT_EQ(p.has_value(), c.valid);
        if (!p)
            continue;
        EXPECT_EQ(p->BucketCount(), c.buckets);
        EXPECT_EQ(p->Title(), QString::fromUtf8(c.title));
        EXPECT_EQ(p->BucketKey(c.buckets - 1), QString::fromLatin1(c.lastKey));
        EXPECT_EQ(p->BucketOf(p->FirstDay().addDays(-1)), -1);
        EXPECT_EQ(p->BucketOf(p->LastDay()), c.buckets - 1);
        EXPECT_EQ(p->BucketOf(p->LastDay().addDays(1)), -1);
    }
}

} // namespace
