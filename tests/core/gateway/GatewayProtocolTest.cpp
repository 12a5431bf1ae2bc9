// The gateway's wire format without a server: status lines, line splitting, value encoding,
// URL splitting and every answer parser, including hostile answers.

#include "core/gateway/GatewayProtocol.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace GatewayProtocol;

namespace
{
// "errmsgs.ini" as the tests see it: one known status per section.
QString FakeErrMsg(const QString &section, const QString &status)
{
    // Only status 102 in section Func_QueryBalance has a text here. Every other pair returns a
    // null string, so the code under test must fall back to its own 未知错误 text, as the 101 case
    // expects.
    if (section == u"Func_QueryBalance" && status == u"102")
        return u"密码错"_s;
    return {};
}

// Converts to std::string so gtest prints a failing Chinese text as a readable string.
std::string S(const QString &s)
{
    return s.toStdString();
}
} // namespace

// One row of the status-line table: the answer text, the transport code passed with it, the
// expected error text (empty on success) and how many lines the check keeps.
struct StatusCase
{
    const char *name;
    QString response;
    int errorCode;
    QString error;
    int lines;
};

class StatusLineTest : public testing::TestWithParam<StatusCase>
{
};

TEST_P(StatusLineTest, ClassifiesTheFirstLine)
{
    const StatusCase &c = GetParam();
    // The transport code counts only when the answer is empty. 7 and 3 get named texts, 47 and 404
    // get the generic one, and -1 gives 未知错误. When there is an answer, its status field decides.
    const TStatusCheck r = CheckStatusLine(c.response, c.errorCode, u"Func_QueryBalance"_s, FakeErrMsg);
    EXPECT_EQ(S(r.error), S(c.error));
    EXPECT_EQ(r.lines.size(), c.lines);
}

// Worked cases: "x,0\r\np1,1,a" passes and keeps 2 lines, and "0" has no comma, so it is errno -1.
// In "x, 0" the status field is " 0", not "0", and the error quotes it with its space. A blank
// first line is also -1, yet both lines are still counted.
INSTANTIATE_TEST_SUITE_P(
    Shapes, StatusLineTest,
    testing::Values(StatusCase{"TimeAndZero", u"20240301120000,0\n"_s, 0, {}, 1},
                    StatusCase{"EmptyFirstField", u",0"_s, 0, {}, 1},
                    StatusCase{"ExtraFieldsIgnored", u"x,0,9,9\r\np1,1,a"_s, 0, {}, 2},
                    StatusCase{"ZeroAloneHasNoComma", u"0"_s, 0, u"未知错误(errno: -1)"_s, 1},
                    StatusCase{"SpaceBeforeZeroIsAStatus", u"x, 0"_s, 0, u"未知错误(errno:  0)"_s, 1},
                    StatusCase{"EmptyStatusField", u"x,"_s, 0, u"未知错误(errno: )"_s, 1},
                    StatusCase{"KnownStatusText", u"x,102"_s, 0, u"密码错(errno: 102)"_s, 1},
                    StatusCase{"UnknownStatusFallsBack", u"x,101"_s, 0, u"未知错误(errno: 101)"_s, 1},
                    StatusCase{"EmptyFirstLine", u"\nx,0"_s, 0, u"未知错误(errno: -1)"_s, 2},
                    StatusCase{"NoAnswerCode", QString(), 7, u"请求服务器失败：无法连接服务器(errno: 7)"_s, 0},
                    StatusCase{"NoAnswerUnnamedCode", QString(), 47, u"请求服务器失败(errno: 47)"_s, 0},
                    StatusCase{"MalformedAddress", QString(), 3,
                               u"请求服务器失败：服务器地址格式不正确，请在登录窗口的“高级”中检查服务器地址（如 sms.example.com:8080）(errno: 3)"_s, 0},
                    StatusCase{"NoAnswerHttpStatus", QString(), 404, u"请求服务器失败(errno: 404)"_s, 0},
                    StatusCase{"NoAnswerMinusOne", QString(), -1, u"未知错误(errno: -1)"_s, 0}),
    [](const testing::TestParamInfo<StatusCase> &i) { return std::string(i.param.name); });

// After a submission went out, only a readable refusal or a 4xx says the batch was not taken.
TEST(GatewayProtocol, ASubmissionIsRefusedOnlyWhenTheAnswerSaysSo)
{
    struct Case
    {
        const char *name;
        THttpResult answer;
        TSubmitOutcome outcome;
    };
    using O = TSubmitOutcome;
    // A refusal needs a first field that reads as a time or is empty, followed by a numeric
    // status. A 404, or a failure before anything was sent (the false third field), is also a
    // refusal. A 5xx, a redirect, a time-out (28), a cut-off answer (18) or an unreadable body
    // stays Unknown, because the batch may still have been taken.
    const Case cases[] = {
        {"status line, refusing", {u"20261214120000,101"_s, 0, true}, O::Refused},
        {"status line with data after it", {u"20261214120000,107,x\n1"_s, 0, true}, O::Refused},
        {"empty time field", {u",109"_s, 0, true}, O::Refused},
        {"404 of the web server", {{}, 404, true}, O::Refused},
        {"connection refused: nothing went out", {{}, 7, false}, O::Refused},
        {"500 after it went out", {{}, 500, true}, O::Unknown},
        {"503", {{}, 503, true}, O::Unknown},
        {"a redirect", {{}, 302, true}, O::Unknown},
        {"empty 200", {{}, 0, true}, O::Unknown},
        {"time-out", {{}, 28, true}, O::Unknown},
        {"answer cut off", {{}, 18, true}, O::Unknown},
        {"an HTML page", {u"<html>busy</html>"_s, 0, true}, O::Unknown},
        {"a status that is no number", {u"20261214120000,ok"_s, 0, true}, O::Unknown},
        {"a status with a space", {u"20261214120000, 101"_s, 0, true}, O::Unknown},
        {"a first field that is no time", {u"error,101"_s, 0, true}, O::Unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JudgeSubmitAnswer(c.answer, false), c.outcome) << c.name;
    // Status 0 with the second argument true is the one Accepted case shown; every table row
    // passes false.
    EXPECT_EQ(JudgeSubmitAnswer({u"20261214120000,0"_s, 0, true}, true), O::Accepted);
    // A 200-character answer is shown as its first 60 characters plus an ellipsis, inside Chinese
    // quotation marks.
    EXPECT_EQ(S(UnreadableAnswerText({QString(200, u'x'), 0, true})), "应答无法识别：“" + std::string(60, 'x') + "…”");
}

// CR, LF and CRLF each end a line, and one final terminator adds no empty line. So "a\r\n\r\n"
// gives "a" and one empty line, and an empty text gives no lines at all.
TEST(GatewayProtocol, SplitsLinesAtCrLfAndCrLf)
{
    const struct
    {
        QString text;
        QStringList lines;
    } cases[] = {
        {u"a\r\nb\nc\rd"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {u"a\n"_s, {u"a"_s}},
        {u"a\r\n\r\n"_s, {u"a"_s, QString()}},
        {u"a\n\nb"_s, {u"a"_s, QString(), u"b"_s}},
        {u"\r\r"_s, {QString(), QString()}},
        {QString(), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitLines(c.text), c.lines) << S(c.text);
}

// Spaces become '+' and the characters of the fourth case pass unchanged. Everything else is
// percent-escaped byte by byte in the chosen charset: "你好" is six bytes in UTF-8 and four in GBK.
TEST(GatewayProtocol, EncodesValuesAsPercentTextOfTheFormsCharset)
{
    const struct
    {
        QString in;
        QString utf8;
        QString gbk;
    } cases[] = {
        {u"a b&c"_s, u"a+b%26c"_s, u"a+b%26c"_s},
        {u"你好"_s, u"%E4%BD%A0%E5%A5%BD"_s, u"%C4%E3%BA%C3"_s},
        {u"分店1"_s, u"%E5%88%86%E5%BA%971"_s, u"%B7%D6%B5%EA1"_s},
        {u"AZaz09*@._-$!'()"_s, u"AZaz09*@._-$!'()"_s, u"AZaz09*@._-$!'()"_s},
        {u"+%=,;~/"_s, u"%2B%25%3D%2C%3B%7E%2F"_s, u"%2B%25%3D%2C%3B%7E%2F"_s},
        // GBK has no emoji: code page 936's default character stands in.
        {u"😀"_s, u"%F0%9F%98%80"_s, u"%3F"_s},
        {QString(), QString(), QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(S(EncodeValue(c.in)), S(c.utf8));
        EXPECT_EQ(S(EncodeValue(c.in, TFormCharset::Gbk)), S(c.gbk));
    }
    // TQueryText joins name=value pairs with '&' in the order they were added. Masked differs only
    // in showing the pswd value as ***, after the other values are encoded.
    TQueryText gbk(TFormCharset::Gbk);
    gbk.Add(u"subAccount"_s, u"分店1"_s).Add(u"pswd"_s, u"密码"_s);
    EXPECT_EQ(S(gbk.Text()), "subAccount=%B7%D6%B5%EA1&pswd=%C3%DC%C2%EB");
    EXPECT_EQ(S(gbk.Masked()), "subAccount=%B7%D6%B5%EA1&pswd=***");
}

TEST(GatewayProtocol, QueryTextKeepsOrderAndMasksPasswords)
{
    TQueryText q;
    q.Add(u"account"_s, u"a&b"_s).Add(u"pswd"_s, u"p w"_s).Add(u"msg"_s, u"hi"_s);
    EXPECT_EQ(S(q.Text()), "account=a%26b&pswd=p+w&msg=hi");
    EXPECT_EQ(S(q.Masked()), "account=a%26b&pswd=***&msg=hi");
}

// The scheme is matched without regard to case, but the host keeps its case. The port defaults to
// 80, or 443 for https, also when the given port is no number. A missing path becomes "/", and
// IPv6 brackets stay on the host.
TEST(GatewayProtocol, SplitUrl)
{
    const struct
    {
        QString url;
        QString host;
        int port;
        QString path;
    } cases[] = {
        {u"http://gw:8089/msg/AgentRecharge"_s, u"gw"_s, 8089, u"/msg/AgentRecharge"_s},
        {u"http://gw/msg/AgentRecharge"_s, u"gw"_s, 80, u"/msg/AgentRecharge"_s},
        {u"HTTP://Gw:81/x"_s, u"Gw"_s, 81, u"/x"_s},
        {u"gw:abc/x"_s, u"gw"_s, 80, u"/x"_s},
        {u"http://gw"_s, u"gw"_s, 80, u"/"_s},
        {u"https://gw/x"_s, u"gw"_s, 443, u"/x"_s},
        {u"http://[::1]:8089/x"_s, u"[::1]"_s, 8089, u"/x"_s},
    };
    for (const auto &c : cases) {
        const TUrlParts p = SplitUrl(c.url);
        EXPECT_EQ(S(p.host), S(c.host)) << S(c.url);
        EXPECT_EQ(p.port, c.port) << S(c.url);
        EXPECT_EQ(S(p.path), S(c.path)) << S(c.url);
    }
}

TEST(GatewayProtocol, ProductLinesAndSummary)
{
    // A product line needs at least three fields, so "p1,100" and the blank line are dropped. A
    // fourth field is ignored, and no field is trimmed.
    const QList<TSmsProductInfo> products =
        ParseProducts({u"p1,100"_s, u"p1,100,短信,x"_s, QString(), u"p2, 20 ,短信B"_s});
    ASSERT_EQ(products.size(), 2);
    EXPECT_EQ(S(products[0].ID), "p1");
    EXPECT_EQ(S(products[0].Balance), "100");
    EXPECT_EQ(S(products[0].Name), "短信");
    EXPECT_EQ(S(products[1].Balance), " 20 "); // not trimmed

    const QList<TSmsProductInfo> two{{u"a"_s, u"100"_s, u"短信A"_s}, {u"b"_s, u"20"_s, u"短信B"_s}};
    // Each product reads "name，余量N条", and the products are joined by a full-width semicolon; no
    // products give an empty text.
    EXPECT_EQ(S(ProductsSummary(two)), "短信A，余量100条；短信B，余量20条");
    EXPECT_TRUE(ProductsSummary({}).isEmpty());
}

TEST(GatewayProtocol, ReportRowsKeepTheReadableLinesAndCountTheOthers)
{
    // Of the eight lines, three become rows. Empty counts read as 0, " 7 " reads as 7, and a sixth
    // field is ignored.
    const TReportLines lines =
        ParseReportRows({u"20160822,100,98,1,1"_s, u"20160823,,,,"_s, u"2016082,1,1,1,1"_s, u"20160824,1,1,1"_s,
                         u"20160825, 7 ,1,1,1,extra"_s, u"20160826,abc,1,1,1"_s, u""_s, u"20160827,1,1,1,9x"_s});
    const QList<TQueryReportRow> &rows = lines.rows;
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(S(rows.at(0).SumDate), "2016-08-22");
    EXPECT_EQ(rows.at(0).TotalCount, 100);
    EXPECT_EQ(rows.at(0).SendCount, 98);
    EXPECT_EQ(rows.at(0).FailCount, 1);
    EXPECT_EQ(rows.at(0).UnknownCount, 1);
    EXPECT_EQ(rows.at(1).TotalCount + rows.at(1).SendCount + rows.at(1).FailCount + rows.at(1).UnknownCount, 0);
    EXPECT_EQ(rows.at(2).TotalCount, 7);
    // A short date, too few fields and a count that is no number are skipped; a blank line is
    // not a line of data.
    EXPECT_EQ(lines.skipped, 4);
    // firstSkipped holds the text of the first skipped line, the one the query warning names in
    // the log.
    EXPECT_EQ(S(lines.firstSkipped), "2016082,1,1,1,1");

    const TReportLines none = ParseReportRows({});
    EXPECT_TRUE(none.rows.isEmpty());
    EXPECT_EQ(none.skipped, 0);
}

TEST(GatewayProtocol, ReplyRowsAreSenderReceiverTimeText)
{
    // Number fields are trimmed and a 14-digit time is reformatted. Everything from the fourth
    // field on is the note. The three-field line is the one skipped.
    const TReplyLines lines = ParseReplyRows({u" 13800000000 , 1069 ,20240301093000, 好的 "_s,
                                              u"13800000001,1069,202403010930,收到"_s, u"13800000003,1069,20240301"_s,
                                              u"13800000002,1069,20240301093000,a,b,c"_s});
    const QList<TQueryReplyRow> &rows = lines.rows;
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(S(rows.at(0).FromNumber), "13800000000") << "the sender, the customer";
    EXPECT_EQ(S(rows.at(0).ToNumber), "1069") << "the receiving access number";
    EXPECT_EQ(S(rows.at(0).ToTime), "2024-03-01 09:30:00");
    EXPECT_EQ(S(rows.at(0).Note), "好的");
    EXPECT_TRUE(rows.at(1).ToTime.isEmpty()) << "a twelve-digit time stores no time";
    EXPECT_EQ(S(rows.at(2).Note), "a,b,c") << "a reply with commas is kept whole";
    EXPECT_EQ(lines.skipped, 1);
    EXPECT_TRUE(ParseReplyRows({}).rows.isEmpty());
}

TEST(GatewayProtocol, AgentReportRowsOfTheRequestedSubAccountOnly)
{
    // The sub-account field is compared without trimming, so " a1" and "a10" count as other
    // sub-accounts and are neither kept nor skipped. The three skipped lines are a1's short date,
    // its five-field line and its "x" count.
    const TAgentReportLines lines = ParseAgentReportRows(
        {u"20240301,a1,10,9,1,0"_s, u"20240301,a10,5,5,0,0"_s, u"20240301, a1,5,5,0,0"_s, u"2024030,a1,1,1,1,1"_s,
         u"20240302,a1,,,,"_s, u"20240303,a1,1,1,1"_s, u"20240304,a1,x,1,1,1"_s, u"20240304,a10,x"_s},
        u"a1"_s);
    const QList<TQueryAgentReportRow> &rows = lines.rows;
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(S(rows.at(0).SumDate), "2024-03-01");
    EXPECT_EQ(S(rows.at(0).SubAccount), "a1");
    EXPECT_EQ(rows.at(0).TotalCount, 10);
    EXPECT_EQ(S(rows.at(1).SumDate), "2024-03-02");
    EXPECT_EQ(rows.at(1).TotalCount, 0);
    // Other sub-accounts' lines are not errors; a1's unreadable ones are.
    EXPECT_EQ(lines.skipped, 3);
    EXPECT_TRUE(ParseAgentReportRows({}, u"a1"_s).rows.isEmpty());
}

TEST(GatewayProtocol, SubAccountRecordsAreTrimmed)
{
    // Each field is trimmed. "s2,x,1" has only three fields and is dropped, leaving one record.
    const auto list = ParseSubAccounts({u"s1, 张三 ,800, 【店】"_s, u"s2,x,1"_s});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(S(list->at(0).subAccount), "s1");
    EXPECT_EQ(S(list->at(0).trueName), "张三");
    EXPECT_EQ(S(list->at(0).extno), "800");
    EXPECT_EQ(S(list->at(0).signature), "【店】");

    // Sub-accounts are matched after trimming, so " s1 " is kept. s2's line and the two-field
    // "s1,p3" are not, which leaves p1 and p2. Empty input gives no value at all.
    const auto products =
        ParseSubAccountProducts({u"s1,p1,100,短信"_s, u"s2,p1,50,短信"_s, u" s1 ,p2, 7 , 营销 "_s, u"s1,p3"_s}, u"s1"_s);
    ASSERT_TRUE(products);
    ASSERT_EQ(products->size(), 2);
    EXPECT_EQ(S(products->at(1).productId), "p2");
    EXPECT_EQ(S(products->at(1).sendNum), "7");
    EXPECT_EQ(S(products->at(1).productName), "营销");
    EXPECT_FALSE(ParseSubAccountProducts({}, u"s1"_s));
}

TEST(GatewayProtocol, FormatGatewayTime)
{
    // Fourteen characters are cut by position into date and time without any check that they are
    // digits. Twelve or fifteen characters give an empty text.
    EXPECT_EQ(S(FormatGatewayTime(u"20160822153000"_s)), "2016-08-22 15:30:00");
    EXPECT_EQ(S(FormatGatewayTime(u"abcdefghijklmn"_s)), "abcd-ef-gh ij:kl:mn") << "cut by position";
    EXPECT_TRUE(FormatGatewayTime(u"201608221530"_s).isEmpty());
    EXPECT_TRUE(FormatGatewayTime(u"201608221530001"_s).isEmpty());
}

TEST(GatewayProtocol, IniLookupAndDecoding)
{
    // Section names match without regard to case, and keys and values are trimmed, with
    // surrounding double quotes removed. An empty value is empty but not null; a missing key or
    // section gives null.
    const QString ini = u"; comment\n[Other]\n101=别处\n[func_querybalance]\n 101 = 无此帐号 \n102=\n103=\"引号\"\n"_s;
    EXPECT_EQ(S(IniValue(ini, u"Func_QueryBalance"_s, u"101"_s)), "无此帐号");
    EXPECT_TRUE(IniValue(ini, u"Func_QueryBalance"_s, u"102"_s).isEmpty());
    EXPECT_EQ(S(IniValue(ini, u"Func_QueryBalance"_s, u"103"_s)), "引号");
    EXPECT_TRUE(IniValue(ini, u"Func_QueryBalance"_s, u"104"_s).isNull());
    EXPECT_TRUE(IniValue(ini, u"Missing"_s, u"101"_s).isNull());

    const QByteArray utf8 = u"[S]\n1=密码错\n"_s.toUtf8();
    const QByteArray gbk = QByteArray("[S]\n1=") + QByteArray("\xC3\xDC\xC2\xEB\xB4\xED") + "\n"; // 密码错
    // Plain UTF-8, UTF-8 after a byte-order mark, and GBK bytes all decode to the same three
    // characters.
    for (const QByteArray &bytes : QList<QByteArray>{utf8, QByteArray("\xEF\xBB\xBF") + utf8, gbk})
        EXPECT_EQ(S(IniValue(DecodeIniBytes(bytes), u"S"_s, u"1"_s)), "密码错");
}

TEST(GatewayProtocol, DecodesBodiesByCharsetOrByContent)
{
    const QByteArray gbk("\xC4\xE3\xBA\xC3"); // 你好
    // A named charset is used as given. Without one, bytes that are not valid UTF-8 are read as
    // GBK.
    EXPECT_EQ(S(DecodeBody(gbk, u"GBK"_s)), "你好");
    EXPECT_EQ(S(DecodeBody(gbk, QString())), "你好") << "not UTF-8 and no charset: GBK";
    EXPECT_EQ(S(DecodeBody(u"你好"_s.toUtf8(), QString())), "你好");
    EXPECT_EQ(S(DecodeBody(u"你好"_s.toUtf8(), u"utf-8"_s)), "你好");
}

// Hostile answers: every parser returns rows or an error text, in time linear in the input.
TEST(GatewayProtocol, HostileAnswersGiveAnErrorOrRows)
{
    // Four large inputs: 64 KiB of random bytes, 20000 product lines, a status line followed by
    // four million commas, and four million characters without a line break.
    QByteArray binary(64 * 1024, '\0');
    auto *rng = QRandomGenerator::global();
    for (char &b : binary)
        b = static_cast<char>(rng->bounded(256));
    QString thousands = u"x,0\n"_s;
    for (int i = 0; i < 20000; ++i)
        thousands += u"p"_s + QString::number(i) + u",1,n\r\n"_s;
    const QString longLine = u"x,0"_s + QString(4 * 1024 * 1024, u',');
    const QString noBreaks = QString(4 * 1024 * 1024, u'a');

    // The long status line passes with status "0" and no data lines. The text without line breaks
    // has no comma, so it is an error. "p1,1" has two fields, so it gives no products.
    const struct
    {
        const char *name;
        QString answer;
        bool ok;
        qsizetype products;
    } cases[] = {
        {"binary", DecodeBody(binary, QString()), false, 0},
        {"thousands of lines", thousands, true, 20000},
        {"status line of millions of fields", longLine, true, 0},
        {"no line breaks", noBreaks, false, 0},
        {"truncated", u"x,0\np1,1"_s, true, 0},
    };
    for (const auto &c : cases) {
        const TStatusCheck r = CheckStatusLine(c.answer, 0, u"Func_QueryBalance"_s, FakeErrMsg);
        if (c.name == std::string("binary")) {
            // Random bytes may by chance start with "?,0"; all that matters is a definite answer.
            EXPECT_TRUE(r.error.isEmpty() || r.error.contains(u"(errno: "_s)) << c.name;
            continue;
        }
        EXPECT_EQ(r.error.isEmpty(), c.ok) << c.name << ": " << S(r.error.left(80));
        if (r.error.isEmpty()) {
            EXPECT_EQ(ParseProducts(r.DataLines()).size(), c.products) << c.name;
        }
        // The other parsers take the same lines without trouble.
        ParseReportRows(r.DataLines());
        // The returned rows are discarded: these calls only have to finish on the same lines.
        ParseReplyRows(r.DataLines());
        ParseSubAccounts(r.DataLines());
    }
    // A huge field count on a data line costs nothing beyond the fields a parser reads.
    const auto reports = ParseReportRows({u"20240301,1,2,3,4"_s + QString(4 * 1024 * 1024, u',')});
    EXPECT_EQ(reports.rows.size(), 1);
}
