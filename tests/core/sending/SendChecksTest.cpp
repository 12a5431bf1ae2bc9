// The checks before a send, each on and off, with a fixed clock; and the repeat count from the
// send records.

#include "OpenDatabaseTest.h"

#include "core/app/Clock.h"
#include "core/sending/SendChecks.h"

#include <gtest/gtest.h>

namespace {

using SendChecks::TCheck;

// Reduces findings to their check kinds in the order Run returned them, so each comparison checks
// both which checks fired and in what order.
QList<TCheck> Checks(const QList<SendChecks::TFinding> &findings)
{
    QList<TCheck> checks;
    for (const auto &f : findings)
        checks << f.Check;
    return checks;
}

// Every case uses the same day, 2026-12-13; only the hour and minute vary. The timer cases below
// give their own dates.
QDateTime At(int h, int m)
{
    return QDateTime(QDate(2026, 12, 13), QTime(h, m));
}

// kGood starts with a filled bracket signature and carries the opt-out phrase, so with kMarketing
// in the daytime it passes every check. kMarketing contains the default marketing word that Load
// returns, and kTrade does not.
const QString kGood = QStringLiteral("【小店】周末八折，回T退订");
const QString kMarketing = QStringLiteral("营销短信");
const QString kTrade = QStringLiteral("行业短信");

TEST(SendChecks, EachCheckFindsItsFaultAndIsSilentWhenSwitchedOff)
{
    // Each row gives one input and the exact ordered findings expected with every check on. The
    // quiet-hour rows pin the window: 08:00 and 20:59 pass, and 07:59 and 21:30 fail. When a timer
    // is set, its time is judged instead of now, even for a non-marketing product. Three units
    // pass and four fail, and any repeat count above zero is flagged.
    const struct
    {
        const char *name;
        QString text;
        QString product;
        QDateTime now;
        QDateTime timer;
        int units;
        int repeats;
        QList<TCheck> expected;
    } cases[] = {
        {"all well", kGood, kMarketing, At(10, 0), {}, 1, 0, {}},
        {"signature at the end", QStringLiteral("周末八折，回T退订【小店】"), kMarketing, At(10, 0), {}, 1, 0, {}},
        {"no signature", QStringLiteral("周末八折，回T退订"), kMarketing, At(10, 0), {}, 1, 0, {TCheck::Signature}},
        {"empty brackets", QStringLiteral("【】周末八折，回T退订"), kMarketing, At(10, 0), {}, 1, 0, {TCheck::Signature}},
        {"signature in the middle", QStringLiteral("周末【小店】八折，回T退订"), kMarketing, At(10, 0), {}, 1, 0,
         {TCheck::Signature}},
        {"marketing without hint", QStringLiteral("【小店】周末八折"), kMarketing, At(10, 0), {}, 1, 0,
         {TCheck::OptoutHint}},
        {"hint only matters for marketing", QStringLiteral("【小店】您的快递已到"), kTrade, At(10, 0), {}, 1, 0, {}},
        {"marketing at 21:30", kGood, kMarketing, At(21, 30), {}, 1, 0, {TCheck::QuietHours}},
        {"marketing at 07:59", kGood, kMarketing, At(7, 59), {}, 1, 0, {TCheck::QuietHours}},
        {"marketing at 08:00", kGood, kMarketing, At(8, 0), {}, 1, 0, {}},
        {"marketing at 20:59", kGood, kMarketing, At(20, 59), {}, 1, 0, {}},
        {"a notice at night is fine", kGood, kTrade, At(21, 30), {}, 1, 0, {}},
        {"timed to 23:30", kGood, kTrade, At(10, 0), QDateTime(QDate(2030, 1, 1), QTime(23, 30)), 1, 0,
         {TCheck::QuietHours}},
        {"timed into the hours at night", kGood, kMarketing, At(22, 0), QDateTime(QDate(2026, 12, 14), QTime(9, 0)), 1,
         0, {}},
        {"repeat", kGood, kMarketing, At(10, 0), {}, 1, 2, {TCheck::Repeat}},
        {"three units pass", kGood, kMarketing, At(10, 0), {}, 3, 0, {}},
        {"four units", kGood, kMarketing, At(10, 0), {}, 4, 0, {TCheck::Length}},
        {"everything at once", QStringLiteral("周末八折"), kMarketing, At(7, 59), {}, 5, 1,
         {TCheck::Signature, TCheck::OptoutHint, TCheck::QuietHours, TCheck::Repeat, TCheck::Length}},
    };
    for (const auto &c : cases) {
        SendChecks::TInput in;
        in.Text = c.text;
        in.ProductName = c.product;
        in.Now = c.now;
        in.TimerTime = c.timer;
        in.Units = c.units;
        in.RepeatNumbers = c.repeats;
        // A default-constructed TSettings must have every check on, or the expected findings would
        // not appear.
        SendChecks::TSettings on;
        EXPECT_EQ(Checks(SendChecks::Run(on, in)), c.expected) << c.name;

        // With all five switches off, no case may yield anything, not even the "everything at
        // once" row.
        SendChecks::TSettings off;
        off.Signature = off.OptoutHint = off.QuietHours = off.Repeat = off.Length = false;
        EXPECT_TRUE(SendChecks::Run(off, in).isEmpty()) << c.name;
        // Switching off one check leaves the others.
        for (const TCheck check : c.expected) {
            // For each expected finding, turn off just that check and expect the remaining
            // findings unchanged and in the same order. This shows the checks do not depend on one
            // another.
            SendChecks::TSettings one;
            one.Signature = check != TCheck::Signature;
            one.OptoutHint = check != TCheck::OptoutHint;
            one.QuietHours = check != TCheck::QuietHours;
            one.Repeat = check != TCheck::Repeat;
            one.Length = check != TCheck::Length;
            // removeAll keeps the relative order of the remaining checks, which matches the order
            // Run reports them in.
            QList<TCheck> rest = c.expected;
            rest.removeAll(check);
            EXPECT_EQ(Checks(SendChecks::Run(one, in)), rest) << c.name;
        }
    }
}

// One input fails all five checks, so findings come in the fixed order Signature, OptoutHint,
// QuietHours, Repeat, Length. Each text must carry what the user needs to act: the bracket, the
// opt-out phrase, the allowed window with the offending time, the number count, and the unit
// count.
TEST(SendChecks, FindingsNameTheFix)
{
    SendChecks::TInput in;
    in.Text = QStringLiteral("周末八折");
    in.ProductName = kMarketing;
    in.Now = At(21, 30);
    in.Units = 4;
    in.RepeatNumbers = 3;
    const auto findings = SendChecks::Run(SendChecks::TSettings(), in);
    ASSERT_EQ(findings.size(), 5);
    EXPECT_TRUE(findings.at(0).Text.contains(QStringLiteral("【")));
    EXPECT_TRUE(findings.at(1).Text.contains(QStringLiteral("回T退订")));
    EXPECT_TRUE(findings.at(2).Text.contains(QStringLiteral("08:00–21:00")));
    EXPECT_TRUE(findings.at(2).Text.contains(QStringLiteral("21:30")));
    EXPECT_TRUE(findings.at(3).Text.contains(QStringLiteral("3个号码")));
    EXPECT_TRUE(findings.at(4).Text.contains(QStringLiteral("4条")));
    // The confirmation text must quote every finding's text in full.
    const QString confirm = SendChecks::ConfirmText(findings);
    for (const auto &f : findings)
        EXPECT_TRUE(confirm.contains(f.Text));
}

// Tests here fix the clock through TClock, so it is reset after each one to keep later tests on
// the real time.
class SendChecksDb : public TOpenDatabaseTest
{
protected:
    void TearDown() override { TClock::Reset(); }
};

TEST_F(SendChecksDb, SettingsComeFromTheParametersWithTheirDefaults)
{
    // A fresh database has no check parameters, so Load must give the defaults: all checks on, one
    // marketing word, and the window 08:00 to 21:00.
    SendChecks::TSettings s = SendChecks::TSettings::Load(*dm);
    EXPECT_TRUE(s.Signature && s.OptoutHint && s.QuietHours && s.Repeat && s.Length);
    EXPECT_EQ(s.MarketingWords, QStringList{QStringLiteral("营销")});
    EXPECT_EQ(s.SendHoursFrom, QTime(8, 0));
    EXPECT_EQ(s.SendHoursTo, QTime(21, 0));

    dm->SetSystemParam(QStringLiteral("CheckQuietHours"), QStringLiteral("0"));
    // MarketingProducts is a comma-separated list of words; a product name containing any one of
    // them counts as marketing.
    dm->SetSystemParam(QStringLiteral("MarketingProducts"), QStringLiteral("推广,营销"));
    dm->SetSystemParam(QStringLiteral("SendHoursTo"), QStringLiteral("22:30"));
    // SendHoursFrom is given text that is not a time, to show a bad value falls back to the
    // default instead of failing the load.
    dm->SetSystemParam(QStringLiteral("SendHoursFrom"), QStringLiteral("nonsense"));
    s = SendChecks::TSettings::Load(*dm);
    EXPECT_FALSE(s.QuietHours);
    EXPECT_TRUE(SendChecks::IsMarketing(s, QStringLiteral("推广短信")));
    EXPECT_EQ(s.SendHoursTo, QTime(22, 30));
    EXPECT_EQ(s.SendHoursFrom, QTime(8, 0)); // an unreadable time keeps the default
}

TEST_F(SendChecksDb, RepeatCountsNumbersSentTheSameTextWithin24Hours)
{
    // Now is 2026-12-13 12:00, so the 24-hour window starts at 2026-12-12 12:00. Record 1, at
    // 13:00 that day, is inside it; record 2, at 11:00, is outside.
    const QDateTime now = At(12, 0);
    Database &db = dm->Db();
    // Record 1: this text, 23 hours ago (one row failed); record 2: 25 hours ago; record 3:
    // another text; record 4: another account.
    ASSERT_TRUE(db.exec(QStringLiteral(
        "insert into SmsRecords (ID,UserId,SendType,SmsNote) values(1,1,'1','【店】八折'),(2,1,'1','【店】八折'),"
        "(3,1,'1','【店】九折'),(4,2,'1','【店】八折');"
        "insert into SmsRecordDetails (RecordId,SendTime,Success,MobileNumber) values"
        "(1,'2026-12-12 13:00:00',1,'13800000001'),(1,'2026-12-12 13:00:00',0,'13800000002'),"
        "(2,'2026-12-12 11:00:00',1,'13800000003'),(3,'2026-12-13 11:00:00',1,'13800000004'),"
        "(4,'2026-12-13 11:00:00',1,'13800000005')")));
    // 13800000001 appears twice and 13800000002 only failed. The first count is still 1, so
    // duplicates and failed rows add nothing.
    const QStringList numbers{QStringLiteral("13800000001"), QStringLiteral("13800000002"),
                              QStringLiteral("13800000003"), QStringLiteral("13800000004"),
                              QStringLiteral("13800000005"), QStringLiteral("13800000001")};
    EXPECT_EQ(SendChecks::CountRepeats(db, 1, QStringLiteral("【店】八折"), numbers, now), 1);
    // The other text matches only record 3's number, and account 2 matches only record 4's: text
    // and account both narrow the count.
    EXPECT_EQ(SendChecks::CountRepeats(db, 1, QStringLiteral("【店】九折"), numbers, now), 1);
    EXPECT_EQ(SendChecks::CountRepeats(db, 2, QStringLiteral("【店】八折"), numbers, now), 1);
    // Two hours later, record 1 lies 25 hours back and drops out of the window, so nothing
    // repeats.
    EXPECT_EQ(SendChecks::CountRepeats(db, 1, QStringLiteral("【店】八折"), numbers, now.addSecs(2 * 3600)), 0);
}

TEST_F(SendChecksDb, CheckSendTakesUnitsFromTheTextOrTheCountAndRepeatsFromTheRecords)
{
    // 07:59 is one minute before the default window opens, so a marketing send fails QuietHours.
    TClock::SetFixed(At(7, 59));
    // The bracket signature plus 250 characters gives a length of 254. Past 70, units go in steps
    // of 67, so ceil(254/67) = 4, which is over the limit of three.
    const QString text = QStringLiteral("【店】") + QString(250, QChar(0x597D)); // 4 units
    ASSERT_TRUE(dm->Db().exec(QStringLiteral(
        "insert into SmsRecords (ID,UserId,SendType,SmsNote) values(1,1,'1','") + text +
        QStringLiteral("');insert into SmsRecordDetails (RecordId,SendTime,Success,MobileNumber) values"
                       "(1,'2026-12-13 07:00:00',1,'13800000001')")));
    const QStringList numbers{QStringLiteral("13800000001"), QStringLiteral("13800000002")};

    SendChecks::TSubject subject{text, QStringLiteral("营销短信"), {}, numbers};
    // The signature is present, so it is the only check that passes. The record at 07:00 to
    // 13800000001 makes the repeat, and the marketing product without the phrase makes the opt-out
    // finding.
    EXPECT_EQ(Checks(SendChecks::CheckSend(*dm, subject)),
              (QList<TCheck>{TCheck::OptoutHint, TCheck::QuietHours, TCheck::Repeat, TCheck::Length}));
    dm->SetSystemParam(QStringLiteral("CheckRepeat"), QStringLiteral("0"));
    dm->SetSystemParam(QStringLiteral("CheckLength"), QStringLiteral("0"));
    subject.ProductName = QStringLiteral("行业短信");
    // With Repeat and Length off and a non-marketing product, the early hour no longer matters and
    // nothing is found.
    EXPECT_TRUE(SendChecks::CheckSend(*dm, subject).isEmpty());

    // A variable send brings what its counting found: the longest text's units and the repeats,
    // whatever its placeholder text alone would give.
    dm->SetSystemParam(QStringLiteral("CheckRepeat"), QStringLiteral("1"));
    dm->SetSystemParam(QStringLiteral("CheckLength"), QStringLiteral("1"));
    // The fields are text, product, timer, numbers, units and repeat count. Here units and repeats
    // are given directly, and no numbers are listed.
    SendChecks::TSubject var{QStringLiteral("【店】{姓名}"), QStringLiteral("行业短信"), {}, {}, 5, 2};
    const QList<SendChecks::TFinding> found = SendChecks::CheckSend(*dm, var);
    ASSERT_EQ(Checks(found), (QList<TCheck>{TCheck::Repeat, TCheck::Length}));
    // Each finding's text must show the given figure (2 repeats, 5 units), proving the given
    // counts are used rather than values recomputed from the placeholder text.
    EXPECT_TRUE(found[0].Text.contains(u'2')) << found[0].Text.toStdString();
    EXPECT_TRUE(found[1].Text.contains(u'5')) << found[1].Text.toStdString();
    // With one unit and no repeats, the short, signed, non-marketing placeholder text passes
    // everything.
    var.Units = 1;
    var.RepeatNumbers = 0;
    EXPECT_TRUE(SendChecks::CheckSend(*dm, var).isEmpty());
}

} // namespace
