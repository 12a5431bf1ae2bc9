// The number-location lookup: reading the service's JSON answer, and whole requests against
// the loopback stand-in of the service (answers, other statuses, failures, a time-out).

#include "PhoneAreaSim.h"

#include "core/tools/MobileCodeQuery.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TOutcome = TMobileCodeQuery::TResult::Outcome;

namespace {

// Each body goes straight to ParseAnswer with no request. A place is found only when "data" is an
// object holding province, city and sp, each present and not null. A number in one of them is
// taken as its text, so city 10 becomes "10", and members beside the three, such as zip, are not
// part of the result.
TEST(MobileCodeQueryTest, ReadsTheThreeMembersOfDataOrFails)
{
    const struct
    {
        const char *name;
        const char *body;
        TOutcome outcome;
        const char *place; // province|city|sp when found
    } cases[] = {
        {"Sample", R"({"code":0,"data":{"province":"广东","city":"广州","sp":"中国移动","zip":"510000"}})",
         TOutcome::Found, "广东|广州|中国移动"},
        {"NumbersReadAsText", R"({"data":{"province":"北京","city":10,"sp":"x"}})", TOutcome::Found, "北京|10|x"},
        {"EmptyMembers", R"({"data":{"province":"","city":"","sp":""}})", TOutcome::Found, "||"},
        {"NoData", R"({"code":1,"msg":"not found"})", TOutcome::Failed, nullptr},
        {"DataNull", R"({"data":null})", TOutcome::Failed, nullptr},
        {"DataNotAnObject", R"({"data":"广东"})", TOutcome::Failed, nullptr},
        {"MissingCity", R"({"data":{"province":"广东","sp":"中国移动"}})", TOutcome::Failed, nullptr},
        {"NullSp", R"({"data":{"province":"广东","city":"广州","sp":null}})", TOutcome::Failed, nullptr},
        {"NotJson", "<html>502 Bad Gateway</html>", TOutcome::Failed, nullptr},
        {"Empty", "", TOutcome::Failed, nullptr},
        {"Array", R"([{"data":{}}])", TOutcome::Failed, nullptr},
    };
    for (const auto &c : cases) {
        const auto r = TMobileCodeQuery::ParseAnswer(QString::fromUtf8(c.body));
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        // For found cases the three members are joined with '|' so that one comparison checks them
        // all, for example "广东|广州|中国移动". Failed cases have no place and must carry a non-empty
        // detail instead.
        if (c.place != nullptr)
            EXPECT_EQ(r.location.province + u'|' + r.location.city + u'|' + r.location.sp, QString::fromUtf8(c.place))
                << c.name;
        else
            EXPECT_FALSE(r.detail.isEmpty()) << c.name << ": a failure says why";
    }
}

// Fixture that owns a loopback simulator of the lookup service. The tests change its reply and
// read back the request paths it received.
class MobileCodeServiceTest : public ::testing::Test
{
protected:
    // Starts from the default options but caps the whole request at 1000 ms, so the TooSlow case
    // with its 1500 ms delay must fail by time-out. An empty base means the simulator's own URL
    // prefix.
    TMobileCodeQuery::TResult Ask(const QString &number, const QString &base = {})
    {
        THttpOptions options = TMobileCodeQuery::DefaultOptions();
        options.totalTimeoutMs = 1000;
        return TMobileCodeQuery::Query(base.isEmpty() ? sim.UrlPrefix() : base, number, options);
    }

    TPhoneAreaSim sim;
};

TEST_F(MobileCodeServiceTest, AsksWithTheNumberAndReadsThePlace)
{
    const auto r = Ask(u"13901391234"_s);
    ASSERT_EQ(r.outcome, TOutcome::Found) << r.detail.toStdString();
    EXPECT_EQ(r.location.province, u"广东"_s);
    EXPECT_EQ(r.location.city, u"广州"_s);
    EXPECT_EQ(r.location.sp, u"中国移动"_s);
    // The number travels in the query string of phonearea.php, and exactly one request reached the
    // simulator.
    EXPECT_EQ(sim.Targets(), QStringList{u"/phonearea.php?number=13901391234"_s});

    // A base address without its final "/" reaches the same path.
    QString base = sim.UrlPrefix();
    // chop(1) removes the trailing "/" from the prefix. The request path below is unchanged, so
    // the query must supply the slash itself when the base lacks one.
    base.chop(1);
    EXPECT_EQ(Ask(u"13800138000"_s, base).location.city, u"北京"_s);
    EXPECT_EQ(sim.Targets().last(), u"/phonearea.php?number=13800138000"_s);
}

TEST_F(MobileCodeServiceTest, OtherStatusesAndBrokenServicesAreToldApart)
{
    const struct
    {
        const char *name;
        int status;
        QByteArray body;
        int delayMs;
        TOutcome outcome;
    } cases[] = {
        {"NoContent", 204, "", 0, TOutcome::NotFound},
        {"Accepted", 202, R"({"data":{"province":"a","city":"b","sp":"c"}})", 0, TOutcome::NotFound},
        {"NotFoundPage", 404, "no such page", 0, TOutcome::Failed},
        {"ServerError", 500, R"({"data":{"province":"a","city":"b","sp":"c"}})", 0, TOutcome::Failed},
        {"Redirect", 302, "", 0, TOutcome::Failed},
        {"AnswerWithoutData", 200, R"({"code":1})", 0, TOutcome::Failed},
        {"HtmlInsteadOfJson", 200, "<html></html>", 0, TOutcome::Failed},
        {"TooSlow", 200, TPhoneAreaSim::TableAnswer(u"13800138000"_s), 1500, TOutcome::Failed},
    };
    for (const auto &c : cases) {
        // The reply set here serves the following request, and the cases run in order against one
        // simulator. A 202 or 204 counts as NotFound even with a valid body. A 302, a 4xx or a 5xx
        // counts as Failed, and so does a 200 whose body has no usable data or comes too late.
        sim.SetReply(c.status, c.body, c.delayMs);
        const auto r = Ask(u"13800138000"_s);
        EXPECT_EQ(r.outcome, c.outcome) << c.name << ": " << r.detail.toStdString();
    }
    // OutcomeText gives the message shown to the user for each outcome.
    EXPECT_EQ(TMobileCodeQuery::OutcomeText(TOutcome::NotFound), u"未查询到结果！"_s);
    EXPECT_EQ(TMobileCodeQuery::OutcomeText(TOutcome::Failed), u"查询失败！"_s);
}

TEST_F(MobileCodeServiceTest, NoServiceAtTheAddressFails)
{
    // Nothing listens on port 1 of the loopback interface: the connection is refused.
    const auto r = Ask(u"13800138000"_s, u"http://127.0.0.1:1/"_s);
    EXPECT_EQ(r.outcome, TOutcome::Failed);
    EXPECT_FALSE(r.detail.isEmpty());
}

} // namespace
