// The variable sending tab inside the real main window, signed in at the loopback gateway:
// workbooks as the recipient source, customers of groups, the variable list, the recipient
// grid and its commands, the preview, the checks of "发送" and whole sends.

#include "gui/FakePickers.h"
#include "gui/GuiTestEnv.h"
#include "gui/SignedInWindow.h"
#include "TextWorkbook.h"
#include "ModelWatch.h"
#include "gui/ItemViewInput.h"

#include "gui/app/FormMain.h"
#include "gui/sending/DlgSmsVarPreview.h"
#include "gui/sending/FrmSendSmsNormal.h"
#include "gui/sending/FrmSendSmsVar.h"
#include "gui/sending/SendPage.h"

#include "core/app/Clock.h"
#include "core/customers/CustomerType.h"
#include "core/optout/OptoutStore.h"
#include "core/sending/VarRecipientsModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using Kind = TMessageService::Kind;

// Three distinct mobile numbers shared by the tests; some workbooks list kA twice to show that
// duplicates are kept or removed together.
const QString kA = QStringLiteral("13800138000");
const QString kB = QStringLiteral("13900139000");
const QString kC = QStringLiteral("13700137000");
// The start of the warning given when a workbook's first column is not mobile numbers; two of the
// refused cases below expect it.
const QString kNotMobileFirst = QStringLiteral("文件的第一列必须为手机号码！");

// Each test builds its own main window on the data module and loopback gateway held by env, then
// finds widgets by object name and reads the tab's recipient model directly.
class SendSmsVarTest : public ::testing::Test
{
protected:
    // ChecksRunInOrderAndStopBeforeTheGateway fixes the clock with SetFixed; resetting it here
    // keeps later tests on the real time.
    void TearDown() override { TClock::Reset(); }

    /// Signs in through the real dialog and shows the variable tab; `templates` is its template
    /// library (none by default).
    void StartWindow(ITemplatePicker *templates = nullptr)
    {
        // Both sending tabs are installed before the sign-in, because the customer test switches
        // to the normal tab and presses its button.
        form = std::make_unique<TFormMain>(env.dm(), env.sms());
        normal = InstallSendSmsNormal(*form, env.dm(), env.sms());
        tab = InstallSendSmsVar(*form, env.dm(), env.sms(), templates);
        ASSERT_TRUE(StartSignedIn(*form));
        form->resize(1100, 760);
        form->show();
        form->activateWindow();
        // The window must be active before the tests check focus, such as the note's hasFocus
        // after a variable is inserted.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->Navigate(TFormMain::PageSendSms);
        form->SendTabs()->setCurrentIndex(TFormMain::SendTabVar);
        // Requests made during sign-in are dropped so that Submissions sees only what the test
        // itself sends.
        env.gateway()->ClearRequests();
    }

    // Searches the whole window by object name; when no widget matches it records a non-fatal
    // failure that names the widget, and returns null.
    template <class T> T *W(const char *name) const
    {
        T *w = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QPlainTextEdit *Note() const { return W<QPlainTextEdit>("edtSmsNoteVar"); }
    QTableView *Grid() const { return W<QTableView>("DBGridEhVar"); }
    QLineEdit *Path() const { return W<QLineEdit>("edtExcelFileVar"); }
    QString Label(const char *name) const { return W<QLabel>(name)->text(); }

    /// A workbook of `rows` (first row the titles) in the test's folder.
    QString Book(const QList<QStringList> &rows)
    {
        // m_books numbers each workbook book1.xlsx, book2.xlsx and so on, so every call gets its
        // own file and earlier paths stay as they were.
        const QString path = env.DataDir() + QStringLiteral("/book%1.xlsx").arg(++m_books);
        EXPECT_TRUE(WriteTextWorkbook(path, rows));
        return path;
    }
    /// Title row 手机, 姓名, 金额 and three recipients.
    QString ThreeRowBook()
    {
        // Each call writes a new file. The second recipient's name holds an apostrophe, so quoting
        // can be checked in the grid, the preview and the counter.
        return Book({{QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("金额")},
                     {kA, QStringLiteral("张三"), QStringLiteral("120")},
                     {kB, QStringLiteral("O'Neil"), QStringLiteral("80")},
                     {kC, QStringLiteral("王五"), QStringLiteral("15")}});
    }
    /// Chooses `path` through "..." (the file chooser answers with it).
    void ChooseBook(const QString &path)
    {
        // The fake file chooser answers the next request with this path; the "..." click is what
        // asks for it.
        env.files.answers = {path};
        W<QToolButton>("btnSelectExcelFileVar")->click();
    }
    QStringList Variables() const { return tab->Variables(); }
    // Reads only the rows the model reports now; because the grid can fill after the count label,
    // callers wait for rowCount first.
    QList<QStringList> GridRows() const
    {
        QList<QStringList> rows;
        for (int r = 0; r < tab->Recipients()->rowCount(); ++r)
            rows.append(tab->Recipients()->RowValues(r));
        return rows;
    }
    // Clears the old selection first, then selects each row as a whole through column 0 with the
    // Rows flag, the same full-row selection the delete command reads.
    void SelectRows(std::initializer_list<int> rows)
    {
        Grid()->clearSelection();
        for (int r : rows)
            Grid()->selectionModel()->select(tab->Recipients()->index(r, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    /// Presses "发送" and waits until the tab is idle again.
    void Send()
    {
        // Messages are cleared before the click, so the assertions after a send count only that
        // send's boxes; the 60-second wait covers the 300000-row test.
        env.messages.Clear();
        W<QPushButton>("btnSendSmsVar")->click();
        ASSERT_TRUE(WaitFor([this] { return !tab->IsSending(); }, 60000));
    }
    // Keeps only the variable-send posts, whose path ends in HttpVarSM; other calls the tab makes
    // to the gateway are ignored.
    QList<TSimRequest> Submissions()
    {
        QList<TSimRequest> list;
        for (const TSimRequest &r : env.gateway()->Requests())
            if (r.path.endsWith(QStringLiteral("HttpVarSM")))
                list.append(r);
        return list;
    }
    // Reads each result row as text; columns must not exceed the number of columns in the select.
    QList<QStringList> Query(const QString &sql, int columns)
    {
        QList<QStringList> rows;
        Statement q(env.dm().Db(), sql);
        while (q.step()) {
            QStringList row;
            for (int c = 0; c < columns; ++c)
                row.append(q.columnText(c));
            rows.append(row);
        }
        return rows;
    }
    // Writes a customer straight into the table under the signed-in user, skipping the UI; the
    // bind positions 1 to 5 follow the order of the column list.
    void AddCustomer(qint64 typeId, const QString &number, const QString &name, const QString &appellation)
    {
        Statement q(env.dm().Db(), QStringLiteral("insert into CustomerInfo (TypeId,UserId,MobileNumber,Name,"
                                                  "Appellation) values(?,?,?,?,?)"));
        q.bind(1, typeId);
        q.bind(2, env.dm().UserId);
        q.bind(3, number);
        q.bind(4, name);
        q.bind(5, appellation);
        ASSERT_TRUE(q.exec());
    }

    /// Presses "短信预览"; `read` runs while the filled dialog is open, which then closes.
    void Preview(const std::function<void(TDlgSmsVarPreview &)> &read)
    {
        // The zero-delay timer runs inside the modal loop that the click starts; it waits until
        // the active modal widget is a filled preview, runs read, then presses OK so the click
        // returns. If something else is modal, dlg stays null and seen stays false.
        bool seen = false;
        QObject guard; // a box instead of the dialog must not leave the timer to run later
        QTimer::singleShot(0, &guard, [&] {
            TDlgSmsVarPreview *dlg = nullptr;
            WaitFor([&] {
                dlg = qobject_cast<TDlgSmsVarPreview *>(QApplication::activeModalWidget());
                return dlg && dlg->IsFilled();
            });
            if (!dlg)
                return;
            seen = true;
            read(*dlg);
            dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        // This click blocks until the dialog closes, so seen is final on the next line.
        W<QPushButton>("btnSmsPreview")->click();
        EXPECT_TRUE(seen) << "the preview was not shown";
    }

    // Provides the test's data folder, the recording message boxes with their queued answers, the
    // fake file chooser and the loopback gateway.
    TGuiTestEnv env;
    std::unique_ptr<TFormMain> form;
    // Both pointers are what the Install calls return for the current form; StartWindow sets them
    // again for each new window.
    TFrmSendSmsNormal *normal = nullptr;
    TFrmSendSmsVar *tab = nullptr;
    int m_books = 0;
};

TEST_F(SendSmsVarTest, WorkbooksLoadOrAreRefused)
{
    StartWindow();
    // The workbook source is checked when the tab first opens, so the customer panel stays hidden.
    EXPECT_TRUE(W<QRadioButton>("optFromExcelFileVar")->isChecked()) << "the workbook source comes first";
    EXPECT_FALSE(W<QWidget>("pnlCustomers")->isVisible());

    // A good workbook: its titles become the variables and its rows the recipients; rows whose
    // first cell is not a number are skipped, and duplicates stay.
    const QString good = Book({{QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("金额")},
                               {kA, QStringLiteral("张三"), QStringLiteral("120")},
                               {QStringLiteral("备注"), QStringLiteral("x")},
                               {kB, QStringLiteral("李四"), QStringLiteral("80")},
                               {kA, QStringLiteral("张三"), QStringLiteral("5")}});
    // Four data rows go in: the row whose first cell is not a number is skipped, and kA's second
    // row stays, which leaves 3 recipients.
    ChooseBook(good);
    // Exactly one chooser request is expected, with the caption and an xlsx filter.
    ASSERT_EQ(env.files.requests.size(), 1);
    EXPECT_EQ(env.files.requests[0].caption, QStringLiteral("选择导入的文件..."));
    EXPECT_TRUE(env.files.requests[0].filter.contains(QStringLiteral("*.xlsx")));
    EXPECT_EQ(Path()->text(), good);
    EXPECT_EQ(Variables(), (QStringList{QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("金额")}));
    // The count label is checked right away, but the grid's rows are waited for, because the model
    // can fill after the label.
    EXPECT_EQ(Label("lblNumberCountVar"), QStringLiteral("共3个号码"));
    EXPECT_TRUE(WaitFor([this] { return tab->Recipients()->rowCount() == 3; }));
    // Row 1 is kB, so the skipped row leaves no gap in the grid.
    EXPECT_EQ(GridRows()[1], (QStringList{kB, QStringLiteral("李四"), QStringLiteral("80")}));
    EXPECT_EQ(Grid()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("金额"));
    EXPECT_TRUE(env.messages.shown.isEmpty());

    // "重新载入" reads the file again after it changed.
    QFile::remove(good);
    const QString next = Book({{QStringLiteral("手机"), QStringLiteral("称呼")}, {kC, QStringLiteral("女士")}});
    ASSERT_TRUE(QFile::rename(next, good));
    W<QPushButton>("btnReloadExcelFileVar")->click();
    EXPECT_EQ(Variables(), (QStringList{QStringLiteral("手机"), QStringLiteral("称呼")}));
    EXPECT_EQ(Label("lblNumberCountVar"), QStringLiteral("共1个号码"));

    // A file of plain bytes with an xlsx name, which the tab cannot open as a workbook; this case
    // expects an error box and not a warning.
    QFile junk(env.DataDir() + QStringLiteral("/junk.xlsx"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a workbook");
    junk.close();
    // Each refused file names the kind of box and how its text starts; the third field's text is
    // compared only with startsWith.
    struct Case
    {
        const char *name;
        QString path;
        Kind kind;
        QString message; // the start of it
    } const cases[] = {
        {"a title in the second row",
         Book({{QStringLiteral("客户名单")},
               {QStringLiteral("手机号码"), QStringLiteral("姓名")},
               {kA, QStringLiteral("张三")}}),
         Kind::Warn, kNotMobileFirst},
        {"an empty sheet", Book({}), Kind::Warn, kNotMobileFirst},
        {"not a workbook", junk.fileName(), Kind::Err, QStringLiteral("无法打开文件>>")},
    };
    // Every case first loads a good workbook, so the test proves that a refused file clears the
    // earlier path, variables and rows, not only that nothing loads.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        env.messages.Clear();
        ChooseBook(ThreeRowBook()); // something loaded before
        ASSERT_EQ(Label("lblNumberCountVar"), QStringLiteral("共3个号码"));
        ChooseBook(c.path);
        // A refused file gives exactly one box, and nothing else is shown.
        ASSERT_EQ(env.messages.shown.size(), 1);
        EXPECT_EQ(env.messages.shown[0].kind, c.kind);
        EXPECT_TRUE(env.messages.shown[0].text.startsWith(c.message)) << env.messages.shown[0].text.toStdString();
        EXPECT_EQ(Path()->text(), QString()) << "a refused file leaves no path";
        EXPECT_TRUE(Variables().isEmpty());
        EXPECT_EQ(Label("lblNumberCountVar"), QStringLiteral("共0个号码"));
        EXPECT_EQ(tab->Recipients()->rowCount(), 0);
    }
}

TEST_F(SendSmsVarTest, VariablesGoInAtTheCaretAndTheCounterFillsTheCurrentRow)
{
    StartWindow();
    ChooseBook(ThreeRowBook());
    // The variables follow the title order: index 0 is 手机, 1 is 姓名 and 2 is 金额, so row 1 inserts
    // the four-character placeholder {姓名}.
    QListWidget *vars = W<QListWidget>("lstSmsVars");
    EXPECT_EQ(vars->toolTip(), QStringLiteral("双击插入变量到短信内容当前位置"));

    // Worked carets: "您好，欢迎" with the caret at 2 becomes 2+4=6; a selection from 3 to 5 is
    // replaced, giving 3+4=7; "您好 \n" loses its trailing blanks, so the caret at 4 ends at 2+4=6;
    // text of blanks only becomes the bare placeholder with the caret at 4.
    struct Case
    {
        const char *name;
        QString text;
        int selStart, selEnd;
        QString expected;
        int caret;
    } const cases[] = {
        {"an empty text becomes the placeholder", QString(), 0, 0, QStringLiteral("{姓名}"), 4},
        {"blanks only", QStringLiteral("  \n "), 2, 2, QStringLiteral("{姓名}"), 4},
        {"at the caret", QStringLiteral("您好，欢迎"), 2, 2, QStringLiteral("您好{姓名}，欢迎"), 6},
        {"at the end", QStringLiteral("您好"), 2, 2, QStringLiteral("您好{姓名}"), 6},
        {"the selection is replaced", QStringLiteral("亲爱的XX先生"), 3, 5, QStringLiteral("亲爱的{姓名}先生"), 7},
        {"everything selected", QStringLiteral("旧内容"), 0, 3, QStringLiteral("{姓名}"), 4},
        {"trailing blanks go, the caret stays in the text", QStringLiteral("您好 \n"), 4, 4,
         QStringLiteral("您好{姓名}"), 6},
    };
    // The double click and the menu action must give the same text, caret and focus for every
    // case.
    for (const bool viaMenu : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (viaMenu ? " (menu)" : " (double click)"));
            Note()->setPlainText(c.text);
            QTextCursor cursor = Note()->textCursor();
            cursor.setPosition(c.selStart);
            cursor.setPosition(c.selEnd, QTextCursor::KeepAnchor);
            Note()->setTextCursor(cursor);
            vars->setCurrentRow(1);
            if (viaMenu)
                W<QMenu>("popupMenuSmsVars")->findChild<QAction *>(QStringLiteral("mnuInsertSmsVar"))->trigger();
            else
                emit vars->itemDoubleClicked(vars->item(1));
            EXPECT_EQ(Note()->toPlainText(), c.expected);
            EXPECT_EQ(Note()->textCursor().position(), c.caret);
            // After an insert, focus goes back to the note so typing continues at the caret.
            EXPECT_TRUE(Note()->hasFocus());
        }
    }
    // Nothing is inserted without a selected variable.
    Note()->setPlainText(QStringLiteral("x"));
    // With no selected variable, even a double click on item 0 inserts nothing.
    vars->clearSelection();
    emit vars->itemDoubleClicked(vars->item(0));
    EXPECT_EQ(Note()->toPlainText(), QStringLiteral("x"));

    // The counter fills the text for the row the grid is on.
    Note()->setPlainText(QStringLiteral("{姓名}您好，本月消费{金额}元"));
    ASSERT_TRUE(WaitFor([this] { return tab->Recipients()->rowCount() == 3; }));
    Grid()->setCurrentIndex(tab->Recipients()->index(0, 0));
    EXPECT_EQ(Label("lblWordsVar"), QStringLiteral("当前短信共13字，按1条计费"));
    Grid()->setCurrentIndex(tab->Recipients()->index(1, 0));
    EXPECT_EQ(Label("lblWordsVar"), QStringLiteral("当前短信共16字，按1条计费"));
    // Row 1 is still current, so {金额} becomes "80": 2+69=71 characters, which is past one unit and
    // bills as 2.
    Note()->setPlainText(QStringLiteral("{金额}") + QString(69, u'字'));
    EXPECT_EQ(Label("lblWordsVar"), QStringLiteral("当前短信共71字，按2条计费"));
    // Clearing the note sets the counter to 0 characters and 0 units.
    W<QPushButton>("btnClearSmsNoteVar")->click();
    EXPECT_EQ(Label("lblWordsVar"), QStringLiteral("当前短信共0字，按0条计费"));
}

TEST_F(SendSmsVarTest, PreviewShowsEachRecipientsTextAndTheTotal)
{
    StartWindow();
    // With no recipients the preview stops with a warning before the text is checked; once a
    // workbook is loaded, the empty text is what it warns about.
    W<QPushButton>("btnSmsPreview")->click();
    EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{QStringLiteral("请设置接收短信的手机号码！")});
    ChooseBook(ThreeRowBook());
    env.messages.Clear();
    W<QPushButton>("btnSmsPreview")->click();
    EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{QStringLiteral("请输入短信内容！")});

    // 张三's text is 68 characters (1 unit), O'Neil's 72 (2 units), 王五's 67 (1 unit).
    const QString tail = QString(60, u'。');
    // The leading blanks and the trailing newline are trimmed before filling, since the expected
    // texts begin at the name and end with the tail.
    Note()->setPlainText(QStringLiteral("  {姓名}，欠{金额}元") + tail + QStringLiteral("\n"));
    Preview([&](TDlgSmsVarPreview &dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("短信预览"));
        // The total adds the units of every row: 1+2+1=4.
        EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("lblCostCount"))->text(), QStringLiteral("共使用短信量：4"));
        auto *grid = dlg.findChild<QTableView *>(QStringLiteral("DBGridEh1"));
        ASSERT_TRUE(WaitFor([&] { return dlg.Rows()->rowCount() == 3; }));
        EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("短信内容"));
        EXPECT_EQ(grid->columnWidth(1), 360);
        EXPECT_EQ(dlg.Rows()->RowValues(0),
                  (QStringList{kA, QStringLiteral("张三，欠120元") + tail, QStringLiteral("1")}));
        EXPECT_EQ(dlg.Rows()->RowValues(1),
                  (QStringList{kB, QStringLiteral("O'Neil，欠80元") + tail, QStringLiteral("2")}));
        EXPECT_EQ(dlg.Rows()->RowValues(2),
                  (QStringList{kC, QStringLiteral("王五，欠15元") + tail, QStringLiteral("1")}));
    });
    // Shown again, it works the current rows through afresh.
    SelectRows({0});
    // confirmAnswer answers the delete question with yes.
    env.messages.confirmAnswer = true;
    W<QPushButton>("btnDeleteNumbersVar")->click();
    Preview([&](TDlgSmsVarPreview &dlg) {
        EXPECT_EQ(dlg.TotalUnits(), 3);
        EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("lblCostCount"))->text(), QStringLiteral("共使用短信量：3"));
    });
}

TEST_F(SendSmsVarTest, AVariableSendPostsParamsAndMarksAndEndsWithTheSummary)
{
    StartWindow();
    ChooseBook(Book({{QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("备注")},
                     {kA, QStringLiteral("O'Neil"), QStringLiteral("甲")},
                     {kB, QStringLiteral("李,四"), QStringLiteral("乙丙")}}));
    // {姓名} appears twice and {日期} is not a title, so only the two name placeholders are variables,
    // while {日期} stays literal in the posted text and in the stored per-recipient texts.
    const QString text = QStringLiteral("{姓名}您好{姓名}，{日期}见");
    Note()->setPlainText(text);
    // Index 1 is the product posted as 1002, the one whose checks report a missing signature and a
    // missing unsubscribe hint.
    W<QComboBox>("cmbSmsProductVar")->setCurrentIndex(1);
    Send();

    // The values with the gateway's separators were changed, and the user was told so first;
    // then the marketing product's text without signature and hint was confirmed.
    ASSERT_EQ(env.messages.shown.size(), 3);
    EXPECT_EQ(env.messages.shown[0].kind, Kind::Conf);
    EXPECT_TRUE(env.messages.shown[0].text.contains(QStringLiteral("有1个变量值")))
        << env.messages.shown[0].text.toStdString();
    EXPECT_EQ(env.messages.shown[1].kind, Kind::Conf);
    EXPECT_TRUE(env.messages.shown[1].text.contains(QStringLiteral("缺少签名")));
    EXPECT_TRUE(env.messages.shown[1].text.contains(QStringLiteral("缺少退订提示")));
    EXPECT_EQ(env.messages.shown[2].text, QStringLiteral("发送完成！\r\n共提交2条，成功2条，失败0条。"));

    const QList<TSimRequest> sent = Submissions();
    ASSERT_EQ(sent.size(), 1);
    // Each recipient is its number followed by one value per placeholder occurrence, joined by
    // commas, and recipients are joined by semicolons; the comma in the second name became a
    // full-width comma so it cannot split a field.
    EXPECT_EQ(sent[0].Param(QStringLiteral("params")),
              kA + QStringLiteral(",O'Neil,O'Neil;") + kB + QStringLiteral(",李，四,李，四"));
    // Every variable placeholder is replaced by {$var} in the posted message, one for each value
    // in params.
    EXPECT_EQ(sent[0].Param(QStringLiteral("msg")), QStringLiteral("{$var}您好{$var}，{日期}见"));
    EXPECT_EQ(sent[0].Param(QStringLiteral("product")), QStringLiteral("1002"));

    // One record per send: send type 2 for this plain variable send, the note as typed, and 2
    // recipients in total and sent.
    EXPECT_EQ(Query(QStringLiteral("select SendType,SmsNote,TotalCount,SendCount from SmsRecords"), 4),
              (QList<QStringList>{{QStringLiteral("2"), text, QStringLiteral("2"), QStringLiteral("2")}}));
    // Per-recipient rows keep the text as filled for that recipient, with the replaced comma.
    EXPECT_EQ(Query(QStringLiteral("select MobileNumber,SmsNote,Success from SmsRecipientStates order by ID"), 3),
              (QList<QStringList>{{kA, QStringLiteral("O'Neil您好O'Neil，{日期}见"), QStringLiteral("1")},
                                  {kB, QStringLiteral("李，四您好李，四，{日期}见"), QStringLiteral("1")}}));

    // The recipients and the path are gone; the text and variables stay.
    EXPECT_EQ(Path()->text(), QString());
    EXPECT_EQ(Label("lblNumberCountVar"), QStringLiteral("共0个号码"));
    EXPECT_EQ(tab->Recipients()->TotalRows(), 0);
    EXPECT_EQ(Note()->toPlainText(), text);
    EXPECT_EQ(Variables().size(), 3);
    EXPECT_FALSE(W<QWidget>("pnlSendProgress")->isVisible());
}

TEST_F(SendSmsVarTest, ChecksRunInOrderAndStopBeforeTheGateway)
{
    StartWindow();
    // The clock is fixed so that "now" for the timer check does not depend on when the test runs.
    TClock::SetFixed(QDateTime(QDate(2026, 5, 31), QTime(8, 58, 30)));
    const QString book = ThreeRowBook();
    // Each case breaks exactly one check and passes every earlier one, so the single box it gets
    // shows that the checks run in this order and stop at the first failure.
    struct Case
    {
        const char *name;
        bool rows;
        QString text;
        bool product;
        QDateTime timer; // invalid: not timed
        bool survey;
        Kind kind;
        QString message;
    } const cases[] = {
        {"no recipients",
         false,
         QStringLiteral("x"),
         true,
         {},
         false,
         Kind::Warn,
         QStringLiteral("请设置接收短信的手机号码！")},
        {"blank text", true, QStringLiteral(" \n "), true, {}, false, Kind::Warn, QStringLiteral("请输入短信内容！")},
        {"no product", true, QStringLiteral("x"), false, {}, false, Kind::Warn, QStringLiteral("请选择产品！")},
        {"timer in the past", true, QStringLiteral("x"), true, QDateTime(QDate(2026, 5, 31), QTime(8, 58, 29)), false,
         Kind::Warn, QStringLiteral("设置的定时发送时间无效！")},
        {"survey without keywords",
         true,
         QStringLiteral("x"),
         true,
         {},
         true,
         Kind::Info,
         QStringLiteral("请设置调查短信回复关键字！")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The path is cleared before each case; cases with rows load the book again, the others
        // empty the recipients through the tab.
        Path()->clear();
        if (c.rows)
            ChooseBook(book);
        else
            tab->ClearRecipients();
        Note()->setPlainText(c.text);
        // Index -1 leaves no product selected.
        W<QComboBox>("cmbSmsProductVar")->setCurrentIndex(c.product ? 0 : -1);
        auto *timed = W<QCheckBox>("chkTimerSendVar");
        // The date and time fields are set only for the timed case; the others send untimed.
        timed->setChecked(c.timer.isValid());
        if (c.timer.isValid()) {
            W<QDateEdit>("dtTimerSendVar")->setDate(c.timer.date());
            W<QTimeEdit>("tmTimerSendVar")->setTime(c.timer.time());
        }
        W<QCheckBox>("chkSmsInvestVar")->setChecked(c.survey);
        Send();
        // A failed check gives one box and no question, so nothing reaches the gateway or the
        // records, as the next two lines confirm.
        ASSERT_EQ(env.messages.shown.size(), 1);
        EXPECT_EQ(env.messages.shown[0].kind, c.kind);
        EXPECT_EQ(env.messages.shown[0].text, c.message);
    }
    EXPECT_TRUE(Submissions().isEmpty());
    EXPECT_TRUE(Query(QStringLiteral("select ID from SmsRecords"), 1).isEmpty());

    // A timed survey send at exactly now passes and stores type 3 with its keywords.
    W<QCheckBox>("chkTimerSendVar")->setChecked(true);
    W<QDateEdit>("dtTimerSendVar")->setDate(QDate(2026, 5, 31));
    W<QTimeEdit>("tmTimerSendVar")->setTime(QTime(8, 58, 30));
    W<QLineEdit>("edtInvestReplysVar")->setText(QStringLiteral("1,2"));
    // The note begins with a bracketed signature, and the only box expected is the summary, so no
    // question is asked for this product.
    Note()->setPlainText(QStringLiteral("【小店】x"));
    Send();
    EXPECT_EQ(env.messages.AllTexts(), QStringList{QStringLiteral("发送完成！\r\n共提交3条，成功3条，失败0条。")});
    ASSERT_EQ(Submissions().size(), 1);
    // The timer goes to the gateway as 14 digits, year to seconds, with no separators.
    EXPECT_EQ(Submissions()[0].Param(QStringLiteral("sendTime")), QStringLiteral("20260531085830"));
    // The record stores send type 3 for the survey, the reply keywords as typed, and the timer as
    // date and time separated by dashes, a space and colons.
    EXPECT_EQ(
        Query(QStringLiteral("select SendType,InvestReplys,TimerTime from SmsRecords"), 3),
        (QList<QStringList>{{QStringLiteral("3"), QStringLiteral("1,2"), QStringLiteral("2026-05-31 08:58:30")}}));
}

// Each question before a send can still stop it, and while one is open the panel over the tabs
// does not claim that the send is under way.
TEST_F(SendSmsVarTest, QuestionsBeforeTheSendCanStopItAndComeBeforeSending)
{
    StartWindow();
    // The progress panel is a label over the tabs; its text is read while each question is open.
    auto *panel = W<QLabel>("pnlSendProgress");
    const QString book = Book({{QStringLiteral("手机"), QStringLiteral("姓名")},
                               {kA, QStringLiteral("李,四")},
                               {kB, QStringLiteral("王五")}});
    // answers feed the questions in order; questions is how many should be asked before the send
    // stops or goes on, and submissions is how many posts reach the gateway.
    const struct
    {
        const char *what;
        QList<bool> answers;
        int questions;
        int submissions;
    } cases[] = {
        {"the comma notice answered 取消", {false}, 1, 0},
        {"the checks' question answered 取消", {true, false}, 2, 0},
        {"both answered 确定", {true, true}, 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Requests are cleared for each case, so Submissions counts this case only.
        env.gateway()->ClearRequests();
        // The book is loaded again for each case, because a completed send empties the recipients.
        ChooseBook(book);
        ASSERT_EQ(Label("lblNumberCountVar"), QStringLiteral("共2个号码"));
        Note()->setPlainText(QStringLiteral("{姓名}您好"));
        // The marketing product: its checks miss a signature and an unsubscribe hint.
        W<QComboBox>("cmbSmsProductVar")->setCurrentIndex(1);
        QStringList panelDuringQuestions;
        // Records the panel as it is at each question; a hidden panel counts as empty text.
        env.messages.onShow = [&](const TRecordingMessages::TShown &shown) {
            if (shown.kind == Kind::Conf)
                panelDuringQuestions << (panel->isVisible() ? panel->text() : QString());
        };
        // The first answer goes to the notice about the comma in a value, the second to the checks
        // question; a no at either one stops the send.
        env.messages.queuedAnswers = c.answers;
        Send();
        env.messages.onShow = nullptr;
        const QStringList questions = env.messages.Texts(Kind::Conf);
        ASSERT_EQ(questions.size(), c.questions);
        // The comma notice always comes first, before the product checks.
        EXPECT_TRUE(questions[0].contains(QStringLiteral("有1个变量值"))) << questions[0].toStdString();
        for (const QString &text : std::as_const(panelDuringQuestions))
            EXPECT_FALSE(text.contains(QStringLiteral("正在发送"))) << text.toStdString();
        EXPECT_EQ(Submissions().size(), c.submissions);
        EXPECT_FALSE(panel->isVisible());
    }
    // Only the case answering both questions with yes stored a send record, so exactly one exists.
    EXPECT_EQ(Query(QStringLiteral("select count(*) from SmsRecords"), 1), (QList<QStringList>{{QStringLiteral("1")}}));
}

TEST_F(SendSmsVarTest, ListedRowsLeaveTheGridAlsoWhenTheConfirmationIsCancelled)
{
    StartWindow();
    // Add returns how many numbers it added: 1 for kB.
    ASSERT_EQ(TOptoutStore(env.dm().Db(), env.dm().UserId).Add({kB}, OptoutSource::Manual(), TClock::Now()), 1);
    ChooseBook(Book({{QStringLiteral("手机"), QStringLiteral("姓名")},
                     {kA, QStringLiteral("张三")},
                     {kB, QStringLiteral("李四")}}));
    // Before sending, the count already leaves the listed number out.
    ASSERT_EQ(Label("lblNumberCountVar"), QStringLiteral("共1个号码（另有1个退订号码不发送）"));
    Note()->setPlainText(QStringLiteral("{姓名}您好"));
    // The one confirmation, which reports the excluded number, is answered no.
    env.messages.queuedAnswers = {false};
    Send();
    ASSERT_EQ(env.messages.shown.size(), 1);
    EXPECT_TRUE(env.messages.shown[0].text.contains(QStringLiteral("已排除1个退订号码")));
    EXPECT_TRUE(Submissions().isEmpty());
    // The grid shows what a send would now go to.
    EXPECT_EQ(Label("lblNumberCountVar"), QStringLiteral("共1个号码"));
    EXPECT_TRUE(WaitFor([this] { return tab->Recipients()->rowCount() == 1; }));
}

// A long list is counted on the send's worker: a timer on the UI thread keeps firing from the
// click on "发送" to the confirmation, and a listed number far past the first slice read still
// leaves the count and the grid.
TEST_F(SendSmsVarTest, ALongListIsCountedWhileTheWindowKeepsPainting)
{
    constexpr int kRows = 300000;
    // The fill below writes printf('139%08d', i), so this is row i=150000 of the generated rows,
    // far past what is read first.
    const QString listed = QStringLiteral("13900150000");
    StartWindow();
    ASSERT_EQ(TOptoutStore(env.dm().Db(), env.dm().UserId).Add({listed}, OptoutSource::Manual(), TClock::Now()), 1);
    ChooseBook(ThreeRowBook());
    ASSERT_EQ(Label("lblNumberCountVar"), QStringLiteral("共3个号码"));
    // The rest of the list goes straight into the tab's table: a workbook this long would take
    // most of the test to write and read.
    Statement fill(env.dm().Db(),
                   QStringLiteral("insert into tmpCustomerExcel (field1,field2,field3) with recursive n(i) as "
                                  "(select 1 union all select i+1 from n where i<?) "
                                  "select printf('139%08d',i),'名'||i,i from n"));
    fill.bind(1, kRows - 3);
    ASSERT_TRUE(fill.exec()) << fill.errorText().toStdString();
    // The model is reloaded so it sees the rows written past it.
    tab->Recipients()->Reload();
    ASSERT_EQ(tab->Recipients()->TotalRows(), kRows);
    Note()->setPlainText(QStringLiteral("{姓名}您好，本周八折"));
    // Enough units on the product for every row.
    ASSERT_TRUE(env.gateway()->LoadState(QByteArrayLiteral(
        R"({"accounts":[{"account":"demo","password":"demo123","agent":true,"products":[)"
        R"({"id":"1001","name":"行业短信","balance":1000000},{"id":"1002","name":"营销短信","balance":1200}]}]})")));

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setInterval(20);
    // Each timeout records the gap since the previous one; a gap much longer than the 20 ms
    // interval means the UI thread could not run events.
    QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] {
        longest = qMax(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    ticks.start();
    env.messages.queuedAnswers = {false}; // the checks find no signature: "取消"
    Send();
    ticks.stop();
    // The gap from the last tick to the end of the send also counts.
    longest = qMax(longest, clock.elapsed() - last);

    const QStringList asked = env.messages.Texts(Kind::Conf);
    ASSERT_EQ(asked.size(), 1) << env.messages.AllTexts().join(u'\n').toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("已排除1个退订号码"))) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("缺少签名"))) << asked[0].toStdString();
    EXPECT_TRUE(Submissions().isEmpty());
    EXPECT_TRUE(Query(QStringLiteral("select ID from SmsRecords"), 1).isEmpty());
    // Only the listed row leaves, so kRows-1 rows remain.
    EXPECT_TRUE(WaitFor([this] { return tab->Recipients()->TotalRows() == kRows - 1; }));
    std::cout << "counted " << kRows << " rows in " << clock.elapsed() << " ms, longest pause of the UI thread "
              << longest << " ms" << std::endl;
    // The send must take over 300 ms, longer than the 250 ms limit on a pause, or a blocked thread
    // could not be told from a free one.
    EXPECT_GT(clock.elapsed(), 300) << "too few rows to tell a blocked thread from a free one";
    EXPECT_LT(longest, 250);
}

TEST_F(SendSmsVarTest, CustomerSourceAddsTheCustomersOfGroups)
{
    StartWindow();
    TDataModule1 &dm = env.dm();
    // Parent 0 makes the shop group top-level; the vip group sits under it, and kA is a customer
    // of both groups.
    const qint64 shop = TCustomerType::AddType(dm, 0, QStringLiteral("门店"));
    const qint64 vip = TCustomerType::AddType(dm, shop, QStringLiteral("会员"));
    AddCustomer(shop, kA, QStringLiteral("张三"), QStringLiteral("先生"));
    AddCustomer(vip, kB, QStringLiteral("O'Neil"), QStringLiteral("女士"));
    AddCustomer(vip, kA, QStringLiteral("张三"), QStringLiteral("先生"));

    W<QRadioButton>("optFromCustomerInfoVar")->click();
    // The customer source offers fixed variables: number, name and title.
    EXPECT_EQ(Variables(), (QStringList{QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("称呼")}));
    EXPECT_TRUE(W<QWidget>("pnlCustomers")->isVisible());
    EXPECT_FALSE(W<QWidget>("lblCloseCustomers")->isVisible()) << "the panel follows the source here";
    EXPECT_FALSE(Path()->isEnabled());
    EXPECT_FALSE(W<QPushButton>("btnReloadExcelFileVar")->isEnabled());
    QTreeWidget *tree = form->CustomerTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // The test uses the second top-level item as the shop group.
    QTreeWidgetItem *shopItem = tree->topLevelItem(1);

    tree->setCurrentItem(shopItem);
    // Adds the current group and its children: kA from the shop, and kB and kA from vip; kA is
    // added once, which gives 2 numbers.
    form->TreeAddCurrentAndChildrenAction()->trigger();
    EXPECT_EQ(Label("lblNumberCountVar"), QStringLiteral("共2个号码"));
    // Adding the same groups again finds only numbers already present, so the count stays at 2.
    form->TreeAddCurrentAndChildrenAction()->trigger();
    EXPECT_EQ(Label("lblNumberCountVar"), QStringLiteral("共2个号码")) << "the same groups again add nothing";
    ASSERT_TRUE(WaitFor([this] { return tab->Recipients()->rowCount() == 2; }));
    EXPECT_EQ(GridRows(), (QList<QStringList>{{kA, QStringLiteral("张三"), QStringLiteral("先生")},
                                              {kB, QStringLiteral("O'Neil"), QStringLiteral("女士")}}));

    // The normal tab hides the panel (and gets its close link back); returning shows it.
    form->SendTabs()->setCurrentIndex(TFormMain::SendTabNormal);
    EXPECT_FALSE(W<QWidget>("pnlCustomers")->isVisible());
    W<QPushButton>("btnAddCustomerNormal")->click();
    EXPECT_TRUE(W<QWidget>("lblCloseCustomers")->isVisible());
    form->SendTabs()->setCurrentIndex(TFormMain::SendTabVar);
    EXPECT_TRUE(W<QWidget>("pnlCustomers")->isVisible());
    EXPECT_EQ(tab->RecipientCount(), 2) << "coming back keeps the rows";

    // A customer's quote reaches the gateway unchanged.
    Note()->setPlainText(QStringLiteral("{称呼}{姓名}"));
    Send();
    ASSERT_EQ(Submissions().size(), 1);
    EXPECT_EQ(Submissions()[0].Param(QStringLiteral("params")),
              kA + QStringLiteral(",先生,张三;") + kB + QStringLiteral(",女士,O'Neil"));

    // The workbook source hides the panel again.
    W<QRadioButton>("optFromExcelFileVar")->click();
    EXPECT_FALSE(W<QWidget>("pnlCustomers")->isVisible());
    EXPECT_TRUE(Variables().isEmpty());
}

TEST_F(SendSmsVarTest, ClearingAndDeletingRows)
{
    StartWindow();
    // kA is in rows 0 and 2, so deleting one of them removes both.
    ChooseBook(Book({{QStringLiteral("手机"), QStringLiteral("姓名")},
                     {kA, QStringLiteral("甲")},
                     {kB, QStringLiteral("乙")},
                     {kA, QStringLiteral("甲2")},
                     {kC, QStringLiteral("丙")}}));
    ASSERT_TRUE(WaitFor([this] { return tab->Recipients()->rowCount() == 4; }));

    Grid()->clearSelection();
    W<QPushButton>("btnDeleteNumbersVar")->click();
    // Delete with no selection gives an info box and no question.
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{QStringLiteral("请选择要删除的行！")});

    // Declining keeps everything; confirming removes every row with the selected number.
    env.messages.Clear();
    // The first answer declines the button's question; the second confirms the menu's question.
    env.messages.queuedAnswers = {false, true};
    SelectRows({0});
    W<QPushButton>("btnDeleteNumbersVar")->click();
    EXPECT_EQ(tab->RecipientCount(), 4);
    W<QMenu>("popupMenuNumbersVar")->findChild<QAction *>(QStringLiteral("mnuDeleteNumbersVar"))->trigger();
    EXPECT_EQ(env.messages.Texts(Kind::Conf), (QStringList{QStringLiteral("确认要删除选中的手机号码吗？"),
                                                           QStringLiteral("确认要删除选中的手机号码吗？")}));
    // Both kA rows went, which leaves kB and kC.
    EXPECT_EQ(Label("lblNumberCountVar"), QStringLiteral("共2个号码"));
    ASSERT_TRUE(WaitFor([this] { return tab->Recipients()->rowCount() == 2; }));
    EXPECT_EQ(GridRows(), (QList<QStringList>{{kB, QStringLiteral("乙")}, {kC, QStringLiteral("丙")}}));

    env.messages.Clear();
    env.messages.queuedAnswers = {false};
    // The queued no keeps both rows; after that, confirmAnswer answers yes to the menu's clear.
    W<QPushButton>("btnClearNumbersVar")->click();
    EXPECT_EQ(tab->RecipientCount(), 2);
    env.messages.confirmAnswer = true;
    W<QMenu>("popupMenuNumbersVar")->findChild<QAction *>(QStringLiteral("mnuClearNumbersVar"))->trigger();
    // value(1) is the second question, the one from the menu, since the first came from the
    // declined button.
    EXPECT_EQ(env.messages.Texts(Kind::Conf).value(1), QStringLiteral("确认要删除所有手机号码吗？"));
    EXPECT_EQ(Label("lblNumberCountVar"), QStringLiteral("共0个号码"));
    EXPECT_EQ(tab->Recipients()->rowCount(), 0);

    // With no rows neither command asks anything.
    env.messages.Clear();
    // With no rows neither command asks anything or shows a box.
    W<QPushButton>("btnClearNumbersVar")->click();
    W<QPushButton>("btnDeleteNumbersVar")->click();
    EXPECT_TRUE(env.messages.shown.isEmpty());
}

// More recipients than the grid's model holds at once: it scrolls to the end and back showing
// the right rows, and a selection made by clicks and keys deletes through the table.
TEST_F(SendSmsVarTest, ALongListScrollsBackAndDeletesWhatIsSelectedAlsoRowsNeverRead)
{
    // 600 rows more than the model holds at once, so scrolling must drop and reload chunks.
    constexpr int kRows = TVarRecipientsModel::MaxChunks * TVarRecipientsModel::ChunkRows + 600;
    QList<QStringList> book{{QStringLiteral("手机"), QStringLiteral("姓名")}};
    QStringList numbers;
    for (int i = 0; i < kRows; ++i) {
        // Row i's number is 138 followed by i in 8 digits, so every number is unique until the
        // last row is changed below.
        numbers << QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
        book.append({numbers.last(), QStringLiteral("名%1").arg(i)});
    }
    // The last row's number is also row 10's.
    numbers.last() = numbers.at(10);
    book.last().first() = numbers.at(10);
    StartWindow();
    // The watch follows the model's signals from here on; its complaints must be empty at the end.
    const TModelWatch watch(tab->Recipients());
    ChooseBook(Book(book));
    ASSERT_TRUE(WaitFor([this] { return tab->Recipients()->rowCount() == kRows; }));

    QTableView *grid = Grid();
    QScrollBar *bar = grid->verticalScrollBar();
    // Every row in view shows its own number.
    const auto shownRight = [&] {
        const int first = grid->rowAt(0);
        const int last = grid->rowAt(grid->viewport()->height() - 1);
        for (int r = first; r >= 0 && r <= (last < 0 ? kRows - 1 : last); ++r) {
            if (grid->model()->index(r, 0).data().toString() != numbers.at(r))
                return false;
        }
        return first >= 0;
    };
    // Scrolls down a page at a time, repainting so that the model fetches the rows for each view.
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
        bar->setValue(value);
        grid->viewport()->repaint();
    }
    bar->setValue(bar->maximum());
    if (const QString dir = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR"); !dir.isEmpty())
        form->grab().save(dir + QStringLiteral("/var-long-list-end.png"));
    EXPECT_EQ(grid->rowAt(grid->viewport()->height() - 1), kRows - 1);
    EXPECT_TRUE(shownRight());
    // However far the grid has scrolled, the model holds no more than its chunk limit.
    EXPECT_LE(tab->Recipients()->HeldRows(), TVarRecipientsModel::MaxChunks * TVarRecipientsModel::ChunkRows);
    for (int value = bar->maximum(); value >= 0; value -= bar->pageStep()) {
        bar->setValue(value);
        grid->viewport()->repaint();
        // Checks the shown rows at every 40th page step on the way back up.
        if (value % (bar->pageStep() * 40) == 0) {
            EXPECT_TRUE(shownRight()) << "at " << value;
        }
    }
    bar->setValue(0);
    EXPECT_TRUE(shownRight());

    // A click on row 5 and a shift-click on row 3000: rows 5 to 3000 and, with row 10's
    // number, the last row go; the rows between were never all in memory.
    env.messages.confirmAnswer = true;
    // The click and shift-click select rows 5 to 3000; deleting removes every row with a selected
    // number, so the last row, which has row 10's number, goes too.
    ClickCell(grid, tab->Recipients()->index(5, 1));
    ClickCell(grid, tab->Recipients()->index(3000, 1), Qt::ShiftModifier);
    W<QPushButton>("btnDeleteNumbersVar")->click();
    EXPECT_EQ(env.messages.Texts(Kind::Conf), QStringList{QStringLiteral("确认要删除选中的手机号码吗？")});
    QList<QStringList> left;
    // The expected rows are 0 to 4 and 3001 to kRows-2; book is offset by 1 because its row 0
    // holds the titles.
    for (int i = 0; i < kRows - 1; ++i) {
        if (i < 5 || i > 3000)
            left.append({numbers.at(i), book.at(i + 1).at(1)});
    }
    ASSERT_EQ(tab->Recipients()->rowCount(), left.size());
    EXPECT_EQ(GridRows(), left);
    EXPECT_EQ(Label("lblNumberCountVar"), QStringLiteral("共%1个号码").arg(left.size()));

    // Ctrl+A and "删除": every row goes.
    SelectAllByKeys(grid);
    W<QPushButton>("btnDeleteNumbersVar")->click();
    EXPECT_EQ(tab->Recipients()->rowCount(), 0);
    EXPECT_EQ(Label("lblNumberCountVar"), QStringLiteral("共0个号码"));
    EXPECT_EQ(watch.Complaints().join(u'\n').toStdString(), "");
}

TEST_F(SendSmsVarTest, ASignInWithAnotherAccountEmptiesTheTab)
{
    StartWindow();
    ChooseBook(ThreeRowBook());
    Note()->setPlainText(QStringLiteral("{姓名}"));
    // The new account has one product, so the combo ends with one entry, and the reset asks
    // nothing.
    tab->ResetForUser({QStringLiteral("营销短信")});
    EXPECT_EQ(Note()->toPlainText(), QString());
    EXPECT_EQ(Path()->text(), QString());
    EXPECT_TRUE(Variables().isEmpty());
    EXPECT_EQ(tab->RecipientCount(), 0);
    EXPECT_EQ(W<QComboBox>("cmbSmsProductVar")->count(), 1);
    EXPECT_TRUE(env.messages.shown.isEmpty());
}

TEST_F(SendSmsVarTest, TemplateComesFromTheLibrary)
{
    // Without a template library the button says so.
    StartWindow();
    W<QPushButton>("btnInsertShortSmsNoteVar")->click();
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{QStringLiteral("插入短语：此功能尚未提供！")});
    // The first window is destroyed before a second one is built with the library.
    form.reset();

    TFakeTemplatePicker templates;
    // The fake sets the chosen text and returns true, as an accepted choice; the note takes that
    // text as its whole content.
    templates.answer = [](QString &text) {
        text = QStringLiteral("【店】{姓名}您好");
        return true;
    };
    StartWindow(&templates);
    W<QPushButton>("btnInsertShortSmsNoteVar")->click();
    EXPECT_EQ(Note()->toPlainText(), QStringLiteral("【店】{姓名}您好"));
    // The window that holds the picker is destroyed while templates is still in scope.
    form.reset();
}

// Not a check: writes pictures of the tab for a person to look at, when asked to.
TEST_F(SendSmsVarTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set TELVORO_SCREENSHOT_DIR to write screenshots";
    StartWindow();
    QList<QStringList> rows{
        {QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("金额"), QStringLiteral("到期日")}};
    // 40 rows with distinct numbers, names, amounts and days, enough to fill the grid in the
    // picture.
    for (int i = 0; i < 40; ++i)
        rows.append({QStringLiteral("1380013%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("客户%1").arg(i + 1),
                     QString::number(100 + i * 7),
                     QStringLiteral("2026-06-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))});
    ChooseBook(Book(rows));
    Note()->setPlainText(
        QStringLiteral("【小店】{姓名}您好，您的会员卡余额{金额}元，将于{到期日}到期，欢迎到店续卡。退订回T"));
    // The short wait lets the window lay out and paint before it is grabbed.
    QTest::qWait(200);
    form->grab().save(dir + QStringLiteral("/send-var-excel.png"));
    Preview([&](TDlgSmsVarPreview &dlg) {
        QTest::qWait(200);
        dlg.grab().save(dir + QStringLiteral("/send-var-preview.png"));
    });
    W<QRadioButton>("optFromCustomerInfoVar")->click();
    QTest::qWait(200);
    form->grab().save(dir + QStringLiteral("/send-var-customers.png"));
}

} // namespace
