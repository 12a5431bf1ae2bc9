// The number-location dialog on real widgets against the loopback stand-in of the service,
// whose address is set in the system parameter the dialog reads.

#include "../templates/TemplateTestHelpers.h"
#include "gui/GuiTestEnv.h"

#include "PhoneAreaSim.h"

#include "gui/app/DlgSetting.h"
#include "gui/app/FormMain.h"
#include "gui/tools/DlgQueryMobileCode.h"
#include "core/tools/MobileCodeQuery.h"
#include "gui/tools/ToolPages.h"

#include <QAction>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = TMessageService::Kind;

// The dialog reads the system parameter at each query, not only when built: a later test changes
// it after construction and the next query uses the new address.
class QueryMobileCodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.dm().SetSystemParam(TMobileCodeQuery::ParamName(), sim.UrlPrefix());
        dlg = std::make_unique<TDlgQueryMobileCode>(env.dm());
        dlg->show();
    }

    QLineEdit *Edit(const char *name) { return Find<QLineEdit>(*dlg, name); }
    // Joins province, city and carrier with '|', so "||" means all three boxes are empty.
    QString Place() { return Edit("edtProvince")->text() + u'|' + Edit("edtCity")->text() + u'|' + Edit("edtSp")->text(); }

    void Query(const QString &number)
    {
        Edit("edtMobileNumber")->setText(number);
        Click(Find<QPushButton>(*dlg, "btnQuery"));
        // Returns only once the dialog reports the query has ended, so the checks that follow see
        // its final state.
        WaitFor([this] { return !dlg->IsQuerying(); });
    }

    TGuiTestEnv env;
    TPhoneAreaSim sim;
    std::unique_ptr<TDlgQueryMobileCode> dlg;
};

TEST_F(QueryMobileCodeTest, ShowsThePlaceOrSaysWhyNot)
{
    const struct
    {
        const char *name;
        const char *number;
        int status;         // 0: the stand-in answers from its table
        QByteArray body;
        const char *place;  // the three boxes afterwards
        const char *message;
        bool asked;
    } cases[] = {
        {"Found", "13901391234", 0, {}, "广东|广州|中国移动", nullptr, true},
        {"TenDigits", "1390139123", 0, {}, "||", "无效的手机号码！", false},
        {"NotStartingWithOne", "23901391234", 0, {}, "||", "无效的手机号码！", false},
        {"Empty", "", 0, {}, "||", "无效的手机号码！", false},
        // Without an answer the carrier still shows, by the number's prefix, marked offline.
        {"NoContent", "13901391234", 204, {}, "||移动（号段，离线）", "未查询到结果！", true},
        {"NoData", "13901391234", 200, R"({"code":1})", "||移动（号段，离线）", "查询失败！", true},
        {"NotJson", "18601391234", 200, "<html></html>", "||联通（号段，离线）", "查询失败！", true},
        {"ServerError", "13301391234", 500, "{}", "||电信（号段，离线）", "查询失败！", true},
    };
    for (const auto &c : cases) {
        env.messages.Clear();
        if (c.status == 0)
            sim.ClearReply();
        else
            sim.SetReply(c.status, c.body);
        const qsizetype before = sim.Targets().size();
        Query(QString::fromLatin1(c.number));
        EXPECT_EQ(Place(), QString::fromUtf8(c.place)) << c.name;
        EXPECT_EQ(env.messages.AllTexts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList())
            << c.name;
        EXPECT_EQ(sim.Targets().size() > before, c.asked) << c.name;
        // Clear the boxes for the next case with a query that finds nothing.
        sim.SetReply(200, R"({"data":{"province":"","city":"","sp":""}})");
        Query(u"13800000000"_s);
        EXPECT_EQ(env.messages.shown.size(), c.message ? 1 : 0) << c.name << ": the clearing query shows nothing";
    }
    EXPECT_EQ(sim.Targets().first(), u"/phonearea.php?number=13901391234"_s);
}

TEST_F(QueryMobileCodeTest, ASecondQueryEmptiesTheBoxesAndWaitsForItsAnswer)
{
    Query(u"13901391234"_s);
    ASSERT_EQ(Place(), u"广东|广州|中国移动"_s);

    // The reply is set so that the click leaves the query running: the boxes are emptied at once
    // and the button stays disabled until the answer arrives.
    sim.SetReply(200, TPhoneAreaSim::TableAnswer(u"18600001234"_s), 400);
    Edit("edtMobileNumber")->setText(u"18600001234"_s);
    Click(Find<QPushButton>(*dlg, "btnQuery"));
    EXPECT_EQ(Place(), u"||"_s);
    EXPECT_TRUE(dlg->IsQuerying());
    EXPECT_FALSE(Find<QPushButton>(*dlg, "btnQuery")->isEnabled());
    ASSERT_TRUE(WaitFor([this] { return !dlg->IsQuerying(); }));
    EXPECT_EQ(Place(), u"上海|上海|中国联通"_s);
    EXPECT_TRUE(Find<QPushButton>(*dlg, "btnQuery")->isEnabled());

    if (const QString dir = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR"); !dir.isEmpty())
        dlg->grab().save(QDir(dir).filePath(u"querymobilecode.png"_s));
}

TEST_F(QueryMobileCodeTest, NoServiceAtTheConfiguredAddressFails)
{
    // Nothing listens on loopback port 1, so the request fails: an error box, and the carrier
    // still guessed offline from the prefix 139.
    env.dm().SetSystemParam(TMobileCodeQuery::ParamName(), u"http://127.0.0.1:1/"_s);
    Query(u"13901391234"_s);
    EXPECT_EQ(env.messages.Texts(Kind::Err), QStringList{u"查询失败！"_s});
    EXPECT_EQ(Place(), u"||移动（号段，离线）"_s);

    // Only digits can be typed, at most eleven.
    auto *number = Edit("edtMobileNumber");
    number->clear();
    // The digits 1380013800099 are cut at eleven, leaving 13800138000.
    QTest::keyClicks(number, u"138a0013-800099"_s);
    EXPECT_EQ(number->text(), u"13800138000"_s);
}

TEST_F(QueryMobileCodeTest, WithoutAServiceTheDialogSaysSoAndTheSettingsNameOne)
{
    // With an empty address no request is sent; the dialog shows its note and guesses only the
    // carrier from the prefix.
    env.dm().SetSystemParam(TMobileCodeQuery::ParamName(), QString());
    auto *note = Find<QLabel>(*dlg, "lblNote");
    const struct
    {
        const char *number;
        const char *place;
    } cases[] = {
        {"15001391234", "||移动（号段，离线）"},
        {"17601391234", "||联通（号段，离线）"},
        {"17301391234", "||电信（号段，离线）"},
        {"19901391234", "||"}, // a prefix the database does not know
    };
    for (const auto &c : cases) {
        Query(QString::fromLatin1(c.number));
        EXPECT_EQ(Place(), QString::fromUtf8(c.place)) << c.number;
        EXPECT_TRUE(note->isVisible()) << c.number;
        EXPECT_TRUE(note->text().startsWith(u"未设置号码归属地查询服务地址"_s)) << note->text().toStdString();
    }
    EXPECT_TRUE(env.messages.shown.isEmpty()) << "no failure box: nothing was asked";
    EXPECT_TRUE(sim.Targets().isEmpty());

    // The address is a setting of the settings dialog.
    TDlgSetting settings(env.dm());
    settings.show();
    auto *address = Find<QLineEdit>(settings, "edtMobileCodeUrl");
    EXPECT_TRUE(address->text().isEmpty());
    address->setText(sim.UrlPrefix());
    Click(Find<QPushButton>(settings, "btnOk"));
    EXPECT_EQ(env.dm().GetSystemParamStr(TMobileCodeQuery::ParamName(), {}), sim.UrlPrefix());

    Query(u"13901391234"_s);
    EXPECT_EQ(Place(), u"广东|广州|中国移动"_s);
    EXPECT_FALSE(note->isVisible());
    if (const QString dir = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR"); !dir.isEmpty()) {
        env.dm().SetSystemParam(TMobileCodeQuery::ParamName(), QString());
        Query(u"15001391234"_s);
        // The short wait lets the dialog repaint before the offline screenshot.
        QTest::qWait(100);
        dlg->grab().save(QDir(dir).filePath(u"querymobilecode-offline.png"_s));
    }
}

TEST_F(QueryMobileCodeTest, MenuEntryOpensTheDialog)
{
    TFormMain form(env.dm(), env.sms());
    TDlgQueryMobileCode *installed = InstallQueryMobileCode(form, env.dm());
    TDlgQueryMobileCode *opened = nullptr;
    // The modal dialog is caught, recorded and closed. Triggering the menu action must open the
    // very instance that was installed, not a new one.
    WhenModal<TDlgQueryMobileCode>([&opened](TDlgQueryMobileCode *shown) {
        opened = shown;
        shown->reject();
    });
    Find<QAction>(form, "mnuQueryMobileCode")->trigger();
    EXPECT_EQ(opened, installed);
}

} // namespace
