// Reminder data on a real database: which date fields are listed, this month's and today's
// customers of the signed-in account only, the settings and the read mark of the day, the
// send-moment rule, and the automatic timed message submitted to the loopback gateway.
#include "core/app/Clock.h"
#include "core/customers/CustomerQuery.h"
#include "core/customers/CustomerStore.h"
#include "core/customers/FieldDefinesEdit.h"
#include "core/db/DataModule.h"
#include "core/gateway/SmsInterface.h"
#include "core/optout/OptoutStore.h"
#include "core/reminders/AutoRemindSender.h"
#include "core/reminders/PromptStore.h"

#include "GatewaySim.h"
#include "core/customers/DefaultFieldDefines.h"
#include "core/gateway/GatewayPaths.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString kAccount = QStringLiteral("acct");
const QString kPassword = QStringLiteral("pw");

QByteArray State(qint64 balance)
{
    return QStringLiteral(R"({"accounts":[{"account":"acct","password":"pw","agent":false,
        "products":[{"id":"p1","name":"行业短信","balance":%1}]}]})")
        .arg(balance)
        .toUtf8();
}

/// Two accounts' field definitions and customers; "now" is 31 May 2026, 08:58:30.
class Reminders : public ::testing::Test
{
public:
    void SetUp() override
    {
        TClock::SetFixed(QDateTime(QDate(2026, 5, 31), QTime(8, 58, 30)));
        ASSERT_TRUE(m_dir.isValid());
        dm = std::make_unique<TDataModule1>(m_dir.path());
        ASSERT_TRUE(dm->IsOpen());
        for (int user : {2, 1}) {
            dm->UserId = user;
            CreateCustomFields(*dm);
        }
        // Account 1: two birthdays today (one number twice), one earlier this month, one in June.
        AddCustomer(1, u"13800000001", u"张三", u"张先生", u"1990-05-31", u"2020-05-31 10:00:00");
        AddCustomer(1, u"13800000002", u"李四", u"李女士", u"1985-05-31", u"");
        AddCustomer(1, u"13800000001", u"张三", u"张先生", u"1990-05-31", u"");
        AddCustomer(1, u"13800000003", u"王五", u"王总", u"1979-05-02", u"2021-05-12");
        AddCustomer(1, u"13800000004", u"赵六", u"赵老师", u"2000-06-01", u"");
        // Account 2's customers never count for account 1.
        AddCustomer(2, u"13900000001", u"某人", u"某君", u"1990-05-31", u"2020-05-31");

        ASSERT_TRUE(sim.LoadState(State(1000)));
        ASSERT_TRUE(sim.Start());
        gw.SetPaths(TGatewayPaths::Read(*dm));
        gw.SetErrMsgDir(m_dir.path());
        ASSERT_EQ(gw.Login(kAccount, kPassword, sim.UrlPrefix()), QString());
        sim.ClearRequests();
    }
    void TearDown() override { TClock::Reset(); }

    void AddCustomer(int user, QStringView number, QStringView name, QStringView appellation, QStringView birthday,
                     QStringView custom11)
    {
        Statement q(dm->Db(), QStringLiteral("insert into CustomerInfo (UserId,MobileNumber,Name,Appellation,"
                                             "Birthday,CustomField11) values(?,?,?,?,?,?)"));
        q.bind(1, user);
        q.bind(2, number.toString());
        q.bind(3, name.toString());
        q.bind(4, appellation.toString());
        q.bind(5, birthday.toString());
        q.bind(6, custom11.toString());
        ASSERT_TRUE(q.exec()) << q.errorText().toStdString();
    }

    qint64 FieldId(const QString &field)
    {
        Statement q(dm->Db(), QStringLiteral("select ID from FieldDefines where FieldName=? and UserId=?"));
        q.bind(1, field);
        q.bind(2, dm->UserId);
        return q.step() ? q.columnInt(0) : 0;
    }

    void EnableField(const QString &field)
    {
        Statement q(dm->Db(), QStringLiteral("update FieldDefines set IsUsed='1',IsDisplay='1' "
                                             "where FieldName=? and UserId=?"));
        q.bind(1, field);
        q.bind(2, dm->UserId);
        ASSERT_TRUE(q.exec());
    }

    /// Reminders on for `field` with a daily send at 09:00.
    qint64 SetUpAuto(const QString &field, bool appellation, const QString &note)
    {
        const qint64 id = FieldId(field);
        TAutoRemindSettings s;
        s.IsAutoRemind = true;
        s.InsertAppellation = appellation;
        s.SmsNote = note;
        s.ProductIndex = 0;
        s.SendSmsTime = QStringLiteral("2026-01-01 09:00:00");
        EXPECT_TRUE(TPromptStore(*dm).SaveSettings(id, s));
        return id;
    }

    TCustomPrompt Load(qint64 id)
    {
        TCustomPrompt p;
        EXPECT_TRUE(TPromptStore(*dm).LoadPrompt(id, p));
        return p;
    }

    /// Runs the automatic check for `id` and waits for its outcome; -1 when nothing was queued.
    int RunAuto(TAutoRemindSender &sender, qint64 id)
    {
        if (!sender.Check(Load(id)))
            return -1;
        int outcome = -1;
        QEventLoop loop;
        QObject::connect(&sender, &TAutoRemindSender::Done, &loop, [&](qint64, bool ok) {
            outcome = ok ? 1 : 0;
            loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        return outcome;
    }

    QList<TSimRequest> Submissions()
    {
        QList<TSimRequest> list;
        for (const TSimRequest &r : sim.Requests())
            if (r.path.contains(QLatin1String("SM")))
                list.append(r);
        return list;
    }

    qint64 Scalar(const QString &sql)
    {
        Statement q(dm->Db(), sql);
        return q.step() ? q.columnInt(0) : -1;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TDataModule1> dm;
    TGatewaySim sim;
    TSmsInterface gw;
};

TEST_F(Reminders, ListsTheBirthdayAndTheEnabledCustomDateFieldsOfThisAccount)
{
    TPromptStore store(*dm);
    EXPECT_EQ(store.PromptFieldIds(), QList<qint64>{FieldId(QStringLiteral("Birthday"))});

    // A used and shown text field is no reminder; a used and shown date field is.
    EnableField(QStringLiteral("CustomField1"));
    EnableField(QStringLiteral("CustomField11"));
    EXPECT_EQ(store.PromptFieldIds(),
              (QList<qint64>{FieldId(QStringLiteral("Birthday")), FieldId(QStringLiteral("CustomField11"))}));
}

TEST_F(Reminders, CountsThisMonthsAndTodaysCustomersOfThisAccountOnly)
{
    struct Case
    {
        const char *field;
        int month;
        int today;
    };
    // Birthdays: three rows today (of any year), one earlier in May, June does not count.
    // CustomField11: a date-time today, a bare date on the 12th, an empty value.
    const Case cases[] = {{"Birthday", 4, 3}, {"CustomField11", 2, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        const TCustomPrompt p = Load(FieldId(QString::fromLatin1(c.field)));
        EXPECT_EQ(p.MonthCount, c.month);
        EXPECT_EQ(p.TodayCount, c.today);
    }
    EXPECT_TRUE(Load(FieldId(QStringLiteral("Birthday"))).IsBirthday());
}

// "1899-12-30" is how a missing or unreadable date is stored, and strftime reads it as the 30th
// of December: on that day no such customer may be counted, listed or sent a message, for the
// birthday and for a custom date field alike.
TEST_F(Reminders, DatesThatAreNotSetAreNeverDueOnTheThirtiethOfDecember)
{
    TClock::SetFixed(QDateTime(QDate(2026, 12, 30), QTime(8, 0, 0)));
    EnableField(QStringLiteral("CustomField11"));
    const struct
    {
        const char16_t *number;
        const char16_t *date; // stored in Birthday and in CustomField11
    } rows[] = {{u"13700000001", u"1899-12-30"}, {u"13700000002", u"1899-12-30 00:00:00"}, {u"13700000003", u""},
                {u"13700000004", u"不是日期"},   {u"13700000005", u"1988-12-30"}};
    for (const auto &row : rows)
        AddCustomer(1, row.number, u"某", u"某君", row.date, row.date);

    TPromptStore store(*dm);
    for (const char *field : {"Birthday", "CustomField11"}) {
        SCOPED_TRACE(field);
        const QString name = QString::fromLatin1(field);
        const TCustomPrompt p = Load(FieldId(name));
        EXPECT_EQ(p.MonthCount, 1);
        EXPECT_EQ(p.TodayCount, 1);
        QStringList numbers;
        ASSERT_TRUE(store.TodayNumbers(name, numbers));
        EXPECT_EQ(numbers, QStringList{QStringLiteral("13700000005")});
        QList<TDueCustomer> due;
        ASSERT_TRUE(store.DueCustomers(name, QDate(2027, 12, 30), due));
        ASSERT_EQ(due.size(), 1);
        EXPECT_EQ(due.at(0).MobileNumber, QStringLiteral("13700000005"));
        // The customer page's month view of December.
        EXPECT_EQ(TCustomerStore(*dm).Count(TCustomerQuery::MonthView(1, name, TClock::Today())), 1);
    }

    // The automatic birthday message goes to the one customer whose birthday is today.
    const qint64 id = SetUpAuto(QStringLiteral("Birthday"), false, QStringLiteral("生日快乐"));
    TAutoRemindSender sender(*dm, gw);
    ASSERT_EQ(RunAuto(sender, id), 1);
    ASSERT_EQ(Submissions().size(), 1);
    EXPECT_EQ(Submissions().at(0).Param(QStringLiteral("mobile")), QStringLiteral("13700000005"));
}

// A birthday on 29 February is due on that day in a leap year and on no day in another; the
// month view and the month's count take every day of the month, from the 1st to the 31st.
TEST_F(Reminders, LeapDayAndTheEdgesOfTheMonth)
{
    EnableField(QStringLiteral("CustomField11"));
    AddCustomer(1, u"13700000010", u"闰", u"闰君", u"2000-02-29", u"2004-02-29 12:00:00");
    AddCustomer(1, u"13700000011", u"初", u"初君", u"1990-02-01", u"1990-02-01");
    AddCustomer(1, u"13700000012", u"末", u"末君", u"1990-03-31", u"1990-03-31");
    const struct
    {
        QDate today;
        int month;
        int todayCount;
        QStringList due;
    } cases[] = {
        {QDate(2028, 2, 29), 2, 1, {QStringLiteral("13700000010")}},
        {QDate(2027, 2, 28), 2, 0, {}},
        {QDate(2027, 3, 1), 1, 0, {}},
        {QDate(2027, 2, 1), 2, 1, {QStringLiteral("13700000011")}},
        {QDate(2027, 3, 31), 1, 1, {QStringLiteral("13700000012")}},
    };
    TPromptStore store(*dm);
    for (const auto &c : cases) {
        TClock::SetFixed(QDateTime(c.today, QTime(8, 0, 0)));
        for (const char *field : {"Birthday", "CustomField11"}) {
            SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString() + " " + field);
            const QString name = QString::fromLatin1(field);
            const TCustomPrompt p = Load(FieldId(name));
            EXPECT_EQ(p.MonthCount, c.month);
            EXPECT_EQ(p.TodayCount, c.todayCount);
            QStringList numbers;
            ASSERT_TRUE(store.TodayNumbers(name, numbers));
            EXPECT_EQ(numbers, c.due);
            EXPECT_EQ(TCustomerStore(*dm).Count(TCustomerQuery::MonthView(1, name, c.today)), c.month);
        }
    }
}

// The reminder statements find their customers through the date field's day index, for the
// birthday (indexed from the start) and every custom date field in use (indexed when it is
// switched on; the page never builds one, which would hold it for seconds on a million
// customers). The index is used only when the statement's text matches the index's expression
// and condition, and the counts read the index alone, which this checks for each statement
// and field.
TEST_F(Reminders, EveryReminderStatementReadsTheFieldsDayIndex)
{
    QStringList fields{QStringLiteral("Birthday")};
    for (int i = 11; i <= 20; ++i) {
        fields << QStringLiteral("CustomField%1").arg(i);
        EnableField(fields.constLast());
    }
    const QStringList custom = fields.mid(1);
    EXPECT_EQ(MissingDayIndexes(*dm), custom);
    EXPECT_EQ(TPromptStore(*dm).PromptFieldIds().size(), fields.size());
    EXPECT_EQ(MissingDayIndexes(*dm), custom) << "listing the fields built an index";
    QString error;
    ASSERT_TRUE(BuildDayIndexes(dm->DatabaseFile(), custom, {}, &error)) << error.toStdString();
    EXPECT_EQ(MissingDayIndexes(*dm), QStringList());
    const auto plan = [&](const QString &sql) {
        Statement q(dm->Db(), QStringLiteral("explain query plan ") + sql);
        QStringList lines;
        while (q.step())
            lines << q.columnText(3);
        return lines.join(u'\n');
    };
    for (const QString &field : std::as_const(fields)) {
        SCOPED_TRACE(field.toStdString());
        const QString index = QStringLiteral("Idx_CustomerDay_") + field;
        const QString statements[] = {
            QStringLiteral("select count(*) from CustomerInfo where ") + DueOnDayCondition(field),
            QStringLiteral("select count(*) from CustomerInfo where ") + DueInMonthCondition(field),
            QStringLiteral("select ID,MobileNumber from CustomerInfo where ") + DueOnDayCondition(field) +
                QStringLiteral(" order by ID"),
            QStringLiteral("select ID from CustomerInfo where (") + TCustomerQuery::MonthView(1, field, QDate(2026, 5, 1)).Where() +
                QStringLiteral(") and ID>0 order by ID limit 256"),
        };
        for (const QString &sql : statements) {
            const QString lines = plan(sql);
            EXPECT_TRUE(lines.contains(index)) << sql.toStdString() << "\n" << lines.toStdString();
            if (sql.startsWith(u"select count")) {
                EXPECT_TRUE(lines.contains(u"COVERING INDEX " + index)) << lines.toStdString();
            }
        }
    }
}

TEST_F(Reminders, SettingsRoundTripAndTheReadMarkLastsForTheDay)
{
    TPromptStore store(*dm);
    const qint64 id = FieldId(QStringLiteral("Birthday"));
    TAutoRemindSettings s;
    s.IsAutoRemind = true;
    s.InsertAppellation = true;
    s.SmsNote = QStringLiteral("{称呼}，祝您生日快乐！O'Neil's 店'); drop table CustomerInfo; --");
    s.ProductIndex = 1;
    s.SendSmsTime = QStringLiteral("2026-05-31 09:00:00");
    ASSERT_TRUE(store.SaveSettings(id, s));
    TAutoRemindSettings back;
    ASSERT_TRUE(store.LoadSettings(id, back));
    EXPECT_EQ(back.SmsNote, s.SmsNote);
    EXPECT_TRUE(back.IsAutoRemind && back.InsertAppellation);
    EXPECT_EQ(back.ProductIndex, 1);
    EXPECT_EQ(back.SendSmsTime, s.SendSmsTime);

    EXPECT_TRUE(Load(id).IsUnread(TClock::Today()));
    ASSERT_TRUE(store.MarkRead(id));
    EXPECT_FALSE(Load(id).IsUnread(TClock::Today()));
    // The next day the same customers' field is due again only if someone is due; the mark
    // itself no longer holds.
    EXPECT_TRUE(Load(id).IsUnread(TClock::Today().addDays(1)));

    // Another account cannot change or read this account's row.
    dm->UserId = 2;
    TCustomPrompt other;
    EXPECT_FALSE(store.LoadPrompt(id, other));
}

TEST(SendMoment, TodayAtTheStoredTimeAndAtLeastAMinuteAhead)
{
    const QDate today(2026, 5, 31);
    struct Case
    {
        const char *stored;
        QTime now;
        bool valid;
        bool submit;
    };
    const Case cases[] = {
        {"2026-01-01 09:00:00", QTime(8, 58, 30), true, true},
        {"2026-01-01 09:00:00", QTime(8, 59, 0), true, true},
        {"2026-01-01 09:00:00", QTime(8, 59, 30), true, false},
        {"2026-01-01 09:00:00", QTime(10, 0, 0), true, false},
        {"2026-01-01 09:00:00", QTime(0, 0, 0), true, true},
        {"1899-12-30 09:00:00", QTime(8, 0, 0), true, true}, // a time picker's bare time
        {"1899-12-30", QTime(0, 0, 0), false, false},
        {"", QTime(0, 0, 0), false, false},
        {"garbage", QTime(0, 0, 0), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " at " + c.now.toString().toStdString());
        const QDateTime moment = TPromptStore::SendMoment(QString::fromLatin1(c.stored), today);
        EXPECT_EQ(moment.isValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(moment, QDateTime(today, QTime(9, 0)));
        }
        EXPECT_EQ(TPromptStore::CanSubmitAt(moment, QDateTime(today, c.now)), c.submit);
    }
}

TEST_F(Reminders, AutomaticNormalMessageIsSubmittedOnceAsATimedSendAndRecorded)
{
    const qint64 id = SetUpAuto(QStringLiteral("Birthday"), false, QStringLiteral("  祝您生日快乐！  "));
    TAutoRemindSender sender(*dm, gw);
    ASSERT_EQ(RunAuto(sender, id), 1);

    const QList<TSimRequest> sent = Submissions();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].Param(QStringLiteral("sendTime")), QStringLiteral("20260531090000"));
    EXPECT_EQ(sent[0].Param(QStringLiteral("msg")), QStringLiteral("祝您生日快乐！"));
    // The number that two customers share receives one message.
    EXPECT_EQ(sent[0].Param(QStringLiteral("mobile")), QStringLiteral("13800000001,13800000002"));

    Statement rec(dm->Db(), QStringLiteral("select SendType,SmsNote,TimerTime,SendCount,UserId from SmsRecords"));
    ASSERT_TRUE(rec.step());
    EXPECT_EQ(rec.columnText(0), QStringLiteral("1"));
    EXPECT_EQ(rec.columnText(1), QStringLiteral("祝您生日快乐！"));
    EXPECT_EQ(rec.columnText(2), QStringLiteral("2026-05-31 09:00:00"));
    EXPECT_EQ(rec.columnInt(3), 2);
    EXPECT_EQ(rec.columnInt(4), 1);
    EXPECT_FALSE(rec.step());
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecordDetails")), 2);

    // Read for today: a later load the same day neither blinks nor submits again.
    const TCustomPrompt again = Load(id);
    EXPECT_FALSE(again.IsUnread(TClock::Today()));
    EXPECT_EQ(RunAuto(sender, id), -1);
    EXPECT_EQ(Submissions().size(), 1);
}

TEST_F(Reminders, AutomaticMessageLeavesListedNumbersOutAndAsksNothing)
{
    ASSERT_EQ(TOptoutStore(dm->Db(), dm->UserId).Add({QStringLiteral("13800000002")}, OptoutSource::Manual(),
                                                     TClock::Now()),
              1);
    // No signature: with nobody to ask, the checks before a send do not hold the reminder back.
    const qint64 id = SetUpAuto(QStringLiteral("Birthday"), false, QStringLiteral("祝您生日快乐！"));
    TAutoRemindSender sender(*dm, gw);
    ASSERT_EQ(RunAuto(sender, id), 1);
    ASSERT_EQ(Submissions().size(), 1);
    EXPECT_EQ(Submissions()[0].Param(QStringLiteral("mobile")), QStringLiteral("13800000001"));
    EXPECT_EQ(Scalar(QStringLiteral("select OptoutCount from SmsRecords")), 1);
}

TEST_F(Reminders, AutomaticMessageWithAppellationSendsEachCustomersOwnValues)
{
    EnableField(QStringLiteral("CustomField11"));
    const qint64 id = SetUpAuto(QStringLiteral("CustomField11"), true, QStringLiteral("{称呼}，您的会员今天到期。"));
    TAutoRemindSender sender(*dm, gw);
    ASSERT_EQ(RunAuto(sender, id), 1);

    const QList<TSimRequest> sent = Submissions();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].path.contains(QLatin1String("Var")));
    EXPECT_EQ(sent[0].Param(QStringLiteral("sendTime")), QStringLiteral("20260531090000"));
    EXPECT_EQ(sent[0].Param(QStringLiteral("msg")), QStringLiteral("{$var}，您的会员今天到期。"));
    EXPECT_EQ(sent[0].Param(QStringLiteral("params")), QStringLiteral("13800000001,张先生"));
    EXPECT_EQ(Scalar(QStringLiteral("select SendType from SmsRecords")), 2);
}

TEST_F(Reminders, NothingIsSubmittedOrMarkedWhenTheAutomaticSendCannotRun)
{
    struct Case
    {
        const char *name;
        std::function<void(Reminders &, qint64)> arrange;
        int outcome; ///< -1 not queued, 0 queued and failed
    };
    const Case cases[] = {
        {"moment passed",
         [](Reminders &, qint64) { TClock::SetFixed(QDateTime(QDate(2026, 5, 31), QTime(8, 59, 30))); }, -1},
        {"no send time",
         [](Reminders &t, qint64 id) {
             Statement q(t.dm->Db(), QStringLiteral("update FieldDefines set AutoRemindSendSmsTime='' where ID=?"));
             q.bind(1, id);
             q.exec();
         },
         -1},
        {"balance too low",
         [](Reminders &t, qint64) {
             t.sim.LoadState(State(1));
             t.gw.QueryBalance();
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TClock::SetFixed(QDateTime(QDate(2026, 5, 31), QTime(8, 58, 30)));
        ASSERT_TRUE(sim.LoadState(State(1000)));
        gw.QueryBalance();
        const qint64 id = SetUpAuto(QStringLiteral("Birthday"), false, QStringLiteral("生日快乐"));
        c.arrange(*this, id);
        sim.ClearRequests();
        TAutoRemindSender sender(*dm, gw);
        EXPECT_EQ(RunAuto(sender, id), c.outcome);
        EXPECT_TRUE(Submissions().isEmpty());
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecords")), 0);
        EXPECT_TRUE(Load(id).IsUnread(TClock::Today()));
    }
}

} // namespace
