// The sub-account rules: the proposed extension code, the values sent to the gateway, and the
// agent report read back from its temporary table after a real query of the loopback gateway.

#include "LoopbackGateway.h"

#include "core/db/DataModule.h"
#include "core/gateway/SmsInterface.h"
#include "core/subaccounts/SubAccountRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Converts UTF-8 C strings into a QStringList, so the case tables below can use brace lists.
QStringList L(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *s : items)
        list << QString::fromUtf8(s);
    return list;
}

TEST(SubAccountRulesTest, SuggestsTheNextFreeTwoDigitCode)
{
    const struct
    {
        const char *name;
        QStringList extnos;
        const char *suggested;
    } cases[] = {
        {"NoSubAccounts", {}, "00"},
        {"AfterTheHighest", L({"07", "12"}), "13"},
        {"OrderDoesNotMatter", L({"12", "07"}), "13"},
        {"LongerCodeCountsItsLastTwoDigits", L({"1005"}), "06"},
        {"DemoCodes", L({"801", "802"}), "03"},
        {"NinetyNineWrapsToZero", L({"07", "99"}), "00"},
        {"NinetyEightGivesNinetyNine", L({"98"}), "99"},
        {"OnlyZero", L({"00"}), "00"},
        {"NonNumbersAreSkipped", L({"ab", "", "03"}), "04"},
        {"SingleDigit", L({"5"}), "06"},
    };
    // Worked cases: 07 and 12 give the highest value 12, plus one, so "13". "1005" counts as 05
    // and gives "06". 99 wraps to "00". "5" comes out padded as "06". Non-numbers and empty texts
    // are ignored.
    for (const auto &c : cases)
        EXPECT_EQ(TSubAccountRules::SuggestExtno(c.extnos), QString::fromLatin1(c.suggested)) << c.name;
}

TEST(SubAccountRulesTest, FormatsValuesAsTheGatewayTakesThem)
{
    const struct
    {
        const char *typed;
        const char *extno;
    } extnos[] = {{"7", "07"}, {"12", "12"}, {" 03 ", "03"}, {"x", "00"}, {"", "00"}};
    // FormatExtno trims, pads to two digits and maps anything non-numeric or empty to "00"; for
    // example, " 03 " gives "03" and "7" gives "07".
    for (const auto &c : extnos)
        EXPECT_EQ(TSubAccountRules::FormatExtno(QString::fromLatin1(c.typed)), QString::fromLatin1(c.extno)) << c.typed;

    const struct
    {
        const char *amount;
        bool down;
        const char *sent; // nullptr: refused
    } amounts[] = {
        {"100", false, "100"},  {"100", true, "-100"}, {" 007 ", false, "7"}, {"0", false, nullptr},
        {"000", true, nullptr}, {"", false, nullptr},  {" ", true, nullptr},  {"12a", false, nullptr},
    };
    // SendNum trims the amount and drops leading zeros (" 007 " gives "7"), and down prefixes a
    // minus sign. Zero, blank text and text with non-digits return no value.
    for (const auto &c : amounts) {
        const auto sent = TSubAccountRules::SendNum(QString::fromLatin1(c.amount), c.down);
        if (c.sent == nullptr)
            EXPECT_FALSE(sent.has_value()) << c.amount;
        else
            EXPECT_EQ(sent.value_or(u"<refused>"_s), QString::fromLatin1(c.sent)) << c.amount;
    }
}

TEST(SubAccountRulesTest, ReadsTheAgentReportTheGatewayStoredWithItsSums)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The demo state plus a second day of shop01, so the sums add rows up.
    QJsonObject state = QJsonDocument::fromJson(TGatewaySim::DemoState()).object();
    QJsonArray accounts = state[u"accounts"_s].toArray();
    QJsonObject demo = accounts[0].toObject();
    QJsonArray reports = demo[u"agentReports"_s].toArray();
    reports.append(QJsonObject{{u"date"_s, u"20240302"_s}, {u"subAccount"_s, u"shop01"_s}, {u"total"_s, 25},
                               {u"send"_s, 20}, {u"fail"_s, 4}, {u"unknown"_s, 1}});
    demo[u"agentReports"_s] = reports;
    accounts[0] = demo;
    state[u"accounts"_s] = accounts;
    TLoopbackGateway gw(QJsonDocument(state).toJson());
    TDataModule1 dm(dir.path());
    ASSERT_TRUE(dm.IsOpen());
    TSmsInterface sms;
    // Error-message files are written to the temporary directory, and SetErrMsgDir points the
    // interface at them before login.
    ASSERT_TRUE(TLoopbackGateway::WriteErrMsgs(dir.path()));
    sms.SetErrMsgDir(dir.path());
    ASSERT_EQ(sms.Login(TLoopbackGateway::Account(), TLoopbackGateway::Password(), gw.UrlPrefix()), QString());

    // Nothing asked yet: an empty report, not a failure.
    auto empty = TSubAccountRules::ReadAgentReport(dm.Db());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->rows.isEmpty());

    // An empty returned text means success. The query fills tmpQueryAgentReport, which
    // ReadAgentReport then reads.
    ASSERT_EQ(sms.QueryAgentReport(dm.Db(), u"shop01"_s, QDate(2024, 3, 1), QDate(2024, 3, 31)), QString());
    const auto report = TSubAccountRules::ReadAgentReport(dm.Db());
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ(report->rows.size(), 2);
    // The gateway's date 20240301 is read back as 2024-03-01.
    EXPECT_EQ(report->rows[0].SumDate, u"2024-03-01"_s);
    EXPECT_EQ(report->rows[0].SubAccount, u"shop01"_s);
    EXPECT_EQ(report->rows[0].TotalCount, 40);
    EXPECT_EQ(report->rows[1].SumDate, u"2024-03-02"_s);
    // Sums over both days: total 40 + 25 = 65, send 59 = 39 + 20, fail 5 = 1 + 4.
    EXPECT_EQ(report->TotalCount, 65);
    EXPECT_EQ(report->SendCount, 59);
    EXPECT_EQ(report->FailCount, 5);

    // A database that lost the table reports the failure instead of an empty report.
    ASSERT_TRUE(dm.Db().exec(u"drop table tmpQueryAgentReport"_s));
    QString error;
    // When the table is missing, the reader returns no value and fills the error text.
    EXPECT_FALSE(TSubAccountRules::ReadAgentReport(dm.Db(), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
