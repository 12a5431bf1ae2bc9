// The normal sending tab inside the real main window, signed in at the loopback gateway:
// counters, typed and pasted numbers, the number list's commands, the group panel, timed and
// survey sends, every check of "发送" in order, whole sends with their summary, and the
// window's ResendSms / SendSms.

#include "gui/FakePickers.h"
#include "gui/GuiTestEnv.h"
#include "gui/SignedInWindow.h"

#include "gui/app/FormMain.h"
#include "gui/widgets/CustomerTypeTree.h"
#include "gui/sending/FrmSendSmsNormal.h"
#include "gui/sending/SendPage.h"

#include "core/app/Clock.h"
#include "core/customers/CustomerType.h"
#include "core/optout/OptoutStore.h"
#include "core/sending/SendRecordStore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using Kind = TMessageService::Kind;

// Drives the normal sending tab inside the signed-in main window and checks what a user sees and
// what leaves the program. Each test first calls StartWindow, which builds the form, since W and
// the other widget helpers dereference form. A test then feeds text and numbers through Compose or
// the named child widgets and presses the send button through Send. It finally checks labels, the
// boxes recorded in env.messages, the requests the loopback gateway received, and rows read back
// with Scalar or Text. Tests that freeze time call TClock::SetFixed after StartWindow, and
// TearDown undoes it.
const QString kA = QStringLiteral("13800138000");
const QString kB = QStringLiteral("13900139000");
const QString kC = QStringLiteral("13700137000");

// Builds the long texts the counter and balance cases need: Repeat(u'短', 71) gives 71 copies of
// one character, one more than the 70 that still cost a single unit.
QString Repeat(QChar c, int n)
{
    return QString(n, c);
}

class SendSmsNormalTest : public ::testing::Test
{
protected:
    // The clipboard is shared by the whole process and TClock may have been frozen, so both are
    // reset here; otherwise a pasted text or a fixed time would carry into the next test.
    void TearDown() override
    {
        QGuiApplication::clipboard()->clear();
        TClock::Reset();
    }

    /// Signs in through the real dialog and shows the normal tab.
    void StartWindow()
    {
        // The form exists before InstallSendSmsNormal, which takes it by reference. The fake
        // picker and importer go in by pointer, so a test can set their answer lambdas later.
        form = std::make_unique<TFormMain>(env.dm(), env.sms());
        tab = InstallSendSmsNormal(*form, env.dm(), env.sms(), &templates, &importer);
        ASSERT_TRUE(StartSignedIn(*form));
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->Navigate(TFormMain::PageSendSms);
        // Requests made while signing in and opening the page are dropped here, so Submissions and
        // SubmissionCount only see what the test itself caused.
        env.gateway()->ClearRequests();
    }

    /// The demo account with one product of `balance` units.
    void SetBalance(qint64 balance)
    {
        // Replaces the gateway's accounts with the demo account and one product holding `balance`
        // units; %1 is filled by arg. Calling it before StartWindow makes sign-in see that
        // balance, and calling it later changes what the next balance query returns.
        const QByteArray state = QStringLiteral(R"({"accounts":[{"account":"demo","password":"demo123","agent":false,
            "products":[{"id":"1001","name":"行业短信","balance":%1}]}]})")
                                     .arg(balance)
                                     .toUtf8();
        ASSERT_TRUE(env.gateway()->LoadState(state));
    }

    // Looks a child up by object name anywhere under the form. A missing child records a non-fatal
    // failure that names it, and the null pointer is returned as found.
    template <class T> T *W(const char *name) const
    {
        T *w = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QPlainTextEdit *List() const { return W<QPlainTextEdit>("edtNumbersNormal"); }
    QPlainTextEdit *Note() const { return W<QPlainTextEdit>("edtSmsNoteNormal"); }
    QString Label(const char *name) const { return W<QLabel>(name)->text(); }

    // The text is set before the numbers; each change updates the word and cost labels.
    void Compose(const QString &text, const QStringList &numbers)
    {
        Note()->setPlainText(text);
        tab->SetNumbers(numbers);
    }

    /// Presses "发送" and waits until the tab is idle again.
    void Send()
    {
        // Old boxes are cleared first, so a test sees only the boxes from this press. The wait
        // ends when IsSending turns false, and fails after 60 seconds.
        env.messages.Clear();
        Click(W<QPushButton>("btnSendSmsNormal"));
        ASSERT_TRUE(WaitFor([this] { return !tab->IsSending(); }, 60000));
    }

    /// The submissions the gateway received.
    QList<TSimRequest> Submissions()
    {
        // Keeps only requests that carry a non-empty mobile parameter, which are the message
        // submissions; requests without one are left out.
        QList<TSimRequest> list;
        for (const TSimRequest &r : env.gateway()->Requests()) {
            if (!r.Param(QStringLiteral("mobile")).isEmpty())
                list.append(r);
        }
        return list;
    }

    // Returns -1 when the query yields no row, so a missing row is told apart from a count of 0.
    qint64 Scalar(const QString &sql)
    {
        Statement q(env.dm().Db(), sql);
        return q.step() ? q.columnInt(0) : -1;
    }
    QString Text(const QString &sql)
    {
        Statement q(env.dm().Db(), sql);
        return q.step() ? q.columnText(0) : QStringLiteral("<none>");
    }
    // Writes a customer row straight into the table under the signed-in user, bypassing the
    // customer page.
    void AddCustomer(qint64 typeId, const QString &number)
    {
        Statement q(env.dm().Db(),
                    QStringLiteral("insert into CustomerInfo (TypeId,UserId,MobileNumber) values(?,?,?)"));
        q.bind(1, typeId);
        q.bind(2, env.dm().UserId);
        q.bind(3, number);
        ASSERT_TRUE(q.exec());
    }

    // env owns the gateway, the database, the recorded message boxes and the file dialog answers;
    // the tests read and set all four.
    TGuiTestEnv env;
    // Both fakes answer through lambdas the tests assign, so a test decides whether the dialog
    // returns OK and what it hands back.
    TFakeTemplatePicker templates;
    TFakeNumberImporter importer;
    std::unique_ptr<TFormMain> form;
    TFrmSendSmsNormal *tab = nullptr;
};

// One unit covers up to 70 characters; the figures beyond that fit 67 characters per unit. So 71
// characters give ceil(71/67) = 2 units, times 3 numbers = 6, and 10,000 characters give
// ceil(10000/67) = 150 units, times 2 numbers = 300.
TEST_F(SendSmsNormalTest, CountersFollowTheTextAndTheNumbers)
{
    StartWindow();
    EXPECT_EQ(Label("lblWordsNormal"), QStringLiteral("当前短信共0字，按0条计费"));
    EXPECT_EQ(Label("lblProductRemainNormal"), QStringLiteral("短信余量5000条"));
    // The remaining-units label follows the selected product, so switching to index 1 shows that
    // product's own balance.
    W<QComboBox>("cmbSmsProductNormal")->setCurrentIndex(1);
    EXPECT_EQ(Label("lblProductRemainNormal"), QStringLiteral("短信余量1200条"));

    struct Case
    {
        const char *name;
        QString text;
        int numbers;
        QString words, cost;
    } const cases[] = {
        {"71 characters cost 2 units each", Repeat(u'短', 71), 3, QStringLiteral("当前短信共71字，按2条计费"),
         QStringLiteral("共3个号码，使用短信量6条")},
        {"70 characters cost 1", Repeat(u'a', 70), 2, QStringLiteral("当前短信共70字，按1条计费"),
         QStringLiteral("共2个号码，使用短信量2条")},
        {"blanks and line breaks around the text do not count", QStringLiteral(" \r\n hello\t\n"), 1,
         QStringLiteral("当前短信共5字，按1条计费"), QStringLiteral("共1个号码，使用短信量1条")},
        {"full-width spaces are part of the text", QStringLiteral("\u3000\u3000你好"), 1,
         QStringLiteral("当前短信共4字，按1条计费"), QStringLiteral("共1个号码，使用短信量1条")},
        {"a 10,000-character template", Repeat(u'模', 10000), 2, QStringLiteral("当前短信共10000字，按150条计费"),
         QStringLiteral("共2个号码，使用短信量300条")},
        {"numbers without text", QString(), 2, QStringLiteral("当前短信共0字，按0条计费"),
         QStringLiteral("共2个号码，使用短信量0条")},
    };
    const QStringList numbers{kA, kB, kC};
    // numbers.mid(0, n) takes the first n of kA, kB, kC; each case replaces both the text and the
    // list, so cases do not build on each other.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Compose(c.text, numbers.mid(0, c.numbers));
        EXPECT_EQ(Label("lblWordsNormal"), c.words);
        EXPECT_EQ(Label("lblCostCountNormal"), c.cost);
    }
    // With both cleared, the labels fall back to 0 numbers and 0 units.
    W<QPushButton>("btnClearNumbersNormal")->click();
    W<QPushButton>("btnClearSmsNoteNormal")->click();
    EXPECT_EQ(Label("lblCostCountNormal"), QStringLiteral("共0个号码，使用短信量0条"));
    EXPECT_EQ(Label("lblWordsNormal"), QStringLiteral("当前短信共0字，按0条计费"));
}

// Each step types into an edit that was emptied first. A refused number stays in the edit, and
// without the clear it would prefix the next step's keys.
TEST_F(SendSmsNormalTest, TypedNumbersEnterOnceAndOnlyWhenValid)
{
    StartWindow();
    QLineEdit *edit = W<QLineEdit>("edtMobileNumberNormal");
    edit->setFocus();
    struct Step
    {
        const char *name;
        QString keys;
        QStringList list;
        QString editAfter;
        bool warned;
    } const steps[] = {
        {"a number is added and the edit emptied", kA, {kA}, QString(), false},
        {"the same number is not added twice", kA, {kA}, QString(), false},
        {"twelve digits are refused and stay selected",
         QStringLiteral("138001380001"),
         {kA},
         QStringLiteral("138001380001"),
         true},
        {"a second number goes below the first", kB, {kA, kB}, QString(), false},
    };
    // Only the twelve-digit step shows a box, "无效手机号码！"; for it the text stays selected and
    // focused so the user can type over it. A duplicate is dropped without any box.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        env.messages.Clear();
        edit->clear();
        QTest::keyClicks(edit, s.keys);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(tab->Numbers(), s.list);
        EXPECT_EQ(edit->text(), s.editAfter);
        EXPECT_EQ(env.messages.Texts(Kind::Warn),
                  s.warned ? QStringList{QStringLiteral("无效手机号码！")} : QStringList{});
        if (s.warned) {
            EXPECT_EQ(edit->selectedText(), s.editAfter);
            EXPECT_TRUE(edit->hasFocus());
        }
    }
    // Typed letters, signs and blanks do not get in.
    edit->clear();
    // Only digits are kept as keys arrive: "1a3-9+0 0" leaves "13900".
    QTest::keyClicks(edit, QStringLiteral("1a3-9+0 0"));
    EXPECT_EQ(edit->text(), QStringLiteral("13900"));
    // Enter in an empty edit does nothing.
    edit->clear();
    env.messages.Clear();
    // The keypad Enter key is tried here, while the steps above use Return. With an empty edit
    // neither the list nor the boxes change.
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(tab->Numbers(), (QStringList{kA, kB}));
    EXPECT_TRUE(env.messages.shown.isEmpty());
    // The edit shows a whole mobile number.
    EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(kA) + 8);

    // Digits typed into the list (which only shows the numbers) go to the edit, where a number
    // is typed; the list stays as it was.
    auto *list = W<QPlainTextEdit>("edtNumbersNormal");
    // Clicking into the list and typing digits moves focus and the digits to the number edit; the
    // list itself is never edited by keys.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClicks(list, QStringLiteral("137"));
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->text(), QStringLiteral("137"));
    EXPECT_EQ(tab->Numbers(), (QStringList{kA, kB}));
}

// The paste holds an 11-digit number, the same number again, the line " 号" plus kB (12 characters
// with a number inside) and "12345". The result is C, A, B: the existing line first, the duplicate
// dropped, the number taken out of the longer line, and the 5-digit line refused.
TEST_F(SendSmsNormalTest, PastedLinesAddEachNumberOnce)
{
    StartWindow();
    tab->SetNumbers({kC});
    // An 11-digit number, the same again, a 12-character line holding a number, a 5-digit line.
    QGuiApplication::clipboard()->setText(kA + QStringLiteral("\r\n") + kA + QStringLiteral("\r\n 号") + kB +
                                          QStringLiteral("\r\n12345\r\n"));
    QTest::keyClick(List(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(tab->Numbers(), (QStringList{kC, kA, kB}));
    // No text has been written yet, so the cost stays 0 units for 3 numbers.
    EXPECT_EQ(Label("lblCostCountNormal"), QStringLiteral("共3个号码，使用短信量0条"));

    // Pasting the same again changes nothing; an empty clipboard neither.
    QTest::keyClick(List(), Qt::Key_V, Qt::ControlModifier);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(List(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(tab->Numbers(), (QStringList{kC, kA, kB}));

    // The menu offers paste only with text on the clipboard, copy only with a selection.
    auto *menu = W<QMenu>("popupMenuNumbersNormal");
    // The context menu is opened by emitting the signal; each time it opens, it sets its actions'
    // enabled state. The clipboard was cleared at the line above and nothing is selected, so both
    // actions are off.
    emit List()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_FALSE(W<QAction>("mnuPasteNumbers")->isEnabled());
    EXPECT_FALSE(W<QAction>("mnuCopyNumbers")->isEnabled());
    menu->hide();
    // Ctrl+A selects the whole list, which turns copy on; the new clipboard text turns paste on.
    QTest::keyClick(List(), Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(kA);
    emit List()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(W<QAction>("mnuPasteNumbers")->isEnabled());
    EXPECT_TRUE(W<QAction>("mnuCopyNumbers")->isEnabled());
    menu->hide();
    W<QAction>("mnuCopyNumbers")->trigger();
    // Copy joins the numbers with "\n", while Export writes "\r\n" line ends.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), (QStringList{kC, kA, kB}).join(u'\n'));
}

// Each line is "1" followed by i padded to 10 digits, 11 digits in all, plus "\r\n", so 13
// characters a line and 13,000,000 reserved. The last line, i = 999999, reads "10000999999".
TEST_F(SendSmsNormalTest, AMillionPastedLinesAreReadOnAWorkerAndCanBeCancelled)
{
    StartWindow();
    QString text;
    text.reserve(13 * 1000000);
    for (int i = 0; i < 1000000; ++i)
        text += QStringLiteral("1%1\r\n").arg(i, 10, 10, QLatin1Char('0'));
    QGuiApplication::clipboard()->setText(text);

    // Cancelled: the list stays as it was.
    tab->SetNumbers({kA});
    // Loading starts at once and shows a progress dialog. Its only push button is taken as cancel,
    // and after cancelling the list is back to kA alone.
    W<QAction>("mnuPasteNumbers")->trigger();
    ASSERT_TRUE(tab->IsLoading());
    auto *dialog = form->findChild<QProgressDialog *>(QStringLiteral("dlgLoadNumbers"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    Click(dialog->findChild<QPushButton *>());
    ASSERT_TRUE(WaitFor([this] { return !tab->IsLoading(); }, 60000));
    EXPECT_EQ(tab->Numbers(), QStringList{kA});

    // The event loop keeps running while the worker reads: the window repaints meanwhile.
    QElapsedTimer clock;
    clock.start();
    // The second paste runs to the end while a 10 ms timer on the UI thread counts its turns and
    // the longest pause between them.
    QTest::keyClick(List(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(tab->IsLoading());
    // A timer on the UI thread notes the longest time between two of its turns: a parse on
    // the UI thread (seconds for a million lines) shows as one long gap. The bound is loose so
    // a busy machine does not fail it; the figure is printed.
    int turns = 0;
    qint64 lastTurn = clock.elapsed();
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++turns;
        longestGap = qMax(longestGap, clock.elapsed() - lastTurn);
        lastTurn = clock.elapsed();
    });
    ticker.start(10);
    ASSERT_TRUE(WaitFor([this] { return !tab->IsLoading(); }, 120000));
    // The pause after the last tick is measured too, so a stall at the very end also counts.
    longestGap = qMax(longestGap, clock.elapsed() - lastTurn);
    std::printf("[ figures ] 1,000,000 pasted lines in %lld ms, %d event-loop turns meanwhile, longest gap %lld ms\n",
                static_cast<long long>(clock.elapsed()), turns, static_cast<long long>(longestGap));
    EXPECT_GT(turns, 10);
    EXPECT_LT(longestGap, 1000) << "the window froze while the numbers were read";
    // 1,000,000 pasted numbers plus kA, which was already in the list, give 1,000,001.
    EXPECT_EQ(tab->NumberCount(), 1000001);
    EXPECT_EQ(Label("lblCostCountNormal"), QStringLiteral("共1000001个号码，使用短信量0条"));
    const QStringList numbers = tab->Numbers();
    EXPECT_EQ(numbers.first(), kA);
    EXPECT_EQ(numbers.last(), QStringLiteral("10000999999"));
}

// The clock is frozen because the suggested export file name carries today's date.
TEST_F(SendSmsNormalTest, NumberListCommands)
{
    StartWindow();
    TClock::SetFixed(QDateTime(QDate(2026, 5, 31), QTime(8, 58, 30)));
    tab->SetNumbers({kA, kB, kC});

    // Delete the number at the caret: middle, last, first, then on an empty list.
    struct Step
    {
        int line;
        QStringList left;
    } const steps[] = {{1, {kA, kC}}, {1, {kA}}, {0, {}}, {0, {}}};
    for (const Step &s : steps) {
        QTextCursor cursor(List()->document()->findBlockByNumber(s.line));
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
        List()->setTextCursor(cursor);
        W<QAction>("mnuDeleteCurrentNumber")->trigger();
        EXPECT_EQ(tab->Numbers(), s.left) << "line " << s.line;
        EXPECT_EQ(tab->NumberCount(), s.left.size());
    }

    // Export: nothing to do for an empty list; otherwise one number per line.
    W<QPushButton>("btnExportNumberNormal")->click();
    // With no numbers, export asks for no file at all.
    EXPECT_TRUE(env.files.requests.isEmpty());
    const QString file = env.DataDir() + QStringLiteral("/out.txt");
    // The save dialog's answer is queued before the click, so the next request returns this path.
    env.files.answers = {file};
    tab->SetNumbers({kA, kB});
    W<QPushButton>("btnExportNumberNormal")->click();
    ASSERT_EQ(env.files.requests.size(), 1);
    EXPECT_EQ(env.files.requests[0].caption, QStringLiteral("保存手机号码到文件..."));
    EXPECT_EQ(env.files.requests[0].fileName, QStringLiteral("2026-05-31待发手机号码.txt"));
    EXPECT_EQ(env.files.requests[0].filter, QStringLiteral("文本文件(*.txt)"));
    EXPECT_EQ(env.files.requests[0].defaultSuffix, QStringLiteral("txt"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // One number per line with "\r\n" endings, compared as Latin-1 bytes.
    EXPECT_EQ(out.readAll(), (kA + QStringLiteral("\r\n") + kB + QStringLiteral("\r\n")).toLatin1());

    // The import dialog gets the current numbers; its list replaces them only on OK.
    QStringList handed;
    bool ok = false;
    // The importer gets the current list and overwrites it with [C,A] even when it answers false;
    // the tab takes the list only when the answer is true.
    importer.answer = [&](QStringList &numbers, const QString &) {
        handed = numbers;
        numbers = QStringList{kC, kA};
        return ok;
    };
    W<QPushButton>("btnLoadFromFileNormal")->click();
    EXPECT_EQ(handed, (QStringList{kA, kB}));
    EXPECT_EQ(tab->Numbers(), (QStringList{kA, kB}));
    ok = true;
    W<QPushButton>("btnLoadFromFileNormal")->click();
    EXPECT_EQ(tab->Numbers(), (QStringList{kC, kA}));

    // The template library replaces the text only on OK.
    templates.answer = [&](QString &text) {
        text = QStringLiteral("【店】新品到货");
        return ok;
    };
    Note()->setPlainText(QStringLiteral("old"));
    ok = false;
    W<QPushButton>("btnInsertShortSmsNoteNormal")->click();
    EXPECT_EQ(Note()->toPlainText(), QStringLiteral("old"));
    ok = true;
    W<QPushButton>("btnInsertShortSmsNoteNormal")->click();
    EXPECT_EQ(Note()->toPlainText(), QStringLiteral("【店】新品到货"));
}

// Tree order puts the account's first group "客户" at index 0, then "门店" and "其他". Customers: kA
// under 门店, kB and kA under its child 会员, kC under 其他.
TEST_F(SendSmsNormalTest, GroupPanelAddsTheCustomersOfGroups)
{
    StartWindow();
    TDataModule1 &dm = env.dm();
    // The new account's first group "客户" exists already.
    const qint64 shop = TCustomerType::AddType(dm, 0, QStringLiteral("门店"));
    const qint64 vip = TCustomerType::AddType(dm, shop, QStringLiteral("会员"));
    const qint64 other = TCustomerType::AddType(dm, 0, QStringLiteral("其他"));
    ASSERT_GT(other, 0);
    AddCustomer(shop, kA);
    AddCustomer(vip, kB);
    AddCustomer(vip, kA);
    AddCustomer(other, kC);

    Click(W<QPushButton>("btnAddCustomerNormal"));
    QTreeWidget *tree = form->CustomerTree();
    ASSERT_TRUE(W<QWidget>("pnlCustomers")->isVisible());
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    QTreeWidgetItem *shopItem = tree->topLevelItem(1);
    ASSERT_EQ(shopItem->text(0), QStringLiteral("门店"));
    ASSERT_EQ(shopItem->childCount(), 1);
    EXPECT_TRUE(shopItem->isExpanded());
    EXPECT_EQ(TCustomerTypeTree::NodeId(shopItem->child(0)), vip);

    struct Case
    {
        const char *name;
        std::function<void()> act;
        QStringList expected;
    } const cases[] = {
        {"double click on a group",
         [&] {
             tree->setCurrentItem(shopItem->child(0));
             emit tree->itemDoubleClicked(shopItem->child(0), 0);
         },
         {kC, kB, kA}},
        {"the current group without its sub-groups",
         [&] {
             tree->setCurrentItem(shopItem);
             form->TreeAddCurrentAction()->trigger();
         },
         {kC, kA}},
        {"the current group and its sub-groups",
         [&] {
             tree->setCurrentItem(shopItem);
             form->TreeAddCurrentAndChildrenAction()->trigger();
         },
         {kC, kA, kB}},
        {"every group", [&] { form->TreeAddAllAction()->trigger(); }, {kC, kA, kB}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tab->SetNumbers({kC}); // existing lines come first and are not repeated
        c.act();
        EXPECT_EQ(tab->Numbers(), c.expected);
    }

    // The menu's entries for the current group need a selected group.
    tree->setCurrentItem(nullptr);
    auto *menu = W<QMenu>("pmCustomerType");
    emit menu->aboutToShow();
    EXPECT_FALSE(form->TreeAddCurrentAction()->isEnabled());
    EXPECT_TRUE(form->TreeAddAllAction()->isEnabled());

    // A changed group list reloads the tree; the close link hides the panel.
    TCustomerType::AddType(dm, vip, QStringLiteral("金卡"));
    form->CustomerChanged();
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->child(0)->text(0), QStringLiteral("金卡"));
    Click(W<QLabel>("lblCloseCustomers"));
    EXPECT_FALSE(W<QWidget>("pnlCustomers")->isVisible());
}

// Each case breaks exactly one check, and later fields are left unset, so order shows: with no
// numbers, a blank text and no product, only the number warning appears. Each check shows one box
// and puts focus on the widget at fault.
TEST_F(SendSmsNormalTest, ChecksRunInOrderAndStopBeforeTheGateway)
{
    StartWindow();
    TClock::SetFixed(QDateTime(QDate(2026, 5, 31), QTime(8, 58, 30)));
    struct Case
    {
        const char *name;
        QStringList numbers;
        QString text;
        bool product;
        QDateTime timer; // invalid: not timed
        bool survey;
        Kind kind;
        QString message;
        const char *focus;
    } const cases[] = {
        {"no numbers",
         {},
         QString(),
         false,
         {},
         true,
         Kind::Warn,
         QStringLiteral("请设置接收短信的手机号码！"),
         "edtNumbersNormal"},
        {"blank text",
         {kA},
         QStringLiteral(" \r\n "),
         false,
         {},
         true,
         Kind::Warn,
         QStringLiteral("请输入短信内容！"),
         "edtSmsNoteNormal"},
        {"no product",
         {kA},
         QStringLiteral("hi"),
         false,
         {},
         true,
         Kind::Warn,
         QStringLiteral("请选择产品！"),
         "cmbSmsProductNormal"},
        {"timer a second ago",
         {kA},
         QStringLiteral("hi"),
         true,
         QDateTime(QDate(2026, 5, 31), QTime(8, 58, 29)),
         true,
         Kind::Warn,
         QStringLiteral("设置的定时发送时间无效！"),
         "dtTimerSendNormal"},
        {"survey without keywords",
         {kA},
         QStringLiteral("hi"),
         true,
         QDateTime(QDate(2026, 5, 31), QTime(8, 58, 30)),
         true,
         Kind::Info,
         QStringLiteral("请设置调查短信回复关键字！"),
         "edtInvestReplysNormal"},
    };
    auto *product = W<QComboBox>("cmbSmsProductNormal");
    auto *timer = W<QCheckBox>("chkTimerSendNormal");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Compose(c.text, c.numbers);
        // Index -1 leaves the product box with no selection.
        product->setCurrentIndex(c.product ? 0 : -1);
        timer->setChecked(c.timer.isValid());
        // A timer equal to now passes, so the survey case reaches the keyword check, which uses an
        // Info box rather than a warning.
        if (c.timer.isValid()) {
            W<QDateEdit>("dtTimerSendNormal")->setDate(c.timer.date());
            W<QTimeEdit>("tmTimerSendNormal")->setTime(c.timer.time());
        }
        W<QCheckBox>("chkSmsInvestNormal")->setChecked(c.survey);
        Send();
        ASSERT_EQ(env.messages.shown.size(), 1);
        EXPECT_EQ(env.messages.shown[0].kind, c.kind);
        EXPECT_EQ(env.messages.shown[0].text, c.message);
        EXPECT_EQ(QApplication::focusWidget(), W<QWidget>(c.focus));
    }
    EXPECT_TRUE(Submissions().isEmpty());

    // A failed balance query stops the send too.
    W<QCheckBox>("chkSmsInvestNormal")->setChecked(false);
    // HTTP 500 on every request makes the balance query fail. Failing there stores nothing, hides
    // the progress panel and re-enables the send button. The inputs from the last case are still
    // there, so this send passes every earlier check.
    TSimFault fault;
    fault.kind = TSimFault::Kind::HttpStatus;
    fault.value = 500;
    env.gateway()->FailAll(fault);
    Send();
    // Faults are cleared right after the send, so later requests are answered normally again.
    env.gateway()->ClearFaults();
    ASSERT_EQ(env.messages.shown.size(), 1);
    EXPECT_TRUE(env.messages.shown[0].text.startsWith(QStringLiteral("无法获取短信余量>>")))
        << env.messages.shown[0].text.toStdString();
    EXPECT_EQ(env.gateway()->SubmissionCount(), 0);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecords")), 0);
    EXPECT_FALSE(form->SendProgressPanel()->isVisible());
    EXPECT_TRUE(W<QPushButton>("btnSendSmsNormal")->isEnabled());
}

// The pickers start in the past, at 23:00 the day before. Ticking the box moves them to now plus
// ten minutes: 08:58:30 becomes 09:08:30 on 2026-05-31.
TEST_F(SendSmsNormalTest, TimedSendMovesPastPickersAndSendsTheChosenTime)
{
    StartWindow();
    TClock::SetFixed(QDateTime(QDate(2026, 5, 31), QTime(8, 58, 30)));
    auto *date = W<QDateEdit>("dtTimerSendNormal");
    auto *time = W<QTimeEdit>("tmTimerSendNormal");
    auto *timer = W<QCheckBox>("chkTimerSendNormal");
    date->setDate(QDate(2026, 5, 30));
    time->setTime(QTime(23, 0, 0));
    Click(timer);
    ASSERT_TRUE(timer->isChecked());
    EXPECT_EQ(date->date(), QDate(2026, 5, 31));
    EXPECT_EQ(time->time().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("09:08:30"));

    Compose(QStringLiteral("定时"), {kA});
    // 08:58:00 is half a minute before the frozen now, so it is refused.
    time->setTime(QTime(8, 58, 0));
    Send();
    EXPECT_EQ(env.messages.AllTexts(), QStringList{QStringLiteral("设置的定时发送时间无效！")});

    // A time equal to now is accepted; the gateway gets it as yyyyMMddHHmmss.
    time->setTime(QTime(8, 58, 30));
    Send();
    EXPECT_EQ(env.messages.Texts(Kind::Info).value(0), QStringLiteral("发送完成！\r\n共提交1条，成功1条，失败0条。"));
    ASSERT_EQ(Submissions().size(), 1);
    // The gateway gets the time as yyyyMMddHHmmss, and the record stores it as "yyyy-MM-dd
    // HH:mm:ss".
    EXPECT_EQ(Submissions()[0].Param(QStringLiteral("sendTime")), QStringLiteral("20260531085830"));
    EXPECT_EQ(Text(QStringLiteral("select TimerTime from SmsRecords")), QStringLiteral("2026-05-31 08:58:30"));
}

// "【店】" is 3 characters plus 68 more, so 71 characters and 2 units per number; 3 numbers need 6
// units. A balance of 5 is refused before anything is stored or submitted. At exactly 6 the send
// goes through.
TEST_F(SendSmsNormalTest, LowBalanceStopsBeforeAnyRecordIsStored)
{
    SetBalance(5);
    StartWindow();
    const QString text = QStringLiteral("【店】") + Repeat(u'短', 68);
    Compose(text, {kA, kB, kC});
    EXPECT_EQ(Label("lblCostCountNormal"), QStringLiteral("共3个号码，使用短信量6条"));
    Send();
    EXPECT_EQ(env.messages.AllTexts(), QStringList{QStringLiteral("短信余量不足！")});
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecords")), 0);
    EXPECT_EQ(env.gateway()->SubmissionCount(), 0);
    EXPECT_EQ(tab->NumberCount(), 3) << "inputs stay";

    SetBalance(6);
    Send();
    // The summary counts units, so 3 numbers at 2 units each read as 6 submitted.
    EXPECT_EQ(env.messages.AllTexts(), QStringList{QStringLiteral("发送完成！\r\n共提交6条，成功6条，失败0条。")});
    EXPECT_EQ(env.gateway()->SubmissionCount(), 1);
}

TEST_F(SendSmsNormalTest, WholeSendShowsProgressBlocksASecondSendAndEndsWithTheSummary)
{
    StartWindow();
    // A text with quotes and a line break is sent and stored as typed.
    const QString text = QStringLiteral("【小店】it's \"新品\"\n50% off; --'");
    Compose(text, {kA, kB, kC});
    TSimFault slow;
    slow.kind = TSimFault::Kind::Delay;
    slow.value = 700;
    // A 700 ms delay on the first submission keeps the send running long enough to watch the
    // panel, the disabled controls and a second press.
    env.gateway()->FailSubmission(1, slow);

    env.messages.Clear();
    Click(W<QPushButton>("btnSendSmsNormal"));
    QLabel *panel = form->SendProgressPanel();
    ASSERT_TRUE(WaitFor([panel] { return panel->text() == QStringLiteral("正在发送，请稍候...\n第1/1批"); }));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(W<QPushButton>("btnSendSmsNormal")->isEnabled());
    EXPECT_FALSE(W<QComboBox>("cmbSmsProductNormal")->isEnabled());
    // The window stays usable, but a second send does not start.
    Click(form->findChild<QLabel *>(QStringLiteral("lblCustomer")));
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageCustomer);
    tab->btnSendSmsNormalClick();
    EXPECT_EQ(env.messages.AllTexts(), QStringList{TSendSession::BusyText()});

    ASSERT_TRUE(WaitFor([this] { return !tab->IsSending(); }));
    EXPECT_EQ(env.messages.AllTexts(),
              (QStringList{TSendSession::BusyText(), QStringLiteral("发送完成！\r\n共提交3条，成功3条，失败0条。")}));
    EXPECT_EQ(env.gateway()->SubmissionCount(), 1);
    const QList<TSimRequest> batches = Submissions();
    ASSERT_EQ(batches.size(), 1);
    const TSimRequest &batch = batches[0];
    EXPECT_EQ(batch.Param(QStringLiteral("mobile")), (QStringList{kA, kB, kC}).join(u','));
    EXPECT_EQ(batch.Param(QStringLiteral("msg")), text);
    EXPECT_EQ(batch.Param(QStringLiteral("sendTime")), QString());

    EXPECT_EQ(Text(QStringLiteral("select SmsNote from SmsRecords")), text);
    // SendType 1, 3 numbers in total, 3 sent, and an empty TimerTime for an immediate send.
    EXPECT_EQ(Text(QStringLiteral("select SendType||','||TotalCount||','||SendCount||','||TimerTime from SmsRecords")),
              QStringLiteral("1,3,3,"));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecipientStates where Success=1")), 3);
    // After a send the numbers are cleared but the text stays.
    EXPECT_EQ(tab->NumberCount(), 0);
    EXPECT_EQ(Note()->toPlainText(), text) << "the text stays for the next send";
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(W<QPushButton>("btnSendSmsNormal")->isEnabled());
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("stbTodayCount"))->text(), QStringLiteral("今日已发短信[3]条"));
    // Starting from 5000 units, 3 numbers at 1 unit each leave 4997.
    EXPECT_EQ(Label("lblProductRemainNormal"), QStringLiteral("短信余量4997条"));
}

TEST_F(SendSmsNormalTest, FailedSecondBatchShowsTheGatewayTextThenTheSummary)
{
    // A batch size of 2 is written before the window starts, so kA and kB go in one request and kC
    // in a second.
    env.dm().SetSystemParam(QStringLiteral("SmsSendNumberCountNormal"), QStringLiteral("2"));
    env.ReopenDatabase();
    StartWindow();
    TSimFault fault;
    fault.kind = TSimFault::Kind::Status;
    fault.value = 101;
    // Status 101 on the second submission produces an error box that carries the code, followed by
    // the summary: 3 submitted, 2 succeeded, 1 failed. SendCount is 2, and the numbers are still
    // cleared.
    env.gateway()->FailSubmission(2, fault);
    Compose(QStringLiteral("【小店】hello"), {kA, kB, kC});
    Send();

    ASSERT_EQ(env.messages.shown.size(), 2);
    EXPECT_EQ(env.messages.shown[0].kind, Kind::Err);
    EXPECT_TRUE(env.messages.shown[0].text.startsWith(QStringLiteral("发送短信失败>>")));
    EXPECT_TRUE(env.messages.shown[0].text.contains(QStringLiteral("101"))) << env.messages.shown[0].text.toStdString();
    EXPECT_EQ(env.messages.shown[1].text, QStringLiteral("发送完成！\r\n共提交3条，成功2条，失败1条。"));
    ASSERT_EQ(Submissions().size(), 2);
    EXPECT_EQ(Submissions()[1].Param(QStringLiteral("mobile")), kC);
    EXPECT_EQ(Scalar(QStringLiteral("select SendCount from SmsRecords")), 2);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecipientStates where Success=1")), 2);
    EXPECT_EQ(tab->NumberCount(), 0);
}

TEST_F(SendSmsNormalTest, SurveySendStoresItsKeywords)
{
    StartWindow();
    auto *survey = W<QCheckBox>("chkSmsInvestNormal");
    auto *keywords = W<QLineEdit>("edtInvestReplysNormal");
    // The keyword edit is usable only while the survey box is ticked, and unticking empties it.
    EXPECT_FALSE(keywords->isEnabled());
    survey->setChecked(true);
    EXPECT_TRUE(keywords->isEnabled());
    // Typed keys are filtered to digits, so "1,2" typed gives "12". setText below skips that
    // filter, and "1,2" is stored as is.
    QTest::keyClicks(keywords, QStringLiteral("1,2"));
    EXPECT_EQ(keywords->text(), QStringLiteral("12")) << "typed characters are digits only";
    survey->setChecked(false);
    EXPECT_EQ(keywords->text(), QString());
    EXPECT_FALSE(keywords->isEnabled());

    survey->setChecked(true);
    keywords->setText(QStringLiteral("1,2"));
    Compose(QStringLiteral("满意请回1，不满意回2"), {kA});
    Send();
    // A survey send is stored with SendType 3 and its keywords, while the gateway gets the plain
    // text.
    EXPECT_EQ(Text(QStringLiteral("select SendType||'|'||InvestReplys from SmsRecords")), QStringLiteral("3|1,2"));
    ASSERT_EQ(Submissions().size(), 1);
    EXPECT_EQ(Submissions()[0].Param(QStringLiteral("msg")), QStringLiteral("满意请回1，不满意回2"));
}

TEST_F(SendSmsNormalTest, ResendAndSendSmsFillTheNormalTab)
{
    StartWindow();
    // The record with SendType "1" has details for kB, kA, kB. A resend lists each number once, in
    // first-seen order: kB, kA.
    const qint64 normal = TSendRecordStore(env.dm()).SaveSmsRecord(QStringLiteral("1"), QStringLiteral("旧短信'"), 2,
                                                                   QString(), QString());
    {
        Statement q(env.dm().Db(), QStringLiteral("insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,"
                                                  "MobileNumber,SmsNote) values(?,'',1,1,?,'')"));
        for (const QString &n : {kB, kA, kB}) {
            q.bind(1, normal);
            q.bind(2, n);
            ASSERT_TRUE(q.exec());
        }
    }
    // A record with SendType "2" is resent only by showing the send page; the variable tab and its
    // inputs stay as they were.
    const qint64 variable = TSendRecordStore(env.dm()).SaveSmsRecord(QStringLiteral("2"), QStringLiteral("{姓名}"), 1,
                                                                     QString(), QString());

    auto *tabs = form->SendTabs();
    auto *survey = W<QCheckBox>("chkSmsInvestNormal");
    auto *timer = W<QCheckBox>("chkTimerSendNormal");
    // Each call sets the window on another page and the variable tab, with text, a number, the
    // survey and the timer set. The calls below must then undo all of it.
    auto prepare = [&] {
        form->Navigate(TFormMain::PagePrompt);
        tabs->setCurrentIndex(TFormMain::SendTabVar);
        Compose(QStringLiteral("keep"), {kC});
        survey->setChecked(true);
        timer->setChecked(true);
    };

    prepare();
    form->ResendSms(variable);
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageSendSms);
    EXPECT_EQ(tabs->currentIndex(), TFormMain::SendTabVar) << "a variable send only shows the page";
    EXPECT_EQ(Note()->toPlainText(), QStringLiteral("keep"));

    prepare();
    // Resending a normal record switches to the normal tab and replaces the text and numbers. It
    // also unticks the survey and the timer and hides the group panel.
    form->ResendSms(normal);
    EXPECT_EQ(tabs->currentIndex(), TFormMain::SendTabNormal);
    EXPECT_EQ(Note()->toPlainText(), QStringLiteral("旧短信'"));
    EXPECT_EQ(tab->Numbers(), (QStringList{kB, kA}));
    EXPECT_FALSE(survey->isChecked());
    EXPECT_FALSE(timer->isChecked());
    EXPECT_FALSE(W<QWidget>("pnlCustomers")->isVisible());

    prepare();
    // Lines split on "\r\n" and "\n", blank lines are skipped and the repeated kA is dropped. The
    // text is emptied, and the first product is selected.
    form->SendSms(kA + QStringLiteral("\r\n") + kB + QStringLiteral("\n\n") + kA);
    EXPECT_EQ(tabs->currentIndex(), TFormMain::SendTabNormal);
    EXPECT_EQ(Note()->toPlainText(), QString());
    EXPECT_EQ(tab->Numbers(), (QStringList{kA, kB}));
    EXPECT_FALSE(survey->isChecked());
    EXPECT_EQ(W<QComboBox>("cmbSmsProductNormal")->currentIndex(), 0);
}

// Not a check: writes pictures of the page for a person to look at, when asked to.
TEST_F(SendSmsNormalTest, ListedNumbersAreLeftOutAndTheChecksAskOnceBeforeAnythingIsSubmitted)
{
    // 21:30 lies outside the 08:00–21:00 window that the confirmation names. kB is put on the
    // opt-out list, and Add reports 1 number added.
    StartWindow();
    TClock::SetFixed(QDateTime(QDate(2026, 12, 14), QTime(21, 30)));
    env.dm().SetSystemParam(QStringLiteral("MarketingProducts"), QStringLiteral("行业"));
    ASSERT_EQ(TOptoutStore(env.dm().Db(), env.dm().UserId).Add({kB}, OptoutSource::Manual(), TClock::Now()), 1);
    Compose(QStringLiteral("周末八折"), {kA, kB, kC});
    // The count before sending is already what the send will reach.
    EXPECT_TRUE(WaitFor([this] {
        return Label("lblCostCountNormal") == QStringLiteral("共2个号码，使用短信量2条（另有1个退订号码不发送）");
    })) << Label("lblCostCountNormal").toStdString();

    // "取消": one box naming the left-out number and every finding; nothing stored or sent.
    env.messages.queuedAnswers = {false};
    Send();
    ASSERT_EQ(env.messages.shown.size(), 1) << env.messages.AllTexts().join(u'|').toStdString();
    EXPECT_EQ(env.messages.shown[0].kind, Kind::Conf);
    const QString confirm = env.messages.shown[0].text;
    for (const QString &part : {QStringLiteral("已排除1个退订号码"), QStringLiteral("缺少签名"),
                                QStringLiteral("缺少退订提示"), QStringLiteral("不在允许的时段08:00–21:00内")})
        EXPECT_TRUE(confirm.contains(part)) << part.toStdString() << " in " << confirm.toStdString();
    EXPECT_EQ(env.gateway()->SubmissionCount(), 0);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from SmsRecords")), 0);
    EXPECT_EQ(tab->NumberCount(), 3) << "the tab keeps what was typed";
    EXPECT_TRUE(W<QPushButton>("btnSendSmsNormal")->isEnabled());

    // "确定": the others get it, and the summary says how many were left out.
    Send();
    ASSERT_EQ(env.messages.shown.size(), 2);
    EXPECT_EQ(env.messages.shown[1].text, QStringLiteral("发送完成！\r\n共提交2条，成功2条，失败0条。\r\n已排除1个退订号码。"));
    ASSERT_EQ(Submissions().size(), 1);
    EXPECT_EQ(Submissions()[0].Param(QStringLiteral("mobile")), kA + u',' + kC);
    EXPECT_EQ(Scalar(QStringLiteral("select OptoutCount from SmsRecords")), 1);

    // A text that passes every check asks nothing.
    TClock::SetFixed(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    Compose(QStringLiteral("【小店】周末八折，回T退订"), {kA});
    Send();
    EXPECT_EQ(env.messages.AllTexts(), QStringList{QStringLiteral("发送完成！\r\n共提交1条，成功1条，失败0条。")});
}

TEST_F(SendSmsNormalTest, Screenshots)
{
    // Skipped unless the environment variable names a folder; nothing is checked here.
    const QString dir = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set TELVORO_SCREENSHOT_DIR to write screenshots";
    StartWindow();
    form->resize(1100, 720);
    // The short waits let the resized window lay out and paint before it is grabbed.
    QTest::qWait(200);
    form->grab().save(dir + QStringLiteral("/send-empty.png"));
    Compose(QStringLiteral("【小店】尊敬的客户，本店新品已到货，全场八折优惠，活动截止本周日。欢迎您光临选购！"
                           "详情请咨询店内工作人员，退订回T"),
            {kA, kB, kC, QStringLiteral("13600136000")});
    W<QCheckBox>("chkTimerSendNormal")->setChecked(true);
    Click(W<QPushButton>("btnAddCustomerNormal"));
    QTest::qWait(200);
    form->grab().save(dir + QStringLiteral("/send-filled.png"));
}

} // namespace
