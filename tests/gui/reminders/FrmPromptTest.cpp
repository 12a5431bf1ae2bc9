// The reminder page inside the real main window, signed in at the loopback gateway, with
// "now" pinned to 31 May 2026, 08:58:30: the rows and their counts, blinking until read, the
// "today" link handing the reminder to the normal sending tab, the automatic timed message
// submitted once on load, and the settings dialog "自动提醒设置".
#include "gui/GuiTestEnv.h"
#include "gui/SignedInWindow.h"

#include "gui/app/FormMain.h"
#include "gui/reminders/DlgCustomPrompt.h"
#include "gui/reminders/FrmCustomPrompt.h"
#include "gui/reminders/FrmPrompt.h"
#include "gui/reminders/PromptPage.h"
#include "gui/sending/FrmSendSmsNormal.h"
#include "gui/sending/FrmSendSmsVar.h"
#include "gui/sending/SendPage.h"

#include "core/app/Clock.h"
#include "core/reminders/AutoRemindSender.h"
#include "core/reminders/PromptStore.h"
#include "core/sending/VarRecipientsModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

using Kind = TMessageService::Kind;

class PromptPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is pinned before the window is built, so every "today" and "this month"
        // decision the page makes while loading uses this instant; TearDown resets it so later
        // tests see the real clock again.
        TClock::SetFixed(QDateTime(QDate(2026, 5, 31), QTime(8, 58, 30)));
        form = std::make_unique<TFormMain>(env.dm(), env.sms());
        // The normal tab's pointer is kept because the today-link tests read its numbers; the
        // variable tab is installed only so the appellation case has a tab to land on.
        normal = InstallSendSmsNormal(*form, env.dm(), env.sms());
        InstallSendSmsVar(*form, env.dm(), env.sms());
        page = InstallFrmPrompt(*form, env.dm(), env.sms());
        // An ASSERT in SetUp ends the test when sign-in fails, so no test runs against a window
        // without a user.
        ASSERT_TRUE(StartSignedIn(*form));
        form->show();
        user = env.dm().UserId;
        // Every seeded row and field lookup below filters by this id, so a zero user would make
        // them all miss.
        ASSERT_GT(user, 0);
        // This account: three birthdays today (two share a number), one earlier this month,
        // one in June; a contract date today. Another account's customer never counts.
        AddCustomer(user, u"13800000001", u"张先生", u"1990-05-31", u"2024-05-31");
        AddCustomer(user, u"13800000002", u"李女士", u"1985-05-31", u"");
        // Same number and appellation as the first row: the counts and the variable tab see three
        // due rows, while the normal tab's number list ends up with two distinct numbers.
        AddCustomer(user, u"13800000001", u"张先生", u"1990-05-31", u"");
        AddCustomer(user, u"13800000003", u"王总", u"1979-05-02", u"");
        AddCustomer(user, u"13800000004", u"赵老师", u"2000-06-01", u"");
        // The offset owner id stands for another account whose birthday and contract date both
        // fall today, so any count above the expected ones shows customers leaking across
        // accounts.
        AddCustomer(user + 1000, u"13900000001", u"某君", u"1990-05-31", u"2024-05-31");
        // Clearing after sign-in drops the requests made so far, so Submissions() only sees sends
        // caused by the tests.
        env.gateway()->ClearRequests();
    }
    void TearDown() override { TClock::Reset(); }

    // The appellation is bound to both Name and Appellation, and the contract date goes into
    // CustomField11, the column EnableContractField turns into a date field; an empty contract
    // string is stored as empty text.
    void AddCustomer(int owner, QStringView number, QStringView appellation, QStringView birthday, QStringView contract)
    {
        Statement q(env.dm().Db(), QStringLiteral("insert into CustomerInfo (UserId,MobileNumber,Name,Appellation,"
                                                  "Birthday,CustomField11) values(?,?,?,?,?,?)"));
        q.bind(1, owner);
        q.bind(2, number.toString());
        q.bind(3, appellation.toString());
        q.bind(4, appellation.toString());
        q.bind(5, birthday.toString());
        q.bind(6, contract.toString());
        ASSERT_TRUE(q.exec());
    }

    // Returns 0 when the user has no FieldDefines row for the name, and settings are then saved or
    // loaded under that id.
    qint64 FieldId(const QString &field)
    {
        Statement q(env.dm().Db(), QStringLiteral("select ID from FieldDefines where FieldName=? and UserId=?"));
        q.bind(1, field);
        q.bind(2, user);
        return q.step() ? q.columnInt(0) : 0;
    }

    /// Uses CustomField11 as the date field "合同到期".
    void EnableContractField()
    {
        // Marking CustomField11 used and displayed, with a title, is what makes the page build a
        // second reminder row for it.
        Statement q(env.dm().Db(), QStringLiteral("update FieldDefines set IsUsed='1',IsDisplay='1',Title=? "
                                                  "where FieldName='CustomField11' and UserId=?"));
        q.bind(1, QStringLiteral("合同到期"));
        q.bind(2, user);
        ASSERT_TRUE(q.exec());
    }

    // Saves enabled settings straight through the store, without the dialog; an empty sendTime
    // means no automatic send, while a non-empty one lets the page queue a timed message on load,
    // and with appellation the note carries the {称呼} placeholder.
    void SetReminder(const QString &field, const QString &sendTime, bool appellation = false)
    {
        TAutoRemindSettings s;
        s.IsAutoRemind = true;
        s.InsertAppellation = appellation;
        s.SmsNote = appellation ? QStringLiteral("{称呼}，祝您生日快乐！") : QStringLiteral("祝您生日快乐！");
        s.ProductIndex = 0;
        s.SendSmsTime = sendTime;
        ASSERT_TRUE(TPromptStore(env.dm()).SaveSettings(FieldId(field), s));
    }

    // Linear search by field name, returning nullptr when the field has no row; callers fetch rows
    // again after each InitDatas instead of keeping an old pointer.
    TFrmCustomPrompt *Row(const QString &field) const
    {
        for (TFrmCustomPrompt *row : page->Prompts())
            if (row->FieldName() == field)
                return row;
        return nullptr;
    }
    static QString Text(TFrmCustomPrompt *row, const char *label)
    {
        return row->findChild<QLabel *>(QString::fromLatin1(label))->text();
    }

    // Keeps only requests carrying a mobile or params parameter, that is message submissions, and
    // drops any other request the window makes.
    QList<TSimRequest> Submissions()
    {
        QList<TSimRequest> list;
        for (const TSimRequest &r : env.gateway()->Requests())
            if (!r.Param(QStringLiteral("mobile")).isEmpty() || !r.Param(QStringLiteral("params")).isEmpty())
                list.append(r);
        return list;
    }

    // Members are destroyed in reverse order, so form goes before env and never outlives the
    // database and gateway it uses.
    TGuiTestEnv env;
    std::unique_ptr<TFormMain> form;
    TFrmSendSmsNormal *normal = nullptr;
    TFrmPrompt *page = nullptr;
    int user = 0;
};

TEST_F(PromptPageTest, RowsCountThisAccountsCustomersAndShowTodayOnlyWithRemindersOn)
{
    EnableContractField();
    SetReminder(QStringLiteral("Birthday"), QString());
    page->InitDatas();

    // Two rows: Birthday and the contract field just enabled.
    ASSERT_EQ(page->Prompts().size(), 2);
    TFrmCustomPrompt *birthday = Row(QStringLiteral("Birthday"));
    TFrmCustomPrompt *contract = Row(QStringLiteral("CustomField11"));
    ASSERT_TRUE(birthday && contract);
    // The birthday row sits in its own panel; the other rows go into pnlCustomPrompts and are
    // named after their field.
    EXPECT_EQ(birthday->parentWidget()->objectName(), QStringLiteral("pnlBirthday"));
    EXPECT_EQ(contract->parentWidget()->objectName(), QStringLiteral("pnlCustomPrompts"));
    EXPECT_EQ(contract->objectName(), QStringLiteral("FrmCustomPromptCustomField11"));

    // Month count 4: the three rows due today plus the earlier birthday this month; the June
    // customer and the other account are left out.
    EXPECT_EQ(Text(birthday, "lblFieldName"), QStringLiteral("生日：本月共有[4]位客户生日"));
    EXPECT_EQ(Text(birthday, "lblFieldSetting"), QStringLiteral("已启用自动提醒，点击设置"));
    EXPECT_EQ(Text(birthday, "lblToday"), QStringLiteral("今天有[3]位客户生日，点击发送短信"));
    EXPECT_FALSE(birthday->findChild<QLabel *>(QStringLiteral("lblToday"))->isHidden());
    // Count() is today's rows, 3, with the repeated customer counted twice.
    EXPECT_EQ(birthday->Count(), 3);
    EXPECT_TRUE(birthday->IsBlinking());

    // Reminders off: the month's count and the setting link, but no "today", whatever the count.
    EXPECT_EQ(Text(contract, "lblFieldName"), QStringLiteral("合同到期：本月共有[1]个到期"));
    EXPECT_EQ(Text(contract, "lblFieldSetting"), QStringLiteral("尚未启用自动提醒，点击启动"));
    EXPECT_TRUE(contract->findChild<QLabel *>(QStringLiteral("lblToday"))->isHidden());
    EXPECT_FALSE(contract->IsBlinking());

    // Without a send time nothing goes to the gateway: the page decides while it loads, so
    // nothing queued now means nothing is submitted later.
    EXPECT_FALSE(page->AutoSender().IsBusy());
    // No send time was saved, so nothing reaches the gateway.
    EXPECT_TRUE(Submissions().isEmpty());

    // Reminders on with nobody due today: the zero count, no call to send, no blinking.
    SetReminder(QStringLiteral("CustomField11"), QString());
    // Moving to the day of the earlier birthday in the same month: one birthday is due, no
    // contract is, and the zero label stays visible because contract reminders are now on.
    TClock::SetFixed(QDateTime(QDate(2026, 5, 2), QTime(8, 0)));
    page->InitDatas();
    contract = Row(QStringLiteral("CustomField11"));
    EXPECT_EQ(Text(contract, "lblToday"), QStringLiteral("今天有[0]个到期"));
    EXPECT_FALSE(contract->findChild<QLabel *>(QStringLiteral("lblToday"))->isHidden());
    EXPECT_FALSE(contract->IsBlinking());
    EXPECT_EQ(Text(Row(QStringLiteral("Birthday")), "lblToday"), QStringLiteral("今天有[1]位客户生日，点击发送短信"));
}

TEST_F(PromptPageTest, TodayLinkPutsTheReminderOnTheNormalTabAndMarksItReadForTheDay)
{
    SetReminder(QStringLiteral("Birthday"), QString());
    page->InitDatas();
    TFrmCustomPrompt *row = Row(QStringLiteral("Birthday"));
    ASSERT_TRUE(row && row->IsBlinking());

    // The today label acts as a link when clicked.
    Click(row->findChild<QLabel *>(QStringLiteral("lblToday")));
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageSendSms);
    EXPECT_EQ(form->SendTabs()->currentIndex(), TFormMain::SendTabNormal);
    // Three due rows give two numbers because the repeated number appears once.
    EXPECT_EQ(normal->Numbers(), (QStringList{QStringLiteral("13800000001"), QStringLiteral("13800000002")}));
    EXPECT_EQ(form->findChild<QPlainTextEdit *>(QStringLiteral("edtSmsNoteNormal"))->toPlainText(),
              QStringLiteral("祝您生日快乐！"));
    // Clicking marks the reminder read, which stops the blinking.
    EXPECT_FALSE(row->IsBlinking());

    // Later loads the same day leave it quiet; the next day it is due again.
    page->InitDatas();
    EXPECT_FALSE(Row(QStringLiteral("Birthday"))->IsBlinking());
    // Same month and day a year later: due again, so being read only lasts for the day it was
    // marked.
    TClock::SetFixed(QDateTime(QDate(2027, 5, 31), QTime(8, 0)));
    page->InitDatas();
    EXPECT_TRUE(Row(QStringLiteral("Birthday"))->IsBlinking());
}

// With the appellation on, the link goes to the variable tab with customers as the source, since
// the placeholder needs a value for each recipient.
TEST_F(PromptPageTest, TodayLinkWithAppellationFillsTheVariableTabFromTheCustomers)
{
    SetReminder(QStringLiteral("Birthday"), QString(), true);
    page->InitDatas();
    TFrmCustomPrompt *row = Row(QStringLiteral("Birthday"));
    ASSERT_TRUE(row);
    Click(row->findChild<QLabel *>(QStringLiteral("lblToday")));

    EXPECT_EQ(form->SendTabs()->currentIndex(), TFormMain::SendTabVar);
    EXPECT_TRUE(form->findChild<QRadioButton *>(QStringLiteral("optFromCustomerInfoVar"))->isChecked());
    EXPECT_EQ(form->findChild<QPlainTextEdit *>(QStringLiteral("edtSmsNoteVar"))->toPlainText(),
              QStringLiteral("{称呼}，祝您生日快乐！"));
    auto *model =
        qobject_cast<TVarRecipientsModel *>(form->findChild<QTableView *>(QStringLiteral("DBGridEhVar"))->model());
    ASSERT_NE(model, nullptr);
    // Every customer due today of this account, with number, name and appellation.
    EXPECT_EQ(model->TotalRows(), 3);
    // Row 1 being the second seeded customer ties the list to insertion order.
    EXPECT_EQ(model->RowValues(1),
              (QStringList{QStringLiteral("13800000002"), QStringLiteral("李女士"), QStringLiteral("李女士")}));
    // The tab's own count says the same as its list.
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("lblNumberCountVar"))->text(), QStringLiteral("共3个号码"));
    EXPECT_FALSE(row->IsBlinking());
}

TEST_F(PromptPageTest, AutomaticReminderIsSubmittedOnceOnLoadAsATimedMessage)
{
    // Only the time of day of the saved send time is used; the submission carries today's date
    // with 09:00:00, giving the digits-only value checked below.
    SetReminder(QStringLiteral("Birthday"), QStringLiteral("2026-01-01 09:00:00"));
    page->InitDatas();
    TAutoRemindSender &sender = page->AutoSender();
    // Waits up to 30 s for an idle sender with at least one submission recorded.
    ASSERT_TRUE(WaitFor([&] { return !sender.IsBusy() && !Submissions().isEmpty(); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return !sender.IsBusy(); }, 30000));

    const QList<TSimRequest> sent = Submissions();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].Param(QStringLiteral("sendTime")), QStringLiteral("20260531090000"));
    // The two distinct numbers due today, joined by a comma.
    EXPECT_EQ(sent[0].Param(QStringLiteral("mobile")), QStringLiteral("13800000001,13800000002"));
    // Submitting counts as reading, so the row stops blinking.
    EXPECT_FALSE(Row(QStringLiteral("Birthday"))->IsBlinking());
    Statement rec(env.dm().Db(), QStringLiteral("select TimerTime from SmsRecords where UserId=?"));
    rec.bind(1, user);
    ASSERT_TRUE(rec.step());
    // The stored record keeps the same instant in dashed form, while the gateway received digits
    // only.
    EXPECT_EQ(rec.columnText(0), QStringLiteral("2026-05-31 09:00:00"));

    // Visiting the page again the same day neither blinks nor submits again (nothing queued).
    page->InitDatas();
    // A reload on the same day queues nothing, so the sender stays idle and the count stays 1.
    EXPECT_FALSE(sender.IsBusy());
    EXPECT_EQ(Submissions().size(), 1);
    EXPECT_FALSE(Row(QStringLiteral("Birthday"))->IsBlinking());
}

// Reuses the page fixture's signed-in window and seeded data; Open builds a fresh dialog for one
// field id and clears messages, so only messages from the test's own actions are checked.
class DlgCustomPromptTest : public PromptPageTest
{
protected:
    void Open(qint64 id)
    {
        dlg = std::make_unique<TDlgCustomPrompt>(env.dm(), env.sms());
        // ID is set before show(); the last test relies on show() reading the saved settings for
        // this id.
        dlg->ID = id;
        dlg->show();
        env.messages.Clear();
    }
    template <class T> T *W(const char *name) const { return dlg->findChild<T *>(QString::fromLatin1(name)); }
    QPlainTextEdit *Note() const { return W<QPlainTextEdit>("edtAutoRemindSmsNote"); }

    std::unique_ptr<TDlgCustomPrompt> dlg;
};

TEST_F(DlgCustomPromptTest, AppellationPlaceholderIsInsertedAtTheCaretAndRemovedEverywhere)
{
    Open(FieldId(QStringLiteral("Birthday")));
    QCheckBox *appellation = W<QCheckBox>("chkAutoRemindInsertAppellation");
    struct Case
    {
        const char *text;
        int caret;
        const char *ticked;
    };
    // Ticking trims the text and inserts at the caret: in "  您好，生日快乐  " caret 4 sits after 您好,
    // giving "您好{称呼}，生日快乐"; whitespace alone becomes just the placeholder.
    const Case cases[] = {
        {"", 0, "{称呼}"},
        {"   ", 2, "{称呼}"},
        {"，生日快乐", 0, "{称呼}，生日快乐"},
        {"  您好，生日快乐  ", 4, "您好{称呼}，生日快乐"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Unticking first makes the click below always tick, so each case tests insertion.
        appellation->setChecked(false);
        Note()->setPlainText(QString::fromUtf8(c.text));
        QTextCursor cursor = Note()->textCursor();
        cursor.setPosition(c.caret);
        Note()->setTextCursor(cursor);
        appellation->click();
        EXPECT_EQ(Note()->toPlainText(), QString::fromUtf8(c.ticked));
        // The caret ends right after the placeholder; +4 is its length in QChars: brace, two
        // characters, brace.
        EXPECT_EQ(Note()->textCursor().position(), Note()->toPlainText().indexOf(QStringLiteral("{称呼}")) + 4);
    }
    // Unticking removes every occurrence and trims the ends.
    Note()->setPlainText(QStringLiteral(" {称呼}您好，{称呼}生日快乐 "));
    appellation->click();
    EXPECT_EQ(Note()->toPlainText(), QStringLiteral("您好，生日快乐"));
}

TEST_F(DlgCustomPromptTest, OkChecksProductAndTextThenSavesAndReadsBack)
{
    Open(FieldId(QStringLiteral("Birthday")));
    QCheckBox *on = W<QCheckBox>("chkAutoRemind");
    QCheckBox *sendSms = W<QCheckBox>("chkAutoRemindSendSms");
    QTimeEdit *time = W<QTimeEdit>("tmAutoRemindSendSmsTime");
    // The automatic send checkbox is only enabled while reminders are on, and the time edit only
    // while automatic send is on.
    EXPECT_FALSE(sendSms->isEnabled());
    on->click();
    EXPECT_TRUE(sendSms->isEnabled());
    EXPECT_FALSE(time->isEnabled());
    sendSms->click();
    EXPECT_TRUE(time->isEnabled());
    // Switching reminders off also switches the automatic send off.
    on->click();
    EXPECT_FALSE(sendSms->isChecked());
    on->click();
    sendSms->click();
    time->setTime(QTime(9, 30));

    Note()->clear();
    // With an empty note, accept only shows a message and the dialog stays open.
    dlg->accept();
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{QStringLiteral("请设置短信内容！")});
    EXPECT_TRUE(dlg->isVisible());

    // Index -1 leaves no product selected.
    W<QComboBox>("cmbSmsProduct")->setCurrentIndex(-1);
    // Quotes and punctuation must be saved and read back unchanged.
    Note()->setPlainText(QStringLiteral("O'Brien's 生日快乐'); --"));
    env.messages.Clear();
    dlg->accept();
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{QStringLiteral("请设置产品！")});

    W<QComboBox>("cmbSmsProduct")->setCurrentIndex(1);
    dlg->accept();
    EXPECT_FALSE(dlg->isVisible());

    TAutoRemindSettings saved;
    ASSERT_TRUE(TPromptStore(env.dm()).LoadSettings(FieldId(QStringLiteral("Birthday")), saved));
    EXPECT_TRUE(saved.IsAutoRemind);
    EXPECT_EQ(saved.SmsNote, QStringLiteral("O'Brien's 生日快乐'); --"));
    EXPECT_EQ(saved.ProductIndex, 1);
    // The saved time is today's date combined with the time edit's 09:30.
    EXPECT_EQ(saved.SendSmsTime, QStringLiteral("2026-05-31 09:30:00"));

    // Shown again, it reads the saved settings.
    dlg->show();
    EXPECT_TRUE(on->isChecked());
    EXPECT_TRUE(sendSms->isChecked());
    EXPECT_EQ(time->time(), QTime(9, 30));
    EXPECT_EQ(W<QComboBox>("cmbSmsProduct")->currentIndex(), 1);
    EXPECT_EQ(Note()->toPlainText(), saved.SmsNote);
}

TEST_F(PromptPageTest, Screenshots)
{
    // Without the directory variable the test is skipped, so normal runs write no files.
    const QString dir = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set TELVORO_SCREENSHOT_DIR to write screenshots";
    EnableContractField();
    SetReminder(QStringLiteral("Birthday"), QString());
    SetReminder(QStringLiteral("CustomField11"), QString());
    form->resize(1100, 720);
    form->Navigate(TFormMain::PageSendSms);
    form->Navigate(TFormMain::PagePrompt);
    // The waits give the window and dialog time to paint before they are grabbed.
    QTest::qWait(400);
    form->grab().save(dir + QStringLiteral("/reminders-page.png"));
    TDlgCustomPrompt dlg(env.dm(), env.sms());
    dlg.ID = FieldId(QStringLiteral("Birthday"));
    dlg.show();
    QTest::qWait(200);
    dlg.grab().save(dir + QStringLiteral("/reminders-settings.png"));
}

} // namespace
