// The main window: sign-in at creation, navigation, service buttons, balance, backup, restore,
// closing and the day-change timer.

#include "FileSizeLimit.h"
#include "gui/CountingPage.h"
#include "gui/GuiTestEnv.h"

#include "gui/app/DlgLogin.h"
#include "gui/app/FormMain.h"
#include "gui/widgets/TarnImageButton.h"

#include "core/app/Clock.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QSplitter>
#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Kind = TMessageService::Kind;
using Page = TFormMain::TPageIndex;


class FormMainTest : public ::testing::Test
{
protected:
    // The clock is reset after every test because several tests fix or advance it, and a fixed
    // time would otherwise carry into the tests that run after them.
    void TearDown() override { TClock::Reset(); }

    /// Creates the window, signing in through the real dialog with `account`.
    /// `early`: a sign-in dialog made and shown before the window, as the program does.
    std::unique_ptr<TFormMain> StartWindow(const QString &account = TLoopbackGateway::Account(),
                                           const QString &password = TLoopbackGateway::Password(),
                                           std::unique_ptr<TDlgLogin> early = nullptr)
    {
        // A window is made here even when sign-in later fails, so callers must check `started`
        // before using anything that the sign-in fills in.
        auto form = std::make_unique<TFormMain>(env.dm(), env.sms());
        // The account and password are captured by value because the runner is kept by the window
        // and can be called after StartWindow has returned.
        form->SetSignInRunner([account, password](TDlgLogin &dlg) { return RunSignIn(dlg, account, password); });
        // Every page index except PageSendSms gets a counting page, so that slot of `counters`
        // stays null and Count must never be called with PageSendSms.
        for (int i = 0; i < TFormMain::PageCount; ++i) {
            if (i == TFormMain::PageSendSms)
                continue;
            auto *page = new TCountingPage(QStringLiteral("page %1").arg(i));
            // This is a plain pointer to a page the window owns, so it stays valid only as long as
            // the returned window lives.
            counters[static_cast<std::size_t>(i)] = page;
            form->InstallPage(static_cast<Page>(i), *page);
        }
        sendTab = new TCountingSendTab(QStringLiteral("normal"));
        // Only the normal sending tab is installed; its `resets` list records each reset the
        // window asks for, with the product names it passes.
        form->InstallSendTab(TFormMain::SendTabNormal, *sendTab);
        // Start reports whether sign-in succeeded. Any early dialog is moved into the window, so
        // the fixture no longer owns it after this call.
        started = form->Start(std::move(early));
        // Gateway faults set by a test must not be taken by the window's own start-up request.
        if (started)
            WaitFor([&form] { return !form->BackgroundRequestRunning(); });
        return form;
    }

    // Drives the real dialog as a user would: it fills the account combo and password field,
    // clicks the button named suiButton1, waits until the dialog stops being busy because the
    // answer arrives later, and then returns the dialog's result code.
    static int RunSignIn(TDlgLogin &dlg, const QString &account, const QString &password)
    {
        dlg.show();
        dlg.findChild<QComboBox *>(QStringLiteral("cmbAccount"))->setEditText(account);
        dlg.findChild<QLineEdit *>(QStringLiteral("edtPswd"))->setText(password);
        Click(dlg.findChild<QPushButton *>(QStringLiteral("suiButton1")));
        WaitFor([&dlg] { return !dlg.IsBusy(); });
        // The dialog is hidden again so that a later SwitchUser can show the same dialog afresh.
        dlg.hide();
        return dlg.result();
    }

    // Precondition: `p` is not PageSendSms, whose slot holds null.
    TCountingPage &Count(Page p) { return *counters[static_cast<std::size_t>(p)]; }

    static QLabel *Link(TFormMain &f, const char *name) { return f.findChild<QLabel *>(QString::fromLatin1(name)); }

    // Lists only the `*.db` files directly inside the backup folder. Tests use it to see whether
    // exit or restore left a safety copy behind.
    QStringList BackupFiles()
    {
        return QDir(env.dm().DatabaseBackupDir()).entryList({QStringLiteral("*.db")}, QDir::Files);
    }

    TGuiTestEnv env;
    /// The window's pages (owned by the window), none at the sending page.
    std::array<TCountingPage *, TFormMain::PageCount> counters{};
    /// The normal sending tab (owned by the window).
    TCountingSendTab *sendTab = nullptr;
    bool started = false;
};

TEST_F(FormMainTest, CancelledSignInEndsWithoutShowingTheWindow)
{
    auto form = std::make_unique<TFormMain>(env.dm(), env.sms());
    // The runner rejects without ever showing the dialog, which is the path a cancelled sign-in
    // takes.
    form->SetSignInRunner([](TDlgLogin &) { return int(QDialog::Rejected); });
    EXPECT_FALSE(form->Start());
    EXPECT_FALSE(form->isVisible());
    // A UserId still at 0 shows that the cancelled sign-in recorded no user.
    EXPECT_EQ(env.dm().UserId, 0);
}

TEST_F(FormMainTest, SignInInitialisesThePagesAndTheStatusBar)
{
    auto form = StartWindow();
    ASSERT_TRUE(started);
    EXPECT_EQ(form->CurrentPage(), TFormMain::PagePrompt);
    EXPECT_TRUE(Link(*form, "lblPrompt")->font().bold());
    EXPECT_EQ(form->SendTabs()->currentIndex(), TFormMain::SendTabNormal);
    // Exactly one reset happens at start-up, and it carries the two product names joined by '|',
    // the same names the status bar lists with their balances.
    EXPECT_EQ(sendTab->resets, QStringList{QStringLiteral("行业短信|营销短信")});
    // The reminder page: once for selecting it, once in the initialisation.
    EXPECT_EQ(Count(TFormMain::PagePrompt).initDatas, 2);
    // The customer page is initialised once at start-up, unlike the reminder page, which also
    // counts its selection.
    EXPECT_EQ(Count(TFormMain::PageCustomer).initDatas, 1);
    EXPECT_EQ(Count(TFormMain::PageSmsRecords).load, 1);
    EXPECT_FALSE(form->SendProgressPanel()->isVisible());

    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("stbUser"))->text(), QStringLiteral("当前用户：demo"));
    // The count is 0 because the fresh environment has sent nothing today.
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("stbTodayCount"))->text(), QStringLiteral("今日已发短信[0]条"));
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("stbProducts"))->text(),
              QStringLiteral("行业短信，余量5000条；营销短信，余量1200条"));
}

TEST_F(FormMainTest, NavigationRefreshesOnlyTheReminderAndRecordPages)
{
    auto form = StartWindow();
    ASSERT_TRUE(started);
    // The count is taken as a baseline so the later checks depend only on navigation, not on how
    // start-up counted.
    const int initDatasBefore = Count(TFormMain::PagePrompt).initDatas;

    // The current page's link does nothing.
    Click(Link(*form, "lblPrompt"));
    EXPECT_EQ(Count(TFormMain::PagePrompt).initDatas, initDatasBefore);

    // Moving to the customer page moves the bold mark from one link to the other but does not
    // initialise the page again.
    Click(Link(*form, "lblCustomer"));
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageCustomer);
    EXPECT_EQ(Count(TFormMain::PageCustomer).initDatas, 1) << "no refresh for the customer page";
    EXPECT_FALSE(Link(*form, "lblPrompt")->font().bold());
    EXPECT_TRUE(Link(*form, "lblCustomer")->font().bold());

    // The path Prompt, SmsRecords, Prompt enters the reminder page twice (+2). The record page has
    // one load from start-up plus one from this visit, making 2.
    Click(Link(*form, "lblPrompt"));
    Click(Link(*form, "lblSmsRecords"));
    Click(Link(*form, "lblPrompt"));
    EXPECT_EQ(Count(TFormMain::PagePrompt).initDatas, initDatasBefore + 2);
    EXPECT_EQ(Count(TFormMain::PageSmsRecords).load, 2);

    // ShowTodayRecords switches to the record page and asks it for today's records exactly once.
    form->ShowTodayRecords();
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageSmsRecords);
    EXPECT_EQ(Count(TFormMain::PageSmsRecords).queryToday, 1);

    // The prompt key is handed to the customer page unchanged, as the single recorded entry shows.
    form->ShowCustomerPrompts(QStringLiteral("Birthday"));
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageCustomer);
    EXPECT_EQ(Count(TFormMain::PageCustomer).prompts, QStringList{QStringLiteral("Birthday")});

    Click(Link(*form, "lblLuckDraw"));
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageLuckDraw);
    Click(Link(*form, "lblSendSms"));
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageSendSms);
    // The sending page has no counting page, so the test checks only that the customer panel is
    // hidden there.
    EXPECT_FALSE(form->findChild<QWidget *>(QStringLiteral("pnlCustomers"))->isVisible());
}

TEST_F(FormMainTest, ServiceButtonsGoTwoToARowAndOpenTheirChat)
{
    // Three `label=number` lines separated by newlines give three buttons, named btnServiceQQ0 to
    // btnServiceQQ2 in order.
    env.dm().SetSystemParam(QStringLiteral("ServiceQQs"), QStringLiteral("售前=10001\n售后=10002\n技术=10003"));
    env.ReopenDatabase();
    auto form = StartWindow();
    ASSERT_TRUE(started);
    // The buttons are laid out when the window is shown, so positions are read only after show().
    form->show();

    QList<TTarnImageButton *> buttons;
    for (int i = 0; i < 3; ++i)
        buttons.append(form->findChild<TTarnImageButton *>(QStringLiteral("btnServiceQQ%1").arg(i)));
    ASSERT_TRUE(buttons[0] && buttons[1] && buttons[2]);
    EXPECT_EQ(buttons[0]->pos(), QPoint(0, 0));
    // Two buttons go to a row: the second starts at x = 81, which is the first button's width of
    // 77 plus a gap of 4.
    EXPECT_EQ(buttons[1]->pos(), QPoint(81, 0));
    // The third button opens the second row at the first button's x, one button height plus the
    // same gap of 4 further down.
    EXPECT_EQ(buttons[2]->pos(), QPoint(0, buttons[1]->height() + 4));
    EXPECT_EQ(buttons[2]->width(), 77);
    EXPECT_EQ(buttons[2]->Text(), QStringLiteral("技术"));
    // The part before '=' becomes the button text and the number becomes its tooltip.
    EXPECT_EQ(buttons[2]->toolTip(), QStringLiteral("10003"));

    Click(buttons[1]);
    ASSERT_EQ(env.links.opened.size(), 1);
    // The link is built from the clicked button's number, 10002 from the second line. `env.links`
    // records the link rather than opening it.
    EXPECT_EQ(env.links.opened.constFirst().toString(), QStringLiteral("tencent://message/?uin=10002&Site=-&Menu=yes"));

    // Showing the window again rebuilds the buttons instead of adding more.
    form->hide();
    form->show();
    // Buttons are counted by name prefix; 3 rather than 6 shows that the earlier buttons were
    // removed before rebuilding.
    EXPECT_EQ(form->findChildren<TTarnImageButton *>(QRegularExpression(QStringLiteral("^btnServiceQQ"))).size(), 3);
}

TEST_F(FormMainTest, SubAccountButtonFollowsTheAgentCheck)
{
    struct
    {
        QString account, password;
        bool agent;
    } const cases[] = {
        {TLoopbackGateway::Account(), TLoopbackGateway::Password(), true},
        {TLoopbackGateway::PlainAccount(), TLoopbackGateway::PlainPassword(), false},
    };
    for (const auto &c : cases) {
        auto form = StartWindow(c.account, c.password);
        ASSERT_TRUE(started);
        form->show();
        auto *button = form->findChild<QWidget *>(QStringLiteral("btnSubAccountManager"));
        // The agent check answers later, so the test waits up to 5000 ms until the button's
        // visibility matches the expectation for that account.
        EXPECT_TRUE(WaitFor([&] { return !button->isHidden() == c.agent; }, 5000)) << c.account.toStdString();
        form->close();
    }
}

TEST_F(FormMainTest, BalanceRefreshReportsFailuresEvenWhenSilent)
{
    auto form = StartWindow();
    ASSERT_TRUE(started);
    // The refresh runs on a worker; `then` follows its answer.
    bool answered = false;
    // Each call clears `answered`, starts a refresh, and returns whether the `then` callback ran
    // before WaitFor gave up, so a timeout fails the ASSERT.
    const auto refresh = [&](bool silent) {
        answered = false;
        form->QueryBalence(silent, [&answered] { answered = true; });
        return WaitFor([&answered] { return answered; });
    };
    ASSERT_TRUE(refresh(true));
    // A silent refresh that succeeds shows nothing, while a non-silent one shows exactly one
    // completion message.
    EXPECT_TRUE(env.messages.shown.isEmpty());
    ASSERT_TRUE(refresh(false));
    EXPECT_EQ(env.messages.AllTexts(), QStringList{QStringLiteral("更新余量完成！")});

    env.messages.Clear();
    // FailNext makes only the next gateway request answer HTTP 500. Even in silent mode, that
    // failure shows one error with the failure prefix.
    env.gateway()->FailNext(TSimFault{TSimFault::Kind::HttpStatus, 500, {}});
    ASSERT_TRUE(refresh(true));
    ASSERT_EQ(env.messages.Texts(Kind::Err).size(), 1);
    EXPECT_TRUE(env.messages.Texts(Kind::Err).constFirst().startsWith(QStringLiteral("更新余量失败>>")));
}

TEST_F(FormMainTest, ExitAsksAndBacksUpOnlyWhenConfirmedAndSwitchedOn)
{
    // The exit-backup switch is written before the window starts.
    env.dm().SetSystemParam(QStringLiteral("BackupDatabaseExit"), QStringLiteral("1"));
    auto form = StartWindow();
    ASSERT_TRUE(started);
    form->show();
    bool closed = false;
    // The form is given as the connection's context, so the lambda is disconnected when the form
    // is destroyed, before `closed` goes out of scope.
    QObject::connect(form.get(), &TFormMain::Closed, form.get(), [&closed] { closed = true; });

    // Declining the question leaves everything as it was: close() returns false, the window stays,
    // Closed is not sent and no backup is made.
    env.messages.confirmAnswer = false;
    EXPECT_FALSE(form->close());
    EXPECT_EQ(env.messages.Texts(Kind::Conf), QStringList{QStringLiteral("确认要退出系统吗？")});
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(closed);
    EXPECT_TRUE(BackupFiles().isEmpty());

    // Confirming closes the window, sends Closed, and leaves exactly one backup file because the
    // setting is on.
    env.messages.confirmAnswer = true;
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(closed);
    EXPECT_EQ(BackupFiles().size(), 1);
}

TEST_F(FormMainTest, ExitWithoutTheBackupSettingMakesNoCopy)
{
    auto form = StartWindow();
    ASSERT_TRUE(started);
    form->show();
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(BackupFiles().isEmpty());
}

TEST_F(FormMainTest, BackupProposesATimeStampedNameInTheBackupFolder)
{
    // With the clock fixed at 2016-03-03 14:05:09, the proposed name is year, month, day, hour,
    // minute and second run together: 20160303140509.db.
    TClock::SetFixed(QDateTime(QDate(2016, 3, 3), QTime(14, 5, 9)));
    auto form = StartWindow();
    ASSERT_TRUE(started);
    const QString target = QDir(env.DataDir()).filePath(QStringLiteral("mine.db"));
    // Only one answer is queued, so the second Backup gets none, which behaves as a cancelled
    // chooser.
    env.files.answers = {target};
    form->Backup();
    ASSERT_EQ(env.files.requests.size(), 1);
    const TFileChooser::Request &asked = env.files.requests.constFirst();
    EXPECT_EQ(asked.caption, QStringLiteral("备份数据库到..."));
    EXPECT_EQ(asked.fileName, QStringLiteral("20160303140509.db"));
    EXPECT_EQ(asked.dir, env.dm().DatabaseBackupDir());
    EXPECT_EQ(env.messages.AllTexts(), QStringList{QStringLiteral("备份完成！")});
    // Opening the written file as a new database shows that the copy is a usable database.
    EXPECT_TRUE(env.dm().TryNewDatabase(target));

    // Cancelling the chooser does nothing at all.
    env.messages.Clear();
    form->Backup();
    EXPECT_TRUE(env.messages.shown.isEmpty());
}

TEST_F(FormMainTest, RestoreRefusesAFileThatIsNotADatabaseOfThisKey)
{
    auto form = StartWindow();
    ASSERT_TRUE(started);
    const QString bogus = QDir(env.DataDir()).filePath(QStringLiteral("bogus.db"));
    {
        QFile f(bogus);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' make a file that is not a database at all.
        f.write(QByteArray(4096, 'x'));
    }
    // The current database stays the one in use (the chooser notes its folder in it).
    env.dm().SetSystemParam(QStringLiteral("Marker"), QStringLiteral("before the restore"));

    env.files.answers = {bogus};
    form->Restore();
    EXPECT_EQ(env.messages.AllTexts(), QStringList{QStringLiteral("无法打开选择的数据库！")});
    EXPECT_EQ(env.files.requests.constFirst().caption, QStringLiteral("选择备份的数据库..."));
    EXPECT_TRUE(env.dm().IsOpen());
    // The refusal comes before any safety copy and before any restart request, and the bytes
    // checked below show that the bogus file did not overwrite the current one.
    EXPECT_FALSE(form->RestartRequested());
    EXPECT_TRUE(BackupFiles().isEmpty());
    EXPECT_EQ(env.dm().GetSystemParamStr(QStringLiteral("Marker"), QString()), QStringLiteral("before the restore"));
    QFile current(env.dm().DatabaseFile());
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    EXPECT_NE(current.readAll(), QByteArray(4096, 'x'));
}

TEST_F(FormMainTest, ConfirmedRestoreReplacesTheDatabaseAndAsksForARestart)
{
    auto form = StartWindow();
    ASSERT_TRUE(started);
    form->show();
    const QString copy = QDir(env.DataDir()).filePath(QStringLiteral("copy.db"));
    // The copy to restore from is made through the same backup routine the window uses.
    ASSERT_TRUE(env.dm().BackupDatabase(copy));

    // Declined: nothing happens.
    env.files.answers = {copy};
    env.messages.confirmAnswer = false;
    form->Restore();
    // The question names only the file name, not its folder.
    EXPECT_EQ(env.messages.Texts(Kind::Conf), QStringList{QStringLiteral("确认要恢复到数据库<copy.db>？")});
    EXPECT_TRUE(env.dm().IsOpen());

    env.messages.Clear();
    env.files.answers = {copy};
    env.messages.confirmAnswer = true;
    form->Restore();
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{QStringLiteral("数据库已恢复，请重新登录系统！")});
    // After a confirmed restore, the window asks for a restart and hides itself.
    EXPECT_TRUE(form->RestartRequested());
    EXPECT_FALSE(form->isVisible());
    // The safety copy of the database that was replaced.
    EXPECT_EQ(BackupFiles().size(), 1);
}

// No room on the disk for the copy of the current file that a restore makes first: the restore
// stops, says why, and the window goes on with the database as it was.
TEST_F(FormMainTest, RestoreWithoutRoomForTheSafetyCopyChangesNothingAndSaysWhy)
{
    auto form = StartWindow();
    ASSERT_TRUE(started);
    form->show();
    const QString copy = QDir(env.DataDir()).filePath(QStringLiteral("copy.db"));
    env.dm().SetSystemParam(QStringLiteral("Marker"), QStringLiteral("in the copy"));
    // The copy is taken while Marker reads "in the copy" and before the filler is added, so the
    // copy stays small.
    ASSERT_TRUE(env.dm().BackupDatabase(copy));
    env.dm().SetSystemParam(QStringLiteral("Marker"), QStringLiteral("current"));
    // The filler is 1 << 20 = 1,048,576 characters, far above the 256 * 1024 = 262,144-byte limit
    // set below, so a safety copy of the current file cannot be written.
    env.dm().SetSystemParam(QStringLiteral("Filler"), QString(1 << 20, QLatin1Char('x')));

    env.files.answers = {copy};
    env.messages.confirmAnswer = true;
    {
        // The size limit holds only inside these braces, and the ASSERT stops the test if the
        // limit could not be put in place.
        TFileSizeLimit disk(256 * 1024);
        ASSERT_TRUE(disk.Active());
        form->Restore();
    }
    // On failure, every shown text is printed joined by '|' to show what the window said instead.
    ASSERT_EQ(env.messages.Texts(Kind::Err).size(), 1) << env.messages.AllTexts().join(u'|').toStdString();
    const QString said = env.messages.Texts(Kind::Err).constFirst();
    EXPECT_TRUE(said.startsWith(QStringLiteral("无法先备份当前的数据库，恢复已取消"))) << said.toStdString();
    // The error keeps the system's own file-size text after the window's prefix.
    EXPECT_TRUE(said.contains(QStringLiteral("文件大小超出限制"))) << said.toStdString();
    EXPECT_TRUE(env.messages.Texts(Kind::Info).isEmpty());
    EXPECT_TRUE(env.dm().IsOpen());
    EXPECT_FALSE(form->RestartRequested());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(BackupFiles().isEmpty());
    // Marker still reads "current", which shows the copy's contents were not put in place.
    EXPECT_EQ(env.dm().GetSystemParamStr(QStringLiteral("Marker"), QString()), QStringLiteral("current"));
}

// The backup on exit fails for want of room: a message says so, and the program still ends.
TEST_F(FormMainTest, ExitWithAFailedBackupSaysSoAndStillCloses)
{
    env.dm().SetSystemParam(QStringLiteral("BackupDatabaseExit"), QStringLiteral("1"));
    // The filler pushes the database past the 256 KiB limit set below, so the exit backup must
    // fail.
    env.dm().SetSystemParam(QStringLiteral("Filler"), QString(1 << 20, QLatin1Char('x')));
    auto form = StartWindow();
    ASSERT_TRUE(started);
    form->show();
    bool closed = false;
    QObject::connect(form.get(), &TFormMain::Closed, form.get(), [&closed] { closed = true; });
    env.messages.confirmAnswer = true;
    {
        TFileSizeLimit disk(256 * 1024);
        ASSERT_TRUE(disk.Active());
        // close() still returns true, so a failed backup does not keep the program open.
        EXPECT_TRUE(form->close());
    }
    EXPECT_TRUE(closed);
    ASSERT_EQ(env.messages.Texts(Kind::Err).size(), 1);
    const QString said = env.messages.Texts(Kind::Err).constFirst();
    EXPECT_TRUE(said.startsWith(QStringLiteral("退出前备份数据库失败："))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("文件大小超出限制"))) << said.toStdString();
    // No partial file is left in the backup folder.
    EXPECT_TRUE(BackupFiles().isEmpty());
}

TEST_F(FormMainTest, DayTimerRefreshesRemindersOnceOnANewDay)
{
    // The clock starts at 23:58 on 31 May 2024, two minutes before midnight.
    TClock::SetFixed(QDateTime(QDate(2024, 5, 31), QTime(23, 58)));
    auto form = StartWindow();
    ASSERT_TRUE(started);
    // 300000 ms is a check every 5 minutes.
    EXPECT_EQ(form->DayTimer()->interval(), 300000);
    EXPECT_TRUE(form->DayTimer()->isActive());
    EXPECT_EQ(form->LastDay(), QStringLiteral("2024-05-31"));
    const int before = Count(TFormMain::PagePrompt).initDatas;

    form->TimerSystemTimeTimer(); // 23:58, same day
    EXPECT_EQ(Count(TFormMain::PagePrompt).initDatas, before);

    // 23:58 plus 5 minutes is 00:03 on 1 June. The new day string causes one reminder refresh and
    // becomes the stored day.
    TClock::Advance(5 * 60 * 1000); // 00:03 on 1 June
    form->TimerSystemTimeTimer();
    EXPECT_EQ(Count(TFormMain::PagePrompt).initDatas, before + 1);
    EXPECT_EQ(form->LastDay(), QStringLiteral("2024-06-01"));

    // 00:08 is the same day as the stored 2024-06-01, so nothing is refreshed again, and the timer
    // keeps running.
    TClock::Advance(5 * 60 * 1000);
    form->TimerSystemTimeTimer();
    EXPECT_EQ(Count(TFormMain::PagePrompt).initDatas, before + 1);
    EXPECT_TRUE(form->DayTimer()->isActive());
}

TEST_F(FormMainTest, SwitchingUsersResetsThePagesOnlyForAnotherAccount)
{
    auto form = StartWindow();
    ASSERT_TRUE(started);
    // The single reset is the one from start-up.
    ASSERT_EQ(sendTab->resets.size(), 1);

    form->SetSignInRunner([](TDlgLogin &dlg) {
        return RunSignIn(dlg, TLoopbackGateway::Account(), TLoopbackGateway::Password());
    });
    form->SwitchUser();
    EXPECT_EQ(sendTab->resets.size(), 1) << "the same account keeps the texts and numbers";

    form->SetSignInRunner([](TDlgLogin &dlg) {
        return RunSignIn(dlg, TLoopbackGateway::PlainAccount(), TLoopbackGateway::PlainPassword());
    });
    // A different account resets the sending tab and updates the user label.
    form->SwitchUser();
    ASSERT_EQ(sendTab->resets.size(), 2);
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("stbUser"))->text(), QStringLiteral("当前用户：plain"));
}

TEST_F(FormMainTest, ASignInDialogShownBeforeTheWindowBecomesItsChild)
{
    auto early = std::make_unique<TDlgLogin>(env.dm(), env.sms());
    TDlgLogin *dialog = early.get();
    // processEvents lets the early dialog actually appear before the window is made.
    early->show();
    QCoreApplication::processEvents();
    auto form = StartWindow(TLoopbackGateway::Account(), TLoopbackGateway::Password(), std::move(early));
    ASSERT_TRUE(started);
    EXPECT_EQ(env.dm().UserName, TLoopbackGateway::Account());
    // After Start, the early dialog is reparented to the window but remains a top-level window.
    EXPECT_EQ(dialog->parentWidget(), form.get());
    EXPECT_TRUE(dialog->isWindow()) << "still a dialog of its own, not a widget inside the window";

    // A later change of account shows the same dialog, now over the window.
    TDlgLogin *shown = nullptr;
    // The runner records which dialog it is given, to show that the early dialog is reused.
    form->SetSignInRunner([&shown](TDlgLogin &dlg) {
        shown = &dlg;
        return RunSignIn(dlg, TLoopbackGateway::PlainAccount(), TLoopbackGateway::PlainPassword());
    });
    form->SwitchUser();
    EXPECT_EQ(shown, dialog);
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("stbUser"))->text(), QStringLiteral("当前用户：plain"));
}

TEST_F(FormMainTest, MinimisingWithoutTheTraySettingKeepsTheWindow)
{
    auto form = StartWindow();
    ASSERT_TRUE(started);
    form->show();
    // processEvents lets the minimise take effect before visibility is checked. Without the tray
    // setting, the window stays visible.
    form->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
}

// The window opens at a size that fits the screen, and each account finds it as it left it
// (size, place and the width of the navigation column) after a restart, brought inside a
// smaller screen when needed.
TEST_F(FormMainTest, EachAccountGetsBackTheWindowItLeft)
{
    // 1366x728 is the available screen area passed to RestoreWindowState.
    const QRect laptop(0, 0, 1366, 728);
    const auto leftColumn = [](TFormMain &f) {
        return f.findChild<QSplitter *>(QStringLiteral("splMain"))->sizes().value(0);
    };
    {
        auto form = StartWindow();
        ASSERT_TRUE(started);
        // This account has no saved state yet, so the window opens at the start-up size, centred
        // on the given area.
        form->RestoreWindowState(laptop);
        form->show();
        EXPECT_EQ(form->size(), TFormMain::StartupSize(laptop.size()));
        EXPECT_EQ(form->geometry().center(), laptop.center());
        form->setGeometry(40, 30, 1100, 650);
        // The test waits because the window system may apply a new geometry only later.
        ASSERT_TRUE(WaitFor([&] { return form->geometry() == QRect(40, 30, 1100, 650); }))
            << form->geometry().x() << "," << form->geometry().y() << " " << form->geometry().width() << "x"
            << form->geometry().height();
        form->findChild<QSplitter *>(QStringLiteral("splMain"))->setSizes({150, 950});
        env.messages.confirmAnswer = true;
        // Closing with a confirmed answer is what keeps the size, place and column width for the
        // next start with this account.
        EXPECT_TRUE(form->close());
    }
    {
        auto form = StartWindow();
        ASSERT_TRUE(started);
        form->RestoreWindowState(laptop);
        form->show();
        // The same account gets back the geometry and the 150-pixel column it left.
        EXPECT_EQ(form->geometry(), QRect(40, 30, 1100, 650));
        EXPECT_EQ(leftColumn(*form), 150);
        // The same window on a smaller screen stays whole on it.
        const QRect small(0, 0, 1024, 600);
        // The saved 1100x650 window at (40, 30) does not fit in 1024x600, so it must be moved or
        // shrunk to lie inside.
        form->RestoreWindowState(small);
        EXPECT_TRUE(small.contains(form->geometry())) << form->geometry().width() << "x" << form->geometry().height();
        form->hide();
    }
    {
        // Another account has a window of its own: the start-up size in the middle.
        auto form = StartWindow(TLoopbackGateway::PlainAccount(), TLoopbackGateway::PlainPassword());
        ASSERT_TRUE(started);
        form->RestoreWindowState(laptop);
        // The plain account saved nothing, so its window gets the start-up size, centred.
        EXPECT_EQ(form->size(), TFormMain::StartupSize(laptop.size()));
        EXPECT_EQ(form->geometry().center(), laptop.center());
    }

    // The start-up size on screens of several sizes: roomy but never off the screen, never
    // below what every page needs where the screen has room for it.
    const struct
    {
        QSize available;
        QSize opens;
    } screens[] = {
        {{1920, 1040}, {1280, 800}},
        {{1366, 728}, {1280, 728}},
        {{1024, 700}, {1024, 700}},
        {{800, 600}, {800, 600}},
    };
    // In each of these four cases, every side is the smaller of 1280x800 and the available side;
    // for example, 1366x728 opens at 1280x728.
    for (const auto &c : screens)
        EXPECT_EQ(TFormMain::StartupSize(c.available), c.opens) << c.available.width() << "x" << c.available.height();
}

// Ctrl+F finds a customer from any page; Ctrl+Q quits with the same question as the menu; the
// menus show their keys.
TEST_F(FormMainTest, WindowWideKeys)
{
    auto form = StartWindow();
    ASSERT_TRUE(started);
    form->show();
    form->activateWindow();
    // Waiting for the window to become active makes sure the key clicks reach its window-wide
    // shortcuts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Starting from the record page makes the move to the customer page visible.
    form->Navigate(TFormMain::PageSmsRecords);
    QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageCustomer);
    // Ctrl+F also puts focus in the customer search, recorded once.
    EXPECT_EQ(Count(TFormMain::PageCustomer).focusSearch, 1);

    // Each menu action is found by name and must show the key it answers to.
    for (const auto &[name, keys] : {std::pair{"mnuExit", "Ctrl+Q"}, std::pair{"mnuLogin", "Ctrl+L"}}) {
        auto *action = form->findChild<QAction *>(QString::fromLatin1(name));
        ASSERT_TRUE(action) << name;
        EXPECT_EQ(action->shortcut().toString(), QString::fromLatin1(keys));
    }

    env.messages.confirmAnswer = false;
    // Declined, Ctrl+Q asks the same question as the exit menu and leaves the window open.
    QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(env.messages.Texts(Kind::Conf), QStringList{QStringLiteral("确认要退出系统吗？")});
    EXPECT_TRUE(form->isVisible());
    env.messages.confirmAnswer = true;
    QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
    // Confirmed, the same key closes and hides the window.
    EXPECT_FALSE(form->isVisible());
}

} // namespace
