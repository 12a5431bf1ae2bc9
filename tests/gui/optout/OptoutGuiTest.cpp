// The unsubscribe list in the real main window signed in at the loopback gateway: replies
// fetched on the records page put their senders on it, the list dialog adds, searches, removes
// (also more rows than one fetched chunk) and exports, the settings dialog edits the checks,
// and the customer list marks and filters listed customers.

#include "gui/FakePickers.h"
#include "gui/GuiTestEnv.h"
#include "gui/SignedInWindow.h"

#include "../templates/TemplateTestHelpers.h"

#include "gui/app/DlgSetting.h"
#include "gui/app/FormMain.h"
#include "gui/customers/CustomerListModel.h"
#include "gui/optout/DlgOptoutList.h"
#include "gui/optout/OptoutCommand.h"
#include "gui/records/FrmSmsRecords.h"
#include "gui/records/RecordsPage.h"

#include "core/app/Clock.h"
#include "core/gateway/GatewayTypes.h"
#include "core/optout/OptoutStore.h"
#include "core/records/SqlChunkModel.h"
#include "core/sending/SendChecks.h"
#include "core/sending/SendSession.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = TMessageService::Kind;

// Fixture for the opt-out tests: a fixed clock, a main window with the records page and the
// opt-out list installed, and helpers that find widgets by object name and read the signed-in
// user's list.
class OptoutGuiTest : public ::testing::Test
{
protected:
    // Replies and list entries are stamped with TClock::Now(), so the clock is fixed for every
    // test and reset afterwards so later tests do not inherit it.
    void SetUp() override { TClock::SetFixed(QDateTime(QDate(2026, 12, 13), QTime(10, 0))); }
    void TearDown() override { TClock::Reset(); }

    // The order matters: the importer's answer is set before InstallOptoutList receives &importer,
    // and signing in comes before the window is shown. Tests that search the form with W must call
    // this first.
    void StartWindow()
    {
        form = std::make_unique<TFormMain>(env.dm(), env.sms());
        records = InstallSmsRecords(*form, env.dm(), env.sms()).page;
        // Reads `imported` when the import runs, not when installed, so a test can fill it later;
        // an empty list makes the answer false.
        importer.answer = [this](QStringList &numbers, const QString &) {
            numbers = imported;
            return !imported.isEmpty();
        };
        list = InstallOptoutList(*form, env.dm(), &importer);
        ASSERT_TRUE(StartSignedIn(*form));
        form->resize(1100, 720);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Searches `in`, or the form when `in` is null, so a dialog built without StartWindow must be
    // passed explicitly. A missing widget records a failure but the test continues with a null
    // pointer.
    template <typename T>
    T *W(const char *name, QObject *in = nullptr)
    {
        T *w = (in ? in : form.get())->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Built anew on each call from the current Db and UserId, so changing dm.UserId changes whose
    // list is read.
    TOptoutStore Store() { return TOptoutStore(env.dm().Db(), env.dm().UserId); }

    // Sorted so comparisons do not depend on storage order.
    QStringList Listed()
    {
        QStringList numbers;
        EXPECT_TRUE(Store().Numbers(numbers));
        numbers.sort();
        return numbers;
    }

    /// Opens the list dialog from the menu, without blocking on its exec().
    void OpenList()
    {
        // Shown non-modal instead of exec() so the test keeps running while it is open; each
        // caller hides it at the end.
        list->setModal(false);
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    }

    TGuiTestEnv env;
    TFakeNumberImporter importer;
    std::unique_ptr<TFormMain> form;
    TFrmSmsRecords *records = nullptr;
    TDlgOptoutList *list = nullptr;
    // The numbers the fake importer hands back, read by the answer set in StartWindow.
    QStringList imported;
};

// Of the four replies, "TD", " 退订 " (padded) and the full-width "ｔｄ" count as opt-outs; "退订吧" does
// not, so three senders are listed.
TEST_F(OptoutGuiTest, FetchedRepliesPutUnsubscribersOnTheListAndSayHowMany)
{
    StartWindow();
    // The gateway's reply lines: sender, receiving number, time, text.
    QJsonObject state = env.gateway()->State();
    // The JSON values are copies, so the account, the accounts array and the state are each
    // written back in turn before LoadState.
    QJsonArray accounts = state.value(u"accounts"_s).toArray();
    QJsonObject demo = accounts.at(0).toObject();
    QJsonArray replies;
    int minute = 0;
    for (const auto &[from, text] : {std::pair{u"13800000001"_s, u"TD"_s},
                                     {u"13800000002"_s, u" 退订 "_s},
                                     {u"13800000003"_s, u"ｔｄ"_s},
                                     {u"13800000004"_s, u"退订吧"_s}}) {
        replies.append(QJsonObject{{u"from"_s, from},
                                   {u"to"_s, u"106900001001"_s},
                                   {u"time"_s, u"202612010930%1"_s.arg(minute++, 2, 10, QLatin1Char('0'))},
                                   {u"text"_s, text}});
    }
    demo.insert(u"replies"_s, replies);
    accounts.replace(0, demo);
    state.insert(u"accounts"_s, accounts);
    ASSERT_TRUE(env.gateway()->LoadState(QJsonDocument(state).toJson()));

    form->Navigate(TFormMain::PageSmsRecords);
    W<QTabBar>("suiTabControl1")->setCurrentIndex(3);
    // Start and end are both the day the replies carry.
    W<QDateEdit>("dtStart")->setDate(QDate(2026, 12, 1));
    W<QDateEdit>("dtEnd")->setDate(QDate(2026, 12, 1));
    Click(W<QPushButton>("btnQuery"));
    // The fetch runs in the background; messages are read only once the page is no longer busy.
    ASSERT_TRUE(WaitFor([this] { return !records->IsBusy(); }));
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{u"已将3个回复退订的号码加入退订名单。"_s});
    EXPECT_EQ(Listed(), (QStringList{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s}));

    // The same period again: nobody new, no box.
    env.messages.Clear();
    // The same replies come back, but every sender is already listed, so nothing is added and no
    // box is shown.
    Click(W<QPushButton>("btnQuery"));
    ASSERT_TRUE(WaitFor([this] { return !records->IsBusy(); }));
    EXPECT_TRUE(env.messages.shown.isEmpty()) << env.messages.AllTexts().join(u'|').toStdString();
}

TEST_F(OptoutGuiTest, ListDialogAddsSearchesRemovesAndExports)
{
    StartWindow();
    // The menu entry opens the dialog (modal: closed from inside its exec()).
    QTimer::singleShot(0, this->list, [this] { list->reject(); });
    W<QAction>("mnuOptoutList")->trigger();

    OpenList();
    TFakeInputBox input;
    // First answer: a full-width comma, a space, the non-number "abc" and a duplicate leave 2
    // numbers. The second answer has no mobile number and leads to the warning.
    input.answers << u"13800000001，13800000002 abc 13800000001"_s << u"12345"_s;
    Click(W<QPushButton>("btnAdd", list));
    EXPECT_EQ(env.messages.Texts(Kind::Info).value(0), u"已将2个号码加入退订名单。"_s);
    auto *grid = W<QTableView>("grdOptout", list);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(W<QLabel>("lblCount", list)->text(), u"共2个号码"_s);
    Click(W<QPushButton>("btnAdd", list));
    EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{u"未识别到手机号码！"_s});

    // Search, then remove the one row found by clicking it.
    QTest::keyClicks(W<QLineEdit>("edtSearch", list), u"0002"_s);
    // "0002" matches only 13800000002, so one row remains to click and remove.
    QTest::keyClick(W<QLineEdit>("edtSearch", list), Qt::Key_Return);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    Click(W<QPushButton>("btnRemove", list));
    EXPECT_EQ(Listed(), QStringList{u"13800000001"_s});
    // Cleared so the grid shows every row again before Ctrl+A.
    W<QLineEdit>("edtSearch", list)->clear();

    // The number import adds; more rows than one chunk, all selected with Ctrl+A, all removed.
    for (int i = 0; i < TSqlChunkModel::ChunkRows + 44; ++i)
        imported << u"139%1"_s.arg(i, 8, 10, QLatin1Char('0'));
    env.messages.Clear();
    Click(W<QPushButton>("btnImport", list));
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{u"文件中有300个号码，已将300个新号码加入退订名单。"_s});
    EXPECT_EQ(Store().Count(), 301);

    // Export: the workbook chosen in the save dialog.
    const QString file = env.DataDir() + u"/退订名单.xlsx"_s;
    // The path the fake save dialog returns.
    env.files.answers << file;
    env.messages.Clear();
    Click(W<QPushButton>("btnExport", list));
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{u"已导出301个号码。"_s});
    EXPECT_TRUE(QFileInfo::exists(file));

    grid->setFocus();
    // Ctrl+A selects all 301 rows even though the model holds them in chunks; the confirmation
    // counts all of them, and the store ends empty.
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    env.messages.Clear();
    Click(W<QPushButton>("btnRemove", list));
    EXPECT_EQ(env.messages.Texts(Kind::Conf), QStringList{u"确认要将选中的301个号码移出退订名单吗？"_s});
    EXPECT_EQ(Store().Count(), 0);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    list->hide();
}

// No StartWindow here, so every W call passes &dlg.
TEST_F(OptoutGuiTest, SettingsShowTheChecksWithTheirDefaultsAndSaveThem)
{
    TDlgSetting dlg(env.dm());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // All five checks are on by default.
    for (const char *name : {"chkCheckSignature", "chkCheckOptoutHint", "chkCheckQuietHours", "chkCheckRepeat",
                             "chkCheckLength"})
        EXPECT_TRUE(W<QCheckBox>(name, &dlg)->isChecked()) << name;
    EXPECT_EQ(W<QLineEdit>("edtMarketingProducts", &dlg)->text(), u"营销"_s);
    EXPECT_EQ(W<QLineEdit>("edtOptoutHint", &dlg)->text(), u"回T退订"_s);
    EXPECT_EQ(W<QLineEdit>("edtOptoutWords", &dlg)->text(), u"T,TD,N,R,退订,退,取消,0000"_s);
    EXPECT_EQ(W<QTimeEdit>("edtSendHoursFrom", &dlg)->time(), QTime(8, 0));
    EXPECT_EQ(W<QTimeEdit>("edtSendHoursTo", &dlg)->time(), QTime(21, 0));

    W<QTabWidget>("pcSetting", &dlg)->setCurrentIndex(1);
    // Turning off only the repeat check: it is stored as "0", the untouched checks stay "1", and
    // the time is stored as "20:30".
    Click(W<QCheckBox>("chkCheckRepeat", &dlg));
    W<QTimeEdit>("edtSendHoursTo", &dlg)->setTime(QTime(20, 30));
    Click(W<QPushButton>("btnOk", &dlg));
    EXPECT_EQ(env.dm().GetSystemParamStr(u"CheckRepeat"_s, {}), u"0"_s);
    EXPECT_EQ(env.dm().GetSystemParamStr(u"CheckSignature"_s, {}), u"1"_s);
    EXPECT_EQ(env.dm().GetSystemParamStr(u"SendHoursTo"_s, {}), u"20:30"_s);
    EXPECT_EQ(env.dm().GetSystemParamStr(u"OptoutWords"_s, {}), u"T,TD,N,R,退订,退,取消,0000"_s);
}

TEST_F(OptoutGuiTest, CustomerListMarksAndFiltersListedCustomers)
{
    TDataModule1 &dm = env.dm();
    // 乙 and 丙 share 13800000002, but 丙 belongs to user 2.
    ASSERT_TRUE(dm.Db().exec(u"insert into CustomerInfo (TypeId,Name,MobileNumber,UserId) values"
                             "(1,'甲','13800000001',1),(1,'乙','13800000002',1),(1,'丙','13800000002',2)"_s));
    dm.UserId = 1;
    // Add returns how many numbers were newly listed.
    ASSERT_EQ(Store().Add({u"13800000002"_s}, OptoutSource::Manual(), TClock::Now()), 1);
    TCustomerListModel model(dm);
    // Group 1 of user 1 has 甲 and 乙; only 乙's listed number turns its name gray with an "已退订"
    // tooltip.
    ASSERT_TRUE(model.Open(TCustomerQuery::Group(1, 1)));
    ASSERT_EQ(model.rowCount(), 2);
    const int nameColumn = model.ColumnOf(u"Name"_s);
    EXPECT_FALSE(model.index(0, nameColumn).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(model.index(1, nameColumn).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::gray));
    EXPECT_TRUE(model.index(1, nameColumn).data(Qt::ToolTipRole).toString().startsWith(u"已退订"_s));

    // The opted-out filter keeps user 1's 乙 and leaves out user 2's 丙 despite the shared number.
    ASSERT_TRUE(model.Open(TCustomerQuery::OptedOut(1)));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.Value(0, u"Name"_s), u"乙"_s);
}

// Writes pictures only when TELVORO_SCREENSHOT_DIR is set and checks little.
TEST_F(OptoutGuiTest, Screenshot)
{
    const QString dir = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set TELVORO_SCREENSHOT_DIR to write screenshots";
    StartWindow();
    ASSERT_EQ(Store().Add({u"13800000001"_s, u"13800000002"_s}, OptoutSource::Manual(), TClock::Now()), 2);
    // Sixty seconds later, so the reply entry carries a later time than the two manual ones.
    TClock::Advance(60000);
    TQueryReplyRow reply{u"13900000003"_s, u"106900001001"_s, u"2026-12-12 20:15:00"_s, u"ＴＤ"_s};
    // The full-width "ＴＤ" matches the word "TD", so one number is added.
    ASSERT_EQ(Store().AddReplies({reply}, {u"TD"_s}, TClock::Now()), 1);
    OpenList();
    QTest::qWait(200);
    list->grab().save(dir + u"/optout-list.png"_s);
    list->hide();

    TDlgSetting dlg(env.dm());
    dlg.show();
    W<QTabWidget>("pcSetting", &dlg)->setCurrentIndex(1);
    QTest::qWait(200);
    dlg.grab().save(dir + u"/settings-send-checks.png"_s);
    dlg.hide();

    // The confirmation as the message service shows it for a send that left listed numbers
    // out and fails every check.
    SendChecks::TInput in;
    in.Text = u"周末八折"_s;
    in.ProductName = u"营销短信"_s;
    in.Now = TClock::Now();
    in.TimerTime = QDateTime(QDate(2030, 1, 1), QTime(23, 30));
    in.Units = 4;
    in.RepeatNumbers = 2;
    TSendPreview preview;
    preview.OptoutCount = 3;
    preview.Findings = SendChecks::Run(SendChecks::TSettings(), in);
    // The box is built here with the service's title and confirmation text, because the message
    // service in tests records messages instead of showing them.
    QMessageBox box(QMessageBox::Question, TMessageService::Title(Kind::Conf), preview.ConfirmText(),
                    QMessageBox::NoButton, form.get());
    box.addButton(u"确定"_s, QMessageBox::AcceptRole);
    box.addButton(u"取消"_s, QMessageBox::RejectRole);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QTest::qWait(200);
    box.grab().save(dir + u"/send-checks-confirmation.png"_s);
}

} // namespace
