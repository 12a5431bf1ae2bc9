// The settings, password and about dialogs.

#include "gui/GuiTestEnv.h"

#include "gui/app/DlgAbout.h"
#include "gui/app/DlgModifyPassword.h"
#include "gui/app/DlgSetting.h"
#include "core/sending/SendSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Kind = TMessageService::Kind;

// Reads a system parameter with "<absent>" as the default, so a test can tell a parameter that was
// never written from one saved as "0" or as an empty text.
QString Param(TDataModule1 &dm, const char *name)
{
    return dm.GetSystemParamStr(QString::fromLatin1(name), QStringLiteral("<absent>"));
}

// Each test gets a fresh environment and a dialog bound to its data module; `env` is declared
// before `dlg`, so it is built first and destroyed last.
class DlgSettingTest : public ::testing::Test
{
protected:
    // Looks the control up by object name among all of the dialog's descendants; a null result is
    // dereferenced by the callers, so each name must exist on the form.
    template <typename T>
    T *Find(const char *name)
    {
        return dlg.findChild<T *>(QString::fromLatin1(name));
    }

    TGuiTestEnv env;
    TDlgSetting dlg{env.dm()};
};

// On a fresh database the four mapped controls show their defaults, and OK writes every one of
// them, including those left untouched (BackupDatabaseExit becomes "0").
TEST_F(DlgSettingTest, NewDatabaseShowsDefaultsAndSavingWritesEveryMappedControl)
{
    dlg.show();
    EXPECT_FALSE(Find<QCheckBox>("chkBackupDatabaseExit")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("chkMinTrayIcon")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("chkAutoDeleteRecords")->isChecked());
    EXPECT_EQ(Find<QLineEdit>("edtRecordSaveDays")->text(), QStringLiteral("30"));

    // Only the tray box is toggled, so MinTrayIcon is the one parameter saved as "1" while the
    // other three keep their default values.
    Click(Find<QCheckBox>("chkMinTrayIcon"));
    Click(Find<QPushButton>("btnOk"));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(Param(env.dm(), "BackupDatabaseExit"), QStringLiteral("0"));
    EXPECT_EQ(Param(env.dm(), "MinTrayIcon"), QStringLiteral("1"));
    EXPECT_EQ(Param(env.dm(), "AutoDeleteRecords"), QStringLiteral("0"));
    EXPECT_EQ(Param(env.dm(), "RecordSaveDays"), QStringLiteral("30"));
    // The label beside the number field edits nothing.
    EXPECT_EQ(Param(env.dm(), "Days"), QStringLiteral("<absent>"));

    // Reopening shows what was saved, not the defaults.
    env.dm().SetSystemParam(QStringLiteral("RecordSaveDays"), QStringLiteral("45"));
    // Showing the hidden dialog again reloads from the database: the 45 written directly appears
    // instead of the default 30, and the tray box keeps what OK saved.
    dlg.show();
    EXPECT_TRUE(Find<QCheckBox>("chkMinTrayIcon")->isChecked());
    EXPECT_EQ(Find<QLineEdit>("edtRecordSaveDays")->text(), QStringLiteral("45"));
}

// One row of the OK-button check on the record-keeping days.
struct TDaysCase
{
    const char *name;
    bool autoDelete;
    QString days;
    bool confirm;           // the answer to a question, if one is asked
    QStringList messages;   // boxes shown, in order
    // Whether OK hides the dialog; the test also uses it to decide whether both parameters were
    // written at all.
    bool closes;
};

// Mixes the fixture into a parameterized suite, so each case gets its own environment and dialog.
class DlgSettingDays : public DlgSettingTest, public ::testing::WithParamInterface<TDaysCase>
{};

TEST_P(DlgSettingDays, ChecksTheDaysOnlyWhenAutoDeleteIsTicked)
{
    const TDaysCase &c = GetParam();
    // Set before the click, because the question is asked during the click and takes its answer
    // from the message stub.
    env.messages.confirmAnswer = c.confirm;
    dlg.show();
    Find<QCheckBox>("chkAutoDeleteRecords")->setChecked(c.autoDelete);
    Find<QLineEdit>("edtRecordSaveDays")->setText(c.days);
    Click(Find<QPushButton>("btnOk"));

    // The whole list is compared in order, so an extra or missing box fails the case.
    EXPECT_EQ(env.messages.AllTexts(), c.messages);
    EXPECT_EQ(!dlg.isVisible(), c.closes);
    // When the dialog stays open nothing is saved: for example "7" answered No leaves both
    // RecordSaveDays and AutoDeleteRecords absent.
    EXPECT_EQ(Param(env.dm(), "RecordSaveDays"), c.closes ? c.days : QStringLiteral("<absent>"));
    EXPECT_EQ(Param(env.dm(), "AutoDeleteRecords"),
              c.closes ? (c.autoDelete ? QStringLiteral("1") : QStringLiteral("0")) : QStringLiteral("<absent>"));
}

// With the box ticked, 30 saves silently, 7 asks first, and 0 or empty is rejected whatever the
// answer; unticked, the days are saved as typed, even 0 or empty, because the check is skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, DlgSettingDays,
    ::testing::Values(
        TDaysCase{"ThirtySaves", true, QStringLiteral("30"), false, {}, true},
        TDaysCase{"SevenAsksAndSavesOnYes", true, QStringLiteral("7"), true, {QStringLiteral("确认历史记录只保留7天？")}, true},
        TDaysCase{"SevenAsksAndStaysOnNo", true, QStringLiteral("7"), false, {QStringLiteral("确认历史记录只保留7天？")},
                  false},
        TDaysCase{"ZeroIsInvalid", true, QStringLiteral("0"), true, {QStringLiteral("历史记录保存天数无效！")}, false},
        TDaysCase{"EmptyIsInvalid", true, QString(), true, {QStringLiteral("历史记录保存天数无效！")}, false},
        TDaysCase{"UntickedSavesZero", false, QStringLiteral("0"), false, {}, true},
        TDaysCase{"UntickedSavesEmpty", false, QString(), false, {}, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DlgSettingTest, SendTimeoutsAreTypedInSecondsAndReachTheSendSession)
{
    dlg.show();
    // The dialog must be the active window, or the Alt mnemonic and typed keys would not reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    auto *connect = Find<QSpinBox>("spnSendConnectTimeout");
    auto *total = Find<QSpinBox>("spnSendTimeout");
    ASSERT_TRUE(connect && total);
    // The fields show a seconds suffix in their text, while the value is the bare number of
    // seconds.
    EXPECT_EQ(connect->text(), QStringLiteral("15 秒"));
    EXPECT_EQ(total->text(), QStringLiteral("120 秒"));

    // The label's mnemonic reaches the field; typed digits replace the value; Tab moves on,
    // Enter confirms the dialog.
    QTest::keyClick(&dlg, Qt::Key_N, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), connect);
    // Ctrl+A selects the old 15, so the typed digits replace it instead of being appended.
    QTest::keyClick(connect, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(connect, QStringLiteral("30"));
    QTest::keyClick(connect, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), total);
    QTest::keyClick(total, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(total, QStringLiteral("600"));
    // The Up arrow steps the typed 600 to 601, which is the value expected in the database.
    QTest::keyClick(total, Qt::Key_Up);
    // Return in the spin box reaches the dialog's default button, which saves and closes.
    QTest::keyClick(total, Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(Param(env.dm(), "SendConnectTimeout"), QStringLiteral("30"));
    EXPECT_EQ(Param(env.dm(), "SendTimeout"), QStringLiteral("601"));
    // The send session reads the same parameters, so the saved values take effect without going
    // through the dialog.
    EXPECT_EQ(TSendSession::ConnectTimeoutSeconds(env.dm()), 30);
    EXPECT_EQ(TSendSession::TotalTimeoutSeconds(env.dm()), 601);

    // Reopened, the saved values show; a value out of range is not taken.
    dlg.show();
    // The same dialog object is reused, so the pointers taken earlier still point at its fields.
    EXPECT_EQ(connect->value(), 30);
    EXPECT_EQ(total->value(), 601);
    // "0" is typed over the selection and is not taken, so OK leaves the earlier 30 in the
    // database.
    connect->selectAll();
    QTest::keyClicks(connect, QStringLiteral("0"));
    Click(Find<QPushButton>("btnOk"));
    EXPECT_EQ(Param(env.dm(), "SendConnectTimeout"), QStringLiteral("30"));
}

// Cancel closes without writing, so even a ticked box leaves its parameter absent.
TEST_F(DlgSettingTest, CancelSavesNothing)
{
    dlg.show();
    Find<QCheckBox>("chkBackupDatabaseExit")->setChecked(true);
    Click(Find<QPushButton>("btnCancel"));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(Param(env.dm(), "BackupDatabaseExit"), QStringLiteral("<absent>"));
}

// Logs in to the loopback gateway first (an empty answer means success), then clears the recorded
// requests so the login does not count.
class DlgModifyPasswordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.sms().Login(TLoopbackGateway::Account(), TLoopbackGateway::Password(), env.dm().GetUrlPath()).isEmpty());
        env.gateway()->ClearRequests();
    }

    // Fills the three fields and clicks OK; waiting for the button to be enabled again covers both
    // a local refusal and a gateway answer.
    void Submit(const QString &oldPswd, const QString &newPswd, const QString &confirm)
    {
        dlg.show();
        dlg.findChild<QLineEdit *>(QStringLiteral("edtPswd"))->setText(oldPswd);
        dlg.findChild<QLineEdit *>(QStringLiteral("edtNPswd"))->setText(newPswd);
        dlg.findChild<QLineEdit *>(QStringLiteral("edtCPswd"))->setText(confirm);
        auto *ok = dlg.findChild<QPushButton *>(QStringLiteral("btnOk"));
        Click(ok);
        // The gateway is asked on a worker; the button waits for its answer.
        EXPECT_TRUE(WaitFor([ok] { return ok->isEnabled(); }));
    }

    TGuiTestEnv env;
    TDlgModifyPassword dlg{env.sms()};
};

// Each local check shows exactly one warning, keeps the dialog open and puts focus on the field at
// fault.
TEST_F(DlgModifyPasswordTest, LocalChecksSendNothing)
{
    struct
    {
        QString oldPswd, newPswd, confirm, warning, focus;
    } const cases[] = {
        {QString(), QStringLiteral("n"), QStringLiteral("n"), QStringLiteral("请输入旧密码！"), QStringLiteral("edtPswd")},
        {QStringLiteral("o"), QString(), QString(), QStringLiteral("请输入新密码！"), QStringLiteral("edtNPswd")},
        {QStringLiteral("o"), QStringLiteral("new1"), QStringLiteral("new1 "), QStringLiteral("确认密码不符！"),
         QStringLiteral("edtCPswd")},
    };
    for (const auto &c : cases) {
        env.messages.Clear();
        Submit(c.oldPswd, c.newPswd, c.confirm);
        EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{c.warning});
        EXPECT_TRUE(dlg.isVisible());
        // A null focus widget maps to an empty name, so the comparison fails instead of crashing.
        EXPECT_EQ(dlg.focusWidget() ? dlg.focusWidget()->objectName() : QString(), c.focus)
            << c.warning.toStdString();
    }
    // Checked after all three cases: none of them reached the gateway.
    EXPECT_TRUE(env.gateway()->Requests().isEmpty());
}

TEST_F(DlgModifyPasswordTest, GatewayRefusalStaysOpenAndSuccessCloses)
{
    Submit(QStringLiteral("not-the-password"), QStringLiteral("fresh1"), QStringLiteral("fresh1"));
    ASSERT_EQ(env.messages.Texts(Kind::Warn).size(), 1);
    EXPECT_TRUE(dlg.isVisible());
    // The refusal leaves the gateway's stored password unchanged.
    EXPECT_EQ(env.gateway()->Password(TLoopbackGateway::Account()), TLoopbackGateway::Password());

    env.messages.Clear();
    Submit(TLoopbackGateway::Password(), QStringLiteral(" fresh1"), QStringLiteral(" fresh1"));
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{QStringLiteral("密码修改成功！")});
    EXPECT_FALSE(dlg.isVisible());
    // Sent exactly as typed, blank included.
    EXPECT_EQ(env.gateway()->Password(TLoopbackGateway::Account()), QStringLiteral(" fresh1"));
}

// A stored AppVersion parameter is shown in the version label in place of the built-in version.
TEST(DlgAboutTest, AppVersionParameterReplacesTheBuildVersion)
{
    TGuiTestEnv env;
    env.dm().SetSystemParam(QStringLiteral("AppVersion"), QStringLiteral("9.8.7.6"));
    TDlgAbout about(env.dm());
    EXPECT_EQ(about.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), QStringLiteral("9.8.7.6"));
}

} // namespace
