// The send history views on a real database: which sends each view lists, the detail rows of
// one send, deleting, ticking replies, the sums and the year list; and the chunked list model.
#include "RecordsTestDb.h"

#include "core/app/Clock.h"
#include "core/records/SmsRecordsStore.h"
#include "core/records/SqlChunkModel.h"

#include "core/gateway/GatewayTempTables.h"

#include "ModelWatch.h"

#include <QEventLoop>
#include <QSet>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Two numbers shared by most tests below. Neither contains the other, so a substring filter can
// tell them apart.
const QString kA = QStringLiteral("13800138000");
const QString kB = QStringLiteral("13900139000");

class SmsRecordsStoreTest : public RecordsDb
{
protected:
    /// Field `field` of every row of `query`, title rows left out.
    QStringList Field(const TBoundQuery &query, const QString &field, const QString &group = QString())
    {
        // The chunk model is used rather than ReadAll, so values come through the same path as the
        // list shows them. When a group field is set, title rows are inserted and then skipped
        // here.
        TSqlChunkModel model(dm->Db());
        model.SetGroupField(group);
        EXPECT_TRUE(model.SetQuery(query, {})) << model.LastError().toStdString();
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r) {
            if (!model.IsGroupRow(r))
                out << model.Value(r, field).toString();
        }
        return out;
    }
    TSmsRecordsStore Store() { return TSmsRecordsStore(dm->Db(), dm->UserId); }
    // Both dates are parsed as yyyy-MM-dd. Text that does not parse gives an invalid QDate.
    static TRecordsFilter Range(const QString &from, const QString &to)
    {
        TRecordsFilter f;
        f.startDate = QDate::fromString(from, u"yyyy-MM-dd");
        f.endDate = QDate::fromString(to, u"yyyy-MM-dd");
        return f;
    }
};

TEST_F(SmsRecordsStoreTest, EachSendIsListedAsSentOrTimedNeverBoth)
{
    struct Case
    {
        const char *name;
        QVariant timer;
        bool timed;
    };
    // Empty, NULL and the two 1899-12-30 forms all count as untimed. Only a real date or
    // date-time, including one at midnight, puts the send under Timed. The day range holds the
    // send time, 2024-03-01, but not the timer moments, yet the timed cases are still listed.
    const Case cases[] = {
        {"empty", QStringLiteral(""), false},
        {"null", QVariant(), false},
        {"zero date-time", QStringLiteral("1899-12-30 00:00:00"), false},
        {"zero date", QStringLiteral("1899-12-30"), false},
        {"timed", QStringLiteral("2024-03-02 09:00:00"), true},
        {"timed at midnight", QStringLiteral("2024-03-05"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All sends are cleared first, so each case sees only its own record.
        dm->Db().exec(QStringLiteral("delete from SmsRecords"));
        const qint64 id = AddRecord(1, QStringLiteral("1"), QStringLiteral("2024-03-01 10:00:00"), c.timer, 3, 2,
                                    QStringLiteral("t"));
        const TRecordsFilter day = Range(QStringLiteral("2024-03-01"), QStringLiteral("2024-03-01"));
        const QStringList sent = Field(Store().RecordsQuery(TRecordsTab::Sent, day), QStringLiteral("ID"));
        const QStringList timed = Field(Store().RecordsQuery(TRecordsTab::Timed, day), QStringLiteral("ID"));
        EXPECT_EQ(sent, c.timed ? QStringList() : QStringList{QString::number(id)});
        EXPECT_EQ(timed, c.timed ? QStringList{QString::number(id)} : QStringList());
    }
}

TEST_F(SmsRecordsStoreTest, SentViewListsThisAccountsDaysNewestFirst)
{
    // The sends just before and just after the two-day range are at its edges (23:59:59 the day
    // before, 00:00:00 the day after), and both must be left out. The send of account 2 falls
    // inside the range but belongs to another account.
    AddRecord(1, QStringLiteral("1"), QStringLiteral("2024-02-29 23:59:59"), QStringLiteral(""), 1, 1, u"before"_s);
    AddRecord(1, QStringLiteral("1"), QStringLiteral("2024-03-01 08:00:00"), QStringLiteral(""), 5, 3, u"normal"_s);
    AddRecord(1, QStringLiteral("2"), QStringLiteral("2024-03-02 08:00:00"), QStringLiteral(""), 4, 4, u"var"_s);
    AddRecord(1, QStringLiteral("3"), QStringLiteral("2024-03-02 09:00:00"), QStringLiteral(""), 2, 0, u"survey"_s);
    AddRecord(2, QStringLiteral("1"), QStringLiteral("2024-03-02 10:00:00"), QStringLiteral(""), 9, 9, u"other"_s);
    AddRecord(1, QStringLiteral("1"), QStringLiteral("2024-03-03 00:00:00"), QStringLiteral(""), 1, 1, u"after"_s);

    const TBoundQuery q =
        Store().RecordsQuery(TRecordsTab::Sent, Range(QStringLiteral("2024-03-01"), QStringLiteral("2024-03-02")));
    // Newest first: survey (03-02 09:00), then var (03-02 08:00), then normal (03-01 08:00).
    EXPECT_EQ(Field(q, QStringLiteral("SmsNote")), (QStringList{u"survey"_s, u"var"_s, u"normal"_s}));
    EXPECT_EQ(Field(q, QStringLiteral("SendType")), (QStringList{u"调查短信"_s, u"变量短信"_s, u"普通短信"_s}));
    // SendType shows a label for the type code, while SendTypeA keeps the code itself.
    EXPECT_EQ(Field(q, QStringLiteral("SendTypeA")), (QStringList{u"3"_s, u"2"_s, u"1"_s}));
    // Sends from before the journal: what did not get through was refused.
    EXPECT_EQ(Field(q, QStringLiteral("RefusedCount")), (QStringList{u"2"_s, u"0"_s, u"2"_s}));
    EXPECT_EQ(Field(q, QStringLiteral("FailCount")), (QStringList{u"0"_s, u"0"_s, u"0"_s}));
}

TEST_F(SmsRecordsStoreTest, AJournaledSendShowsItsUnknownAndUnsentPartsAndEachRecipientsState)
{
    // A timed send of five, one per state of the journal, and one recipient from before it.
    const qint64 id =
        AddRecord(1, u"1"_s, u"2024-03-01 08:00:00"_s, u"2024-03-01 12:00:00"_s, 6, 2, u"t"_s);
    // Only one send exists, so this unqualified update sets its journal columns.
    ASSERT_TRUE(dm->Db().exec(u"update SmsRecords set UnknownCount=1,FailedCount=1,SendState=2"_s));
    const QStringList numbers = {u"13800000001"_s, u"13800000002"_s, u"13800000003"_s, u"13800000004"_s,
                                 u"13800000005"_s};
    for (const QString &n : numbers)
        AddDetail(id, n, 0);
    Statement states(dm->Db(), u"update SmsRecordDetails set State=?,Success=? where MobileNumber=?"_s);
    const struct
    {
        int state;
        int success;
    } set[] = {{2, 1}, {1, 0}, {0, 0}, {3, 0}};
    for (int i = 0; i < 4; ++i) {
        states.bind(1, set[i].state);
        states.bind(2, set[i].success);
        states.bind(3, numbers.at(i));
        ASSERT_TRUE(states.exec());
    }
    ASSERT_TRUE(dm->Db().exec(u"update SmsRecordDetails set State=null,Success=1 where MobileNumber='13800000005'"_s));

    const TBoundQuery timed = Store().RecordsQuery(TRecordsTab::Timed, Range(u"2024-03-01"_s, u"2024-03-01"_s));
    EXPECT_EQ(Field(timed, u"SendCount"_s), QStringList{u"2"_s});
    EXPECT_EQ(Field(timed, u"UnknownCount"_s), QStringList{u"1"_s});
    EXPECT_EQ(Field(timed, u"RefusedCount"_s), QStringList{u"1"_s});
    // Two is what remains of the 6 recipients after 2 sent, 1 unknown and 1 refused.
    EXPECT_EQ(Field(timed, u"FailCount"_s), QStringList{u"2"_s}) << "never submitted";
    EXPECT_EQ(Field(timed, u"SendState"_s), QStringList{u"已中断"_s});

    // Lists the Success texts of the send's details as seen at `now`, with the timed flag set.
    const auto shown = [&](const QDateTime &now) {
        return Field(Store().DetailsQuery(id, QString(), true, now), u"Success"_s);
    };
    // At 11:00 the timer (12:00) has not passed, so both successful rows read 已提交. At 13:00 they
    // read 发送成功. The pre-journal row follows its Success flag just as State 2 does. States 1, 0
    // and 3 read the same at both times.
    EXPECT_EQ(shown(QDateTime(QDate(2024, 3, 1), QTime(11, 0))),
              (QStringList{u"已提交"_s, u"结果未知"_s, u"未提交"_s, u"提交失败"_s, u"已提交"_s}));
    EXPECT_EQ(shown(QDateTime(QDate(2024, 3, 1), QTime(13, 0))),
              (QStringList{u"发送成功"_s, u"结果未知"_s, u"未提交"_s, u"提交失败"_s, u"发送成功"_s}));
    TRecordsFilter byNumber;
    byNumber.number = numbers.at(2);
    // In the number view the same State 0 recipient reads 未发送, not the 未提交 of the details view.
    EXPECT_EQ(Field(Store().RecordsQuery(TRecordsTab::Number, byNumber), u"Success"_s), QStringList{u"未发送"_s});
}

TEST_F(SmsRecordsStoreTest, NumberViewMatchesExactlyWithinThisAccount)
{
    // The sends cover a plain send with an apostrophe, a timed one, a variable send with a NULL
    // timer, and one of another account. The last detail's number is kA followed by another digit,
    // which an exact match must not find.
    const qint64 normal = AddRecord(1, u"1"_s, u"2024-03-01 08:00:00"_s, u""_s, 2, 2, u"它's normal"_s);
    const qint64 timed = AddRecord(1, u"1"_s, u"2024-03-02 08:00:00"_s, u"2024-03-03 08:00:00"_s, 1, 1, u"t"_s);
    const qint64 var = AddRecord(1, u"2"_s, u"2024-03-02 09:00:00"_s, QVariant(), 1, 0, u"{姓名}"_s);
    const qint64 other = AddRecord(2, u"1"_s, u"2024-03-02 10:00:00"_s, u""_s, 1, 1, u"other"_s);
    AddDetail(normal, kA, 1, QString(), u"2024-03-01 08:00:00"_s);
    AddDetail(normal, kB, 1, QString(), u"2024-03-01 08:00:00"_s);
    AddDetail(timed, kA, 1, QString(), u"2024-03-02 08:00:00"_s);
    AddDetail(var, kA, 0, u"张三您好"_s, u"2024-03-02 09:00:00"_s);
    AddDetail(other, kA, 1, QString(), u"2024-03-02 10:00:00"_s);
    AddDetail(normal, kA + u"0"_s, 1, QString(), u"2024-03-01 08:00:00"_s);

    TRecordsFilter f;
    f.number = kA;
    const TBoundQuery q = Store().RecordsQuery(TRecordsTab::Number, f);
    // The timed send is labelled 定时短信 although its type is 1. The variable send shows its
    // recipient's own text instead of the send's template.
    EXPECT_EQ(Field(q, u"SendType"_s), (QStringList{u"变量短信"_s, u"定时短信"_s, u"普通短信"_s}));
    EXPECT_EQ(Field(q, u"SmsNote"_s), (QStringList{u"张三您好"_s, u"t"_s, u"它's normal"_s}));
    EXPECT_EQ(Field(q, u"Success"_s), (QStringList{u"发送失败"_s, u"发送成功"_s, u"发送成功"_s}));

    // One title row per day of sending, ahead of that day's rows.
    TSqlChunkModel model(dm->Db());
    model.SetGroupField(u"SendDate"_s);
    ASSERT_TRUE(model.SetQuery(q, TSmsRecordsStore::Columns(TRecordsTab::Number)));
    // Five rows: a title at row 0 for 2024-03-02 over the variable and timed sends, and a title at
    // row 3 for 2024-03-01 over the plain send. A title's text is in column 0.
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_TRUE(model.IsGroupRow(0));
    EXPECT_EQ(model.index(0, 0).data().toString(), u"2024-03-02"_s);
    EXPECT_TRUE(model.IsGroupRow(3));
    EXPECT_EQ(model.index(3, 0).data().toString(), u"2024-03-01"_s);

    // An empty number lists nothing rather than every recipient.
    f.number.clear();
    EXPECT_TRUE(Field(Store().RecordsQuery(TRecordsTab::Number, f), u"ID"_s).isEmpty());
}

TEST_F(SmsRecordsStoreTest, DetailsShowTheSendsTextNamesAndNumberFilter)
{
    const QString text = u"春节's 快乐 100%"_s;
    const qint64 id = AddRecord(1, u"1"_s, u"2024-03-01 08:00:00"_s, u""_s, 3, 3, text);
    const qint64 otherSend = AddRecord(2, u"1"_s, u"2024-03-01 08:00:00"_s, u""_s, 1, 1, u"x"_s);
    AddDetail(id, kA, 1);
    // This recipient has its own text, which replaces the send's text in Note.
    AddDetail(id, kB, 0, u"own text"_s);
    AddDetail(id, u"13812345678"_s, 1);
    AddDetail(otherSend, kA, 1);
    AddCustomer(1, kA, u"张三"_s);
    // kB's customer belongs to account 2, so kB gets no name in this account's details.
    // 13812345678 has no customer at all.
    AddCustomer(2, kB, u"别人的客户"_s);

    const QDateTime now = QDateTime::currentDateTime();
    const TBoundQuery all = Store().DetailsQuery(id, QString(), false, now);
    EXPECT_EQ(Field(all, u"MobileNumber"_s), (QStringList{kA, kB, u"13812345678"_s}));
    EXPECT_EQ(Field(all, u"Note"_s), (QStringList{text, u"own text"_s, text}));
    EXPECT_EQ(Field(all, u"Name"_s), (QStringList{u"张三"_s, QString(), QString()}));
    EXPECT_EQ(Field(all, u"Success"_s), (QStringList{u"发送成功"_s, u"发送失败"_s, u"发送成功"_s}));

    struct Case
    {
        QString part;
        QStringList numbers;
    };
    // The part is trimmed and matched anywhere in the number. "9001" occurs only in 13900139000,
    // and "1381" only in 13812345678. The percent sign, underscore and quote are matched as plain
    // characters, so no number matches them and the quote does not break the statement.
    const Case cases[] = {
        {u"  9001 "_s, {kB}},
        {u"1381"_s, {u"13812345678"_s}},
        {u"%"_s, {}},
        {u"_"_s, {}},
        {u"'"_s, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Field(Store().DetailsQuery(id, c.part, false, now), u"MobileNumber"_s), c.numbers)
            << c.part.toStdString();

    // Another account's send shows no details here.
    EXPECT_TRUE(Field(Store().DetailsQuery(otherSend, QString(), false, now), u"ID"_s).isEmpty());
}

TEST_F(SmsRecordsStoreTest, TimedDetailsAreSubmittedUntilTheirMomentPasses)
{
    const qint64 id = AddRecord(1, u"1"_s, u"2024-03-01 08:00:00"_s, u"2024-03-05 09:00:00"_s, 2, 1, u"t"_s);
    AddDetail(id, kA, 1);
    AddDetail(id, kB, 0);
    struct Case
    {
        const char *now;
        QStringList status;
    };
    // The timer is 09:00:00. At exactly that moment a successful row still reads 已提交, and only one
    // second later does it read 发送成功. The failed row reads 提交失败 throughout.
    const Case cases[] = {
        {"2024-03-05 08:59:59", {u"已提交"_s, u"提交失败"_s}},
        {"2024-03-05 09:00:00", {u"已提交"_s, u"提交失败"_s}},
        {"2024-03-05 09:00:01", {u"发送成功"_s, u"提交失败"_s}},
    };
    for (const Case &c : cases) {
        const QDateTime now = QDateTime::fromString(QString::fromLatin1(c.now), u"yyyy-MM-dd HH:mm:ss");
        EXPECT_EQ(Field(Store().DetailsQuery(id, QString(), true, now), u"Success"_s), c.status) << c.now;
    }
}

TEST_F(SmsRecordsStoreTest, DeleteRemovesOneSendOfThisAccountWithItsDetails)
{
    const qint64 keep = AddRecord(1, u"1"_s, u"2024-03-01 08:00:00"_s, u""_s, 1, 1, u"keep"_s);
    const qint64 gone = AddRecord(1, u"1"_s, u"2024-03-01 09:00:00"_s, u""_s, 2, 2, u"gone"_s);
    const qint64 foreign = AddRecord(2, u"1"_s, u"2024-03-01 09:00:00"_s, u""_s, 1, 1, u"foreign"_s);
    AddDetail(keep, kA, 1);
    AddDetail(gone, kA, 1);
    AddDetail(gone, kB, 1);
    AddDetail(foreign, kA, 1);

    TSmsRecordsStore store = Store();
    // Deleting removes the send and both of its details, while the other send's single detail
    // stays.
    EXPECT_TRUE(store.DeleteRecord(gone));
    const QString details = u"select count(*) from SmsRecordDetails where RecordId=?"_s;
    const QString records = u"select count(*) from SmsRecords where ID=?"_s;
    EXPECT_EQ(Count(records, gone), 0);
    EXPECT_EQ(Count(details, gone), 0);
    EXPECT_EQ(Count(details, keep), 1);

    // A send of another account is refused: the call returns false and both its record and its
    // detail remain.
    EXPECT_FALSE(store.DeleteRecord(foreign));
    EXPECT_EQ(Count(records, foreign), 1);
    EXPECT_EQ(Count(details, foreign), 1);
}

TEST_F(SmsRecordsStoreTest, TickedRepliesGiveTheirNumbersInListOrder)
{
    AddReply(kA, u"2024-03-01 09:00:00"_s, u"好的"_s);
    AddReply(kB, u"2024-03-02 09:00:00"_s, u"TD"_s);
    AddReply(kA, u"2024-03-03 09:00:00"_s, u"再来"_s);
    TSmsRecordsStore store = Store();
    const TBoundQuery q = store.RecordsQuery(TRecordsTab::Reply, {});
    // Replies are listed newest first by receiving time.
    EXPECT_EQ(Field(q, u"SmsNote"_s), (QStringList{u"再来"_s, u"TD"_s, u"好的"_s}));
    // The sender is listed as the mobile number, the receiving number as the access number.
    EXPECT_EQ(Field(q, u"MobileNumber"_s), (QStringList{kA, kB, kA}));
    EXPECT_EQ(Field(q, u"ServiceNumber"_s), (QStringList(3, u"106900001001"_s)));

    EXPECT_TRUE(store.CheckedReplyNumbers().isEmpty());
    ASSERT_TRUE(store.SetAllRepliesChecked(true));
    // Ticking all gives every sender in list order, with kA appearing twice.
    EXPECT_EQ(store.CheckedReplyNumbers(), (QStringList{kA, kB, kA}));

    // Unticking one row through the list leaves the others.
    TSqlChunkModel model(dm->Db());
    // The callback stores a tick by the reply's ID, read from the row's ID field. The model calls
    // it when a check state is set.
    model.SetCheckField(u"Checked"_s, [&](int row, bool checked) {
        return store.SetReplyChecked(model.Value(row, u"ID"_s).toLongLong(), checked);
    });
    ASSERT_TRUE(model.SetQuery(q, TSmsRecordsStore::Columns(TRecordsTab::Reply)));
    // Row 1 is kB's reply. Only column 0, the tick, is checkable.
    const QModelIndex tick = model.index(1, 0);
    EXPECT_EQ(tick.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model.flags(tick) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(1, 1)) & Qt::ItemIsUserCheckable);
    // Unticking it through setData goes through the callback, so only kA's two replies stay
    // ticked.
    ASSERT_TRUE(model.setData(tick, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(tick.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(store.CheckedReplyNumbers(), (QStringList{kA, kA}));

    ASSERT_TRUE(store.SetAllRepliesChecked(false));
    EXPECT_TRUE(store.CheckedReplyNumbers().isEmpty());
}

TEST_F(SmsRecordsStoreTest, SumsPerDayOfAMonthAndPerMonthOfAYear)
{
    // The timed send b is summed under its send day (03-01), not its timer day. 2023 and account 2
    // fall outside March 2024 for this account.
    AddRecord(1, u"1"_s, u"2024-03-01 08:00:00"_s, u""_s, 10, 8, u"a"_s);
    AddRecord(1, u"2"_s, u"2024-03-01 18:00:00"_s, u"2024-03-02 08:00:00"_s, 5, 5, u"b"_s);
    AddRecord(1, u"1"_s, u"2024-03-15 08:00:00"_s, u""_s, 3, 1, u"c"_s);
    AddRecord(1, u"1"_s, u"2024-11-15 08:00:00"_s, u""_s, 7, 7, u"d"_s);
    AddRecord(1, u"1"_s, u"2023-03-01 08:00:00"_s, u""_s, 100, 100, u"e"_s);
    AddRecord(2, u"1"_s, u"2024-03-01 08:00:00"_s, u""_s, 1000, 1000, u"f"_s);

    TRecordsFilter month;
    month.year = 2024;
    month.month = 3;
    const TBoundQuery days = Store().RecordsQuery(TRecordsTab::Sum, month);
    EXPECT_EQ(Field(days, u"SendTime"_s), (QStringList{u"2024-03-15"_s, u"2024-03-01"_s}));
    // 03-01 totals 10 + 5 = 15 with 8 + 5 = 13 sent, leaving 2 failed. 03-15 totals 3 with 1 sent,
    // leaving 2 failed. The newest day comes first.
    EXPECT_EQ(Field(days, u"TotalCount"_s), (QStringList{u"3"_s, u"15"_s}));
    EXPECT_EQ(Field(days, u"SendCount"_s), (QStringList{u"1"_s, u"13"_s}));
    EXPECT_EQ(Field(days, u"FailCount"_s), (QStringList{u"2"_s, u"2"_s}));

    TRecordsFilter year = month;
    year.byYear = true;
    const TBoundQuery months = Store().RecordsQuery(TRecordsTab::Sum, year);
    EXPECT_EQ(Field(months, u"SendTime"_s), (QStringList{u"2024-11"_s, u"2024-03"_s}));
    // By year, November holds 7, and March holds 15 + 3 = 18.
    EXPECT_EQ(Field(months, u"TotalCount"_s), (QStringList{u"7"_s, u"18"_s}));
}

TEST_F(SmsRecordsStoreTest, YearsRunFromNowBackToThisAccountsFirstSend)
{
    // With no sends the list holds only the given year. Account 2's 2019 send never extends this
    // account's list.
    EXPECT_EQ(Store().Years(2026), QList<int>{2026});
    AddRecord(2, u"1"_s, u"2019-01-01 08:00:00"_s, u""_s, 1, 1, u"other account"_s);
    AddRecord(1, u"1"_s, u"2024-05-01 08:00:00"_s, u""_s, 1, 1, u"a"_s);
    EXPECT_EQ(Store().Years(2026), (QList<int>{2026, 2025, 2024}));
    // A send dated year 1 shrinks the list back to just the given year instead of running back to
    // it.
    AddRecord(1, u"1"_s, u"0001-01-01 00:00:00"_s, u""_s, 1, 1, u"damaged"_s);
    EXPECT_EQ(Store().Years(2026), QList<int>{2026});
}

TEST_F(SmsRecordsStoreTest, ReportTotalsOverTheStoredBill)
{
    TSmsRecordsStore store = Store();
    TReportTotals totals;
    // An empty report gives zero totals. After two stored days the sums are 120 + 80 = 200 total,
    // 118 + 80 = 198 sent and 1 + 0 = 1 failed.
    ASSERT_TRUE(store.ReportTotals(totals));
    EXPECT_EQ(totals.TotalCount, 0);
    ASSERT_TRUE(GatewayTempTables::StoreReportRows(
        dm->Db(), {{u"2024-03-01"_s, 120, 118, 1, 1}, {u"2024-03-02"_s, 80, 80, 0, 0}}));
    ASSERT_TRUE(store.ReportTotals(totals));
    EXPECT_EQ(totals.TotalCount, 200);
    EXPECT_EQ(totals.SendCount, 198);
    EXPECT_EQ(totals.FailCount, 1);
    // The report lists its days oldest first.
    EXPECT_EQ(Field(TSmsRecordsStore::ReportQuery(), u"SumDate"_s), (QStringList{u"2024-03-01"_s, u"2024-03-02"_s}));
}

// More rows than the model holds at once: scrolling to the end must drop chunks, and
// scrolling back must read them again.
constexpr int kLongList = TSqlChunkModel::MaxChunks * TSqlChunkModel::ChunkRows + 700;


TEST_F(SmsRecordsStoreTest, ModelHoldsAWindowAndReadsEveryOrderBackWhenScrolledBack)
{
    // Sends with many sharing one second (the order's later terms decide), a send of many
    // recipients (some with a customer's name), one number's rows over five days (grouped),
    // replies ordered one term down and one up, and a table with NULLs in both order terms.
    qint64 big = 0;
    {
        Transaction tx(dm->Db());
        // Every 100 consecutive sends share one send time ("10:MM:00" with MM = i / 100 % 60), so
        // rows are ordered by the later order terms.
        for (int i = 0; i < kLongList; ++i)
            AddRecord(1, u"1"_s, QStringLiteral("2024-03-01 10:%1:00").arg(i / 100 % 60, 2, 10, QLatin1Char('0')),
                      u""_s, 1, 1, QString::number(i));
        big = AddRecord(1, u"1"_s, u"2024-03-02 09:00:00"_s, u""_s, kLongList, kLongList, u"群发"_s);
        for (int i = 0; i < kLongList; ++i)
            AddDetail(big, QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')), i % 2);
        for (int i = 0; i < 50; ++i)
            AddCustomer(1, QStringLiteral("139%1").arg(i * 7, 8, 10, QLatin1Char('0')), QStringLiteral("客户%1").arg(i));
        const qint64 one = AddRecord(1, u"1"_s, u"2024-03-03 09:00:00"_s, u""_s, 1, 1, u"单发"_s);
        // One number's rows spread over days 1 to 5 and hours 10 to 19, so grouping by SendDate
        // gives several title rows.
        for (int i = 0; i < kLongList; ++i)
            AddDetail(one, kA, 1, QString(),
                      QStringLiteral("2024-03-0%1 1%2:00:00").arg(1 + i % 5).arg(i % 10));
        for (int i = 0; i < kLongList; ++i)
            AddReply(QStringLiteral("137%1").arg(i, 8, 10, QLatin1Char('0')),
                     QStringLiteral("2024-03-01 08:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')), u"TD"_s);
        ASSERT_TRUE(dm->Db().exec(u"create temporary table tmpSeek (ID integer primary key, a, b)"_s));
        Statement q(dm->Db(), u"insert into tmpSeek (a,b) values(?,?)"_s);
        // In tmpSeek, `a` is NULL on every seventh row and `b` on every third, so both order terms
        // meet NULLs. The statement is reset before each rebinding and exec.
        for (int i = 0; i < kLongList; ++i) {
            q.reset();
            if (i % 7 == 0)
                q.bindNull(1);
            else
                q.bind(1, i % 5);
            if (i % 3 == 0)
                q.bindNull(2);
            else
                q.bind(2, i % 3 == 1 ? u"x"_s : u"y"_s);
            ASSERT_TRUE(q.exec()) << q.errorText().toStdString();
        }
        ASSERT_TRUE(tx.commit());
    }

    struct Case
    {
        const char *name;
        TBoundQuery query;
        QString group;
        bool seeks;
        TBoundQuery count;
    };
    // Each keyed statement must be read by seeking. The last case, ordered by a column with a
    // limit, is read by row number instead, so Seeks() must be false for it.
    const Case cases[] = {
        {"sends, newest first", Store().RecordsQuery(TRecordsTab::Sent, Range(u"2024-03-01"_s, u"2024-03-01"_s)), {}, true, {}},
        {"a send's recipients", Store().DetailsQuery(big, QString(), false, TClock::Now()), {}, true, {}},
        {"a send's recipients counted apart", Store().DetailsQuery(big, QString(), false, TClock::Now()), {}, true,
         Store().DetailsCountQuery(big, QString())},
        {"one number by day", Store().RecordsQuery(TRecordsTab::Number, [] {
             TRecordsFilter f;
             f.number = kA;
             return f;
         }()), u"SendDate"_s, true, {}},
        {"replies", Store().RecordsQuery(TRecordsTab::Reply, {}), {}, true, {}},
        {"NULLs in both terms", {u"select ID,a,b from tmpSeek where ID>? order by a desc,b,ID desc"_s, {0}}, {}, true, {}},
        {"read by row number", {u"select ID,a from tmpSeek order by b,ID limit 100000"_s, {}}, {}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected ids come from one plain read. There must be kLongList of them and all
        // distinct, or matching ids by place would prove nothing.
        const QStringList expected = ReadAll(dm->Db(), c.query, u"ID"_s);
        ASSERT_EQ(expected.size(), kLongList);
        ASSERT_EQ(QSet<QString>(expected.cbegin(), expected.cend()).size(), kLongList) << "the test's ids are unique";

        TSqlChunkModel model(dm->Db());
        const TModelWatch watch(&model);
        model.SetGroupField(c.group);
        ASSERT_TRUE(model.SetQuery(c.query, {{u"ID"_s, u"编号"_s, 60, true}}, c.count)) << model.LastError().toStdString();
        EXPECT_EQ(model.Seeks(), c.seeks);
        EXPECT_EQ(model.DataRowCount(), kLongList);
        const QList<int> titles = model.GroupRows();
        // rowCount counts the title rows as well as the data rows.
        ASSERT_EQ(model.rowCount(), kLongList + titles.size());
        EXPECT_EQ(titles.isEmpty(), c.group.isEmpty());

        // First to last, then last to first: the same ids in the same places both ways.
        QStringList down;
        for (int r = 0; r < model.rowCount(); ++r) {
            if (!model.IsGroupRow(r))
                down << model.index(r, 0).data().toString();
        }
        // After a full scan down the model holds at most MaxChunks chunks. kLongList is 700 rows
        // longer than that, so chunks were dropped and the scan back up must read them again.
        EXPECT_LE(model.HeldRows(), TSqlChunkModel::MaxChunks * TSqlChunkModel::ChunkRows);
        QStringList up;
        for (int r = model.rowCount() - 1; r >= 0; --r) {
            if (!model.IsGroupRow(r))
                up.prepend(model.Value(r, u"ID"_s).toString());
        }
        EXPECT_EQ(down, expected);
        EXPECT_EQ(up, expected);
        // A title row heads each run of its group's value.
        for (int t : titles) {
            EXPECT_FALSE(model.IsGroupRow(t + 1));
            EXPECT_EQ(model.index(t, 0).data().toString(), model.Value(t + 1, c.group).toString());
            if (t > 0) {
                EXPECT_NE(model.Value(t - 1, c.group), model.Value(t + 1, c.group));
            }
        }
        EXPECT_EQ(watch.Complaints().join(u'\n').toStdString(), "");
    }
}

// A list longer than one chunk shows that chunk at once and is counted on the worker: the rows
// grow to all of them when the count arrives, a view reaching the end before that gets the
// next chunk, and statements the worker cannot run (a temporary table, grouped rows) or short
// ones are counted at once as before.
TEST_F(SmsRecordsStoreTest, ModelCountsALongListOnTheWorkerAndGrowsWhenTheCountArrives)
{
    qint64 big = 0;
    {
        Transaction tx(dm->Db());
        big = AddRecord(1, u"1"_s, u"2024-03-02 09:00:00"_s, u""_s, kLongList, kLongList, u"群发"_s);
        for (int i = 0; i < kLongList; ++i)
            AddDetail(big, QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')), 1);
        for (int i = 0; i < kLongList; ++i)
            AddReply(QStringLiteral("137%1").arg(i, 8, 10, QLatin1Char('0')), u"2024-03-01 08:00:00"_s, u"TD"_s);
        ASSERT_TRUE(tx.commit());
    }
    // This send claims 3 recipients but has only 2 detail rows, so it stays a short list.
    const qint64 small = AddRecord(1, u"1"_s, u"2024-03-03 09:00:00"_s, u""_s, 3, 3, u"x"_s);
    for (const QString &number : {kA, kB})
        AddDetail(small, number, 1);
    struct Case
    {
        const char *name;
        TBoundQuery query;
        TBoundQuery count;
        QString group;
        bool onWorker;
    };
    const Case cases[] = {
        {"a send's details", Store().DetailsQuery(big, {}, false, TClock::Now()), Store().DetailsCountQuery(big, {}),
         {}, true},
        {"a send's details without a count statement", Store().DetailsQuery(big, {}, false, TClock::Now()), {}, {},
         true},
        {"replies (a temporary table)", Store().RecordsQuery(TRecordsTab::Reply, {}), {}, {}, false},
        {"rows by day (grouped)", Store().RecordsQuery(TRecordsTab::Number, {}), {}, u"SendDate"_s, false},
        {"a short list", Store().DetailsQuery(small, {}, false, TClock::Now()), {}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same statement counted on this connection, as without the worker.
        TSqlChunkModel plain(dm->Db());
        plain.SetGroupField(c.group);
        ASSERT_TRUE(plain.SetQuery(c.query, TSmsRecordsStore::DetailColumns(false), c.count)) << plain.LastError().toStdString();
        const int rows = plain.rowCount();
        TSqlChunkModel model(dm->Db());
        model.CountOnWorker(dm->DatabaseFile());
        model.SetGroupField(c.group);
        QList<qint64> known;
        // Every CountKnown emission is recorded, so the test can check there is exactly one.
        QObject::connect(&model, &TSqlChunkModel::CountKnown, [&](qint64 rows) { known << rows; });
        ASSERT_TRUE(model.SetQuery(c.query, TSmsRecordsStore::DetailColumns(false), c.count)) << model.LastError().toStdString();
        // Lists the worker is not used for are counted at once: the full row count is known
        // immediately and there is nothing left to fetch.
        if (!c.onWorker) {
            EXPECT_TRUE(model.CountIsKnown());
            EXPECT_EQ(model.rowCount(), rows);
            EXPECT_FALSE(model.canFetchMore({}));
            continue;
        }
        // On the worker, the list starts as one chunk, and fetchMore adds exactly one more.
        EXPECT_FALSE(model.CountIsKnown());
        EXPECT_EQ(model.rowCount(), TSqlChunkModel::ChunkRows);
        ASSERT_TRUE(model.canFetchMore({}));
        model.fetchMore({});
        EXPECT_EQ(model.rowCount(), 2 * TSqlChunkModel::ChunkRows);
        // Waits up to 20 s for the count, skipping the wait if it arrived already.
        QEventLoop loop;
        QObject::connect(&model, &TSqlChunkModel::CountKnown, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        if (known.isEmpty())
            loop.exec();
        // Exactly one count arrives and it equals the plain count. The last row is number rows -
        // 1, so no rows are shifted or lost once the list grows.
        EXPECT_EQ(rows, kLongList);
        EXPECT_EQ(known, QList<qint64>{rows});
        EXPECT_TRUE(model.CountIsKnown());
        EXPECT_EQ(model.rowCount(), rows);
        EXPECT_EQ(model.DataRowCount(), rows);
        EXPECT_FALSE(model.canFetchMore({}));
        EXPECT_EQ(model.Value(rows - 1, u"MobileNumber"_s).toString(),
                  QStringLiteral("139%1").arg(rows - 1, 8, 10, QLatin1Char('0')));
    }
}

// Scrolling to the end before the count arrives lists every row chunk by chunk; the short last
// chunk ends the list, and the count that comes later changes nothing.
TEST_F(SmsRecordsStoreTest, ModelScrolledToTheEndBeforeItsCountKnowsItsRows)
{
    const qint64 id = AddRecord(1, u"1"_s, u"2024-03-02 09:00:00"_s, u""_s, 700, 700, u"x"_s);
    {
        Transaction tx(dm->Db());
        for (int i = 0; i < 700; ++i)
            AddDetail(id, QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')), 1);
        ASSERT_TRUE(tx.commit());
    }
    TSqlChunkModel model(dm->Db());
    model.CountOnWorker(dm->DatabaseFile());
    QList<qint64> known;
    QObject::connect(&model, &TSqlChunkModel::CountKnown, [&](qint64 rows) { known << rows; });
    ASSERT_TRUE(model.SetQuery(Store().DetailsQuery(id, {}, false, TClock::Now()), TSmsRecordsStore::DetailColumns(false)));
    // Fetching to the end finds the short last chunk. That ends the list at 700 rows and reports
    // the count once.
    while (model.canFetchMore({}))
        model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 700);
    EXPECT_EQ(known, QList<qint64>{700});
    QEventLoop loop;
    // A later count from the worker during this 300 ms wait must not emit again or change the
    // rows.
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(known, QList<qint64>{700});
    EXPECT_EQ(model.rowCount(), 700);
}

TEST_F(SmsRecordsStoreTest, DetailsCountMatchesTheDetailRowsShown)
{
    const qint64 mine = AddRecord(1, u"1"_s, u"2024-03-01 10:00:00"_s, u""_s, 3, 3, u"x"_s);
    const qint64 theirs = AddRecord(2, u"1"_s, u"2024-03-01 10:00:00"_s, u""_s, 1, 1, u"y"_s);
    // One number holds a percent sign, and kA has two customers in this account. The count must
    // agree with the listed rows even where a name lookup could match kA twice.
    for (const QString &number : {kA, kB, u"13800138%01"_s})
        AddDetail(mine, number, 1);
    AddDetail(theirs, kA, 1);
    AddCustomer(1, kA, u"甲"_s);
    AddCustomer(1, kA, u"甲二"_s);
    const struct
    {
        qint64 record;
        QString part;
    } cases[] = {{mine, {}}, {mine, u"138"_s}, {mine, u"%"_s}, {mine, u"  "_s}, {theirs, {}}, {999, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.part.toStdString());
        const TBoundQuery count = Store().DetailsCountQuery(c.record, c.part);
        Statement q(dm->Db(), count.sql);
        ASSERT_TRUE(BindValues(q, count.values));
        ASSERT_TRUE(q.step()) << q.errorText().toStdString();
        EXPECT_EQ(q.columnInt(0), Field(Store().DetailsQuery(c.record, c.part, false, TClock::Now()), u"ID"_s).size());
    }
}

TEST_F(SmsRecordsStoreTest, ModelKeepsQtsRulesTickedReopenedClearedAndBroken)
{
    {
        Transaction tx(dm->Db());
        // One more than three chunks, so the last row lies beyond the first three chunks.
        for (int i = 0; i < 3 * TSqlChunkModel::ChunkRows + 1; ++i)
            AddReply(QStringLiteral("137%1").arg(i, 8, 10, QLatin1Char('0')), u"2024-03-01 08:00:00"_s, u"TD"_s);
        ASSERT_TRUE(tx.commit());
    }
    const auto columns = TSmsRecordsStore::Columns(TRecordsTab::Reply);
    ASSERT_EQ(columns.at(0).FieldName, u"Checked"_s);

    TSqlChunkModel model(dm->Db());
    const TModelWatch watch(&model);
    model.SetCheckField(u"Checked"_s, [this, &model](int row, bool checked) {
        return Store().SetReplyChecked(model.Value(row, u"ID"_s).toLongLong(), checked);
    });
    ASSERT_TRUE(model.SetQuery(Store().RecordsQuery(TRecordsTab::Reply, {}), columns));
    // A tick far down is stored and shown after its rows were dropped and read again.
    const QModelIndex far = model.index(3 * TSqlChunkModel::ChunkRows, 0);
    EXPECT_TRUE(model.flags(far) & Qt::ItemIsUserCheckable);
    // The tick is stored through the callback. Reading column 1 of every row then scrolls through
    // all chunks, so the far row's chunk is dropped and read again before its tick is checked.
    EXPECT_TRUE(model.setData(far, Qt::Checked, Qt::CheckStateRole));
    for (int r = 0; r < model.rowCount(); ++r)
        model.index(r, 1).data();
    EXPECT_EQ(model.index(3 * TSqlChunkModel::ChunkRows, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(Store().CheckedReplyNumbers(), QStringList{far.siblingAtColumn(1).data().toString()});

    ASSERT_TRUE(dm->Db().exec(u"delete from tmpQueryReply where ID % 3 = 0"_s));
    ASSERT_TRUE(model.Reopen());
    // Rows whose ID divides by 3 are deleted and Reopen reads again. With n = 3 * ChunkRows + 1
    // that removes n / 3 = ChunkRows rows, leaving 2 * ChunkRows + 1.
    EXPECT_EQ(model.rowCount(), 3 * TSqlChunkModel::ChunkRows + 1 - (3 * TSqlChunkModel::ChunkRows + 1) / 3);
    // No statement stays open between chunks: a table can be dropped meanwhile.
    ASSERT_TRUE(dm->Db().exec(u"create temporary table tmpScratch (a); drop table tmpScratch"_s));
    // The last row still reads after the scratch table came and went.
    EXPECT_FALSE(model.index(model.rowCount() - 1, 1).data().toString().isEmpty());

    // A broken statement leaves an empty, closed list.
    EXPECT_FALSE(model.SetQuery({u"select * from NoSuchTable"_s, {}}, {}));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.IsOpen());
    model.Clear();
    EXPECT_EQ(watch.Complaints().join(u'\n').toStdString(), "");
}

} // namespace
