// The sub-account dialogs on real widgets against the loopback gateway (agent "demo" with the
// products 1001 行业短信 5000 and 1002 营销短信 1200, sub-accounts shop01 holding 300 of 1001
// and shop02 holding nothing), with the recording message boxes.

#include "../templates/TemplateTestHelpers.h"
#include "gui/GuiTestEnv.h"

#include "gui/app/FormMain.h"
#include "gui/subaccounts/DlgAddSubAccount.h"
#include "gui/subaccounts/DlgSubAccount.h"
#include "gui/subaccounts/DlgSubscribeSubProduct.h"
#include "gui/subaccounts/SubAccountCommand.h"
#include "gui/widgets/TarnImageButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QKeyEvent>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = TMessageService::Kind;

// Builds a fault that makes the loopback gateway answer with status `code`. The tests pass it to
// FailNext, and they rely on only the next call being refused: after the refusal in the delete
// test, the following delete click goes through.
TSimFault Status(int code)
{
    TSimFault f;
    f.kind = TSimFault::Kind::Status;
    f.value = code;
    return f;
}

/// Every row of a list as its cells joined by "|".
QStringList Rows(const QTreeWidget *list)
{
    // Cells are taken in column order, so a sub-account row reads "account|name|code". An empty
    // list yields an empty QStringList, which the tests use to check that a list was cleared.
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        rows << cells.join(u'|');
    }
    return rows;
}

/// Types `text` a character at a time, as key presses carrying that character.
void Type(QWidget *w, const QString &text)
{
    // Each character is sent as a KeyPress with no key code and no release. The character goes
    // through the box's own handling of typed input, which setText on a QLineEdit would skip. The
    // printable-ASCII and two-digit checks below depend on that.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

/// Saves a picture of `w` when TELVORO_SCREENSHOT_DIR names a folder.
void Snap(QWidget &w, const QString &name)
{
    // Nothing is saved when the variable is unset or empty. The result of save is ignored, so a
    // picture that cannot be written does not fail a test.
    if (const QString dir = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR"); !dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name));
}

// Header texts in column order, for checking the columns the dialog builds per product.
QStringList Headers(const QTreeWidget *list)
{
    QStringList headers;
    for (int c = 0; c < list->columnCount(); ++c)
        headers << list->headerItem()->text(c);
    return headers;
}

/// The sub-accounts of the agent as the gateway holds them: name, extension and products.
QStringList GatewaySubs(TLoopbackGateway &gw)
{
    // Reads the gateway's own JSON state rather than the dialog, so the checks see what the
    // gateway holds. Products become "productId=sendNum" joined by commas. A sub-account with no
    // products ends in a bare "|", as in "shop01|…|801|" after its product is cancelled.
    QStringList subs;
    const QJsonArray accounts = gw->State()[u"accounts"_s].toArray();
    // Only the first account's sub-accounts are read; the agent is taken to be accounts[0].
    for (const QJsonValue &sub : accounts[0].toObject()[u"subAccounts"_s].toArray()) {
        QStringList products;
        for (const QJsonValue &p : sub[u"products"_s].toArray())
            products << p[u"productId"_s].toString() + u'=' + QString::number(p[u"sendNum"_s].toInteger());
        subs << sub[u"subAccount"_s].toString() + u'|' + sub[u"trueName"_s].toString() + u'|' +
                    sub[u"extno"_s].toString() + u'|' + products.join(u',');
    }
    return subs;
}

class SubAccountTest : public ::testing::Test
{
protected:
    // Signs in once per test before any dialog is built. Login reports success with an empty
    // string, which the assertion checks. UserName is set so the data module carries the agent's
    // name.
    void SetUp() override
    {
        ASSERT_EQ(env.sms().Login(TLoopbackGateway::Account(), TLoopbackGateway::Password(), env.gateway().UrlPrefix()),
                  QString());
        env.dm().UserName = TLoopbackGateway::Account();
    }

    // dlg is set only here; tests that never call this leave it null, and List and Button must not
    // be used in them.
    void ShowDialog()
    {
        dlg = std::make_unique<TDlgSubAccount>(env.dm(), env.sms());
        dlg->show();
        Settle();
    }

    /// Waits until the dialog's gateway calls are answered: its buttons wait while one runs.
    void Settle() { EXPECT_TRUE(WaitFor([this] { return Button("btnQuery")->isEnabled(); })); }
    /// Clicks a button of the dialog and waits for the calls it started.
    void ClickAndSettle(const char *name)
    {
        // Settle waits for btnQuery to be enabled again, so a click that starts no gateway call
        // returns at once.
        Click(Button(name));
        Settle();
    }

    QTreeWidget *List(const char *name) { return Find<QTreeWidget>(*dlg, name); }
    QPushButton *Button(const char *name) { return Find<QPushButton>(*dlg, name); }
    // Changing the current sub-account makes the dialog fetch that account's products, hence the
    // wait. SelectProduct does not wait.
    void SelectSub(int row)
    {
        List("lstSubAccount")->setCurrentItem(List("lstSubAccount")->topLevelItem(row));
        Settle();
    }
    void SelectProduct(int row) { List("lstSubProduct")->setCurrentItem(List("lstSubProduct")->topLevelItem(row)); }

    // gtest builds a new fixture for each test, so env and dlg start fresh every time.
    TGuiTestEnv env;
    std::unique_ptr<TDlgSubAccount> dlg;
};

TEST_F(SubAccountTest, ShowingListsTheAgentItsSubAccountsAndTheFirstOnesProducts)
{
    ShowDialog();
    // Two products: the account column, then name and balance per product.
    EXPECT_EQ(Headers(List("lstAccount")), QStringList({u"管理账号"_s, u"产品1"_s, u"余额"_s, u"产品2"_s, u"余额"_s}));
    // One row for the agent: the account, then name and balance for each of its two products.
    EXPECT_EQ(Rows(List("lstAccount")), QStringList{u"demo|行业短信|5000|营销短信|1200"_s});
    // Only the first three column widths are checked: 120, 160 and 100.
    EXPECT_EQ(List("lstAccount")->columnWidth(0), 120);
    EXPECT_EQ(List("lstAccount")->columnWidth(1), 160);
    EXPECT_EQ(List("lstAccount")->columnWidth(2), 100);
    EXPECT_EQ(Rows(List("lstSubAccount")), QStringList({u"shop01|张三|801"_s, u"shop02|李四|802"_s}));
    EXPECT_EQ(List("lstSubAccount")->currentItem()->text(0), u"shop01"_s);
    EXPECT_EQ(Rows(List("lstSubProduct")), QStringList{u"行业短信|300"_s});
    EXPECT_EQ(Find<QComboBox>(*dlg, "cmbSubAccount")->currentText(), u"shop01"_s);
    Snap(*dlg, u"subaccount.png"_s);

    // shop02 holds nothing, so selecting it must empty the product list rather than leave shop01's
    // rows.
    SelectSub(1);
    EXPECT_TRUE(Rows(List("lstSubProduct")).isEmpty());

    // A refused product listing says so and leaves the list empty.
    env.gateway()->FailNext(Status(112));
    SelectSub(0);
    // The error box joins the dialog's prefix, the gateway's text and its code.
    EXPECT_EQ(env.messages.Texts(Kind::Err), QStringList{u"无法获取子账号产品列表>>非代理帐号(errno: 112)"_s});
    EXPECT_TRUE(Rows(List("lstSubProduct")).isEmpty());

    // Shown again with the listing refused: the message, and no stale rows.
    env.messages.Clear();
    // Hiding and showing again makes the dialog list anew. The refused listing must clear both the
    // sub-account list and the account combo box.
    dlg->hide();
    env.gateway()->FailNext(Status(112));
    dlg->show();
    Settle();
    EXPECT_EQ(env.messages.Texts(Kind::Err), QStringList{u"无法获取子账号>>非代理帐号(errno: 112)"_s});
    EXPECT_TRUE(Rows(List("lstSubAccount")).isEmpty());
    EXPECT_EQ(Find<QComboBox>(*dlg, "cmbSubAccount")->count(), 0);
}

TEST_F(SubAccountTest, AddingChecksTheFieldsInOrderAndKeepsTheDialogOpenOnARefusal)
{
    // Fields are checked in order and the first failure is the only one reported. NoTrueName also
    // has an empty code, yet only the name message appears, and focus goes to that field's box.
    const struct
    {
        const char *name;
        const char *account, *password, *trueName, *extno;
        const char *message; // nullptr: accepted
        const char *focus;
    } cases[] = {
        {"NoAccount", "  ", "Pass1234", "店", "07", "账号不能为空！", "edtsubAccount"},
        {"NoPassword", "shop03", "", "店", "07", "密码不能为空！", "edtsubPassword"},
        {"NoTrueName", "shop03", "Pass1234", " ", "", "企业名称不能为空！", "edttrueName"},
        {"NoExtno", "shop03", "Pass1234", "店", "", "扩展码不能为空！", "edtextno"},
        {"Refused", "shop01", "Pass1234", "店", "07", "添加子账号失败>>子帐号已存在(errno: 113)", nullptr},
        {"Accepted", " shop03 ", "Pass1234", " 三店 ", "7", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        env.messages.Clear();
        // A new dialog for each case, so no text, focus or result carries over between cases.
        TDlgAddSubAccount add(env.sms());
        add.show();
        Find<QLineEdit>(add, "edtsubAccount")->setText(QString::fromUtf8(c.account));
        Find<QLineEdit>(add, "edtsubPassword")->setText(QString::fromUtf8(c.password));
        Find<QLineEdit>(add, "edttrueName")->setText(QString::fromUtf8(c.trueName));
        Find<QLineEdit>(add, "edtextno")->setText(QString::fromUtf8(c.extno));
        Click(Find<QPushButton>(add, "btnOk"));
        // Waiting for btnOk to be enabled covers both the local checks and the gateway call of the
        // Refused case.
        ASSERT_TRUE(WaitFor([&add] { return Find<QPushButton>(add, "btnOk")->isEnabled(); })) << c.name;
        // An accepted add shows no box and closes with Accepted. Every other case must show
        // exactly one box and stay visible.
        if (c.message == nullptr) {
            EXPECT_TRUE(env.messages.shown.isEmpty()) << c.name;
            EXPECT_EQ(add.result(), QDialog::Accepted) << c.name;
            continue;
        }
        EXPECT_EQ(env.messages.AllTexts(), QStringList{QString::fromUtf8(c.message)}) << c.name;
        EXPECT_TRUE(add.isVisible()) << c.name;
        // The gateway's refusal has no focus expectation, since no single field is at fault.
        if (c.focus != nullptr) {
            EXPECT_EQ(add.focusWidget(), Find<QLineEdit>(add, c.focus)) << c.name;
        }
    }
    // Trimmed values, the code with two digits, no contact mobile or signature.
    EXPECT_EQ(GatewaySubs(env.gateway()).last(), u"shop03|三店|07|"_s);
    // The last request is the add of shop03; the password goes out exactly as typed.
    const TSimRequest r = env.gateway()->LastRequest();
    EXPECT_EQ(r.Param(u"subPassword"_s), u"Pass1234"_s);
    EXPECT_EQ(r.Param(u"contactMobile"_s), QString());
    EXPECT_EQ(r.Param(u"signature"_s), QString());

    // Account and password boxes take printable ASCII only; the code two digits.
    TDlgAddSubAccount add(env.sms());
    add.show();
    auto *account = Find<QLineEdit>(add, "edtsubAccount");
    // "ab店c!" becomes "abc!": the non-ASCII character is dropped and the printable "!" is kept.
    Type(account, u"ab店c!"_s);
    EXPECT_EQ(account->text(), u"abc!"_s);
    auto *extno = Find<QLineEdit>(add, "edtextno");
    // "x1y23" becomes "12": letters are dropped, and the third digit is refused once two are in.
    Type(extno, u"x1y23"_s);
    EXPECT_EQ(extno->text(), u"12"_s);
}

TEST_F(SubAccountTest, NewAccountProposesTheNextCodeAndReloadsTheList)
{
    ShowDialog();
    QString proposed;
    // The handler is set before the click that opens the add dialog. It reads the proposed code
    // first, then fills the other fields and leaves the code as proposed.
    WhenModal<TDlgAddSubAccount>([&proposed](TDlgAddSubAccount *add) {
        proposed = Find<QLineEdit>(*add, "edtextno")->text();
        Snap(*add, u"subaccount-add.png"_s);
        Find<QLineEdit>(*add, "edtsubAccount")->setText(u"shop03"_s);
        Find<QLineEdit>(*add, "edtsubPassword")->setText(u"Pass1234"_s);
        Find<QLineEdit>(*add, "edttrueName")->setText(u"三店"_s);
        Click(Find<QPushButton>(*add, "btnOk"));
    });
    ClickAndSettle("btnAddSubAccount");
    // Codes 801 and 802 count as 01 and 02.
    EXPECT_EQ(proposed, u"03"_s);
    // After the add, the list is reloaded from the gateway, so the new row and a third combo box
    // entry appear.
    EXPECT_EQ(Rows(List("lstSubAccount")).last(), u"shop03|三店|03"_s);
    EXPECT_EQ(Find<QComboBox>(*dlg, "cmbSubAccount")->count(), 3);
}

TEST_F(SubAccountTest, DeletingAsksFirstQuotingTheAccount)
{
    ShowDialog();
    // With no row selected, Delete only shows the info box and asks nothing.
    List("lstSubAccount")->clearSelection();
    Click(Button("btnDeleteSubAccount"));
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{u"请选择要删除的账号！"_s});

    env.messages.Clear();
    SelectSub(1);
    // Answering No to the confirmation leaves both sub-accounts at the gateway.
    env.messages.queuedAnswers = {false};
    Click(Button("btnDeleteSubAccount"));
    EXPECT_EQ(env.messages.Texts(Kind::Conf), QStringList{u"确认要删除子账号“shop02”吗？"_s});
    EXPECT_EQ(GatewaySubs(env.gateway()).size(), 2);

    // With no queued answer left, the confirmation lets the delete go ahead. Its gateway call is
    // refused, and the list keeps both rows.
    env.gateway()->FailNext(Status(114));
    ClickAndSettle("btnDeleteSubAccount");
    EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{u"删除子账号失败>>子帐号不存在(errno: 114)"_s});
    EXPECT_EQ(Rows(List("lstSubAccount")).size(), 2);

    // This time the delete succeeds; shop01 and its 300 of product 1001 are untouched.
    ClickAndSettle("btnDeleteSubAccount");
    EXPECT_EQ(GatewaySubs(env.gateway()), QStringList{u"shop01|张三|801|1001=300"_s});
    EXPECT_EQ(Rows(List("lstSubAccount")), QStringList{u"shop01|张三|801"_s});
}

TEST_F(SubAccountTest, RechargeMovesBalanceAndRefreshesBothLists)
{
    ShowDialog();
    int refreshed = 0;
    // The balance refresh is replaced by a counting stub that queries at once and then calls done.
    // The count shows one refresh after the recharge and none after the cancelled dialog.
    dlg->RefreshBalance = [this, &refreshed](const std::function<void()> &done) {
        ++refreshed;
        env.sms().QueryBalance();
        done();
    };
    SelectSub(1);
    QStringList offered;
    int preselected = -1;
    // The handler records the offered products and the preselected index. It then picks the second
    // product, 1002, with an amount of 200.
    WhenModal<TDlgSubscribeSubProduct>([&](TDlgSubscribeSubProduct *sub) {
        auto *products = Find<QComboBox>(*sub, "cmbProduct");
        for (int i = 0; i < products->count(); ++i)
            offered << products->itemText(i);
        preselected = products->currentIndex();
        products->setCurrentIndex(1);
        Find<QLineEdit>(*sub, "edtSendNum")->setText(u"200"_s);
        Snap(*sub, u"subaccount-recharge.png"_s);
        Click(Find<QPushButton>(*sub, "btnOk"));
    });
    ClickAndSettle("btnSubscribe");
    EXPECT_EQ(offered, QStringList({u"行业短信"_s, u"营销短信"_s}));
    // shop02 has no product row to select, so the first product is proposed.
    EXPECT_EQ(preselected, 0);
    // The 200 moves from the agent to shop02: 1200 − 200 = 1000.
    EXPECT_EQ(env.gateway()->Balance(u"demo"_s, u"1002"_s), 1000);
    EXPECT_EQ(GatewaySubs(env.gateway()).last(), u"shop02|李四|802|1002=200"_s);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(Rows(List("lstAccount")), QStringList{u"demo|行业短信|5000|营销短信|1000"_s});
    EXPECT_EQ(Rows(List("lstSubProduct")), QStringList{u"营销短信|200"_s});

    // With a product row selected, that product is proposed.
    SelectProduct(0);
    // shop02's only product row is now product 1002, so index 1 is preselected. Rejecting sends
    // nothing and triggers no refresh.
    WhenModal<TDlgSubscribeSubProduct>([&](TDlgSubscribeSubProduct *sub) {
        preselected = Find<QComboBox>(*sub, "cmbProduct")->currentIndex();
        sub->reject();
    });
    Click(Button("btnSubscribe"));
    EXPECT_EQ(preselected, 1);
    EXPECT_EQ(refreshed, 1);
}

TEST_F(SubAccountTest, RechargeRefusesMissingAmountsAndSendsAReductionWithAMinus)
{
    const struct
    {
        const char *name;
        bool products;
        const char *amount;
        bool down;
        const char *message;
        const char *sendNum; // what reached the gateway; nullptr: nothing
    } cases[] = {
        {"NoProduct", false, "10", false, "请选择产品！", nullptr},
        {"NoAmount", true, "", false, "请输入额度！", nullptr},
        {"Zero", true, "00", false, "请输入额度！", nullptr},
        // A reduction beyond what the sub-account holds: the refusal keeps the dialog open.
        {"Reduction", true, "500", true, "充值失败>>代理帐号余额不足(errno: 109)", "-500"},
        {"TooMuch", true, "999999", false, "充值失败>>代理帐号余额不足(errno: 109)", "999999"},
    };
    // Requests are cleared per case, so the empty check sees only this case's calls.
    for (const auto &c : cases) {
        env.messages.Clear();
        env.gateway()->ClearRequests();
        TDlgSubscribeSubProduct sub(env.sms());
        // The dialog is used alone: the sub-account is set directly and no main dialog is shown.
        sub.SubAccount = u"shop01"_s;
        // NoProduct gets an empty product list, which the OK click must refuse before any call.
        sub.SetProducts(c.products ? env.sms().Products() : QList<TSmsProductInfo>{}, QString());
        sub.show();
        Find<QLineEdit>(sub, "edtSendNum")->setText(QString::fromLatin1(c.amount));
        // With chkDown checked the amount goes out with a minus sign: "500" becomes "-500". "00"
        // counts as zero and is refused like an empty amount.
        Find<QCheckBox>(sub, "chkDown")->setChecked(c.down);
        Click(Find<QPushButton>(sub, "btnOk"));
        ASSERT_TRUE(WaitFor([&sub] { return Find<QPushButton>(sub, "btnOk")->isEnabled(); })) << c.name;
        EXPECT_EQ(env.messages.AllTexts(), QStringList{QString::fromUtf8(c.message)}) << c.name;
        // The dialog stays open on every refusal, local or from the gateway.
        EXPECT_TRUE(sub.isVisible()) << c.name;
        if (c.sendNum == nullptr) {
            EXPECT_TRUE(env.gateway()->Requests().isEmpty()) << c.name;
        } else {
            EXPECT_EQ(env.gateway()->LastRequest().Param(u"sendNum"_s), QString::fromLatin1(c.sendNum)) << c.name;
            EXPECT_EQ(env.gateway()->LastRequest().Param(u"subAccount"_s), u"shop01"_s) << c.name;
        }
    }
    // None of the cases changed what shop01 holds.
    EXPECT_EQ(GatewaySubs(env.gateway()).first(), u"shop01|张三|801|1001=300"_s);
}

TEST_F(SubAccountTest, CancellingAProductAsksFirstAndGivesTheBalanceBack)
{
    ShowDialog();
    // With no product row selected, Unsubscribe only shows the info box.
    Click(Button("btnUnsubscribe"));
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{u"请选择要退订的产品！"_s});

    env.messages.Clear();
    SelectProduct(0);
    // The confirmation comes first, then the refused call, so both texts are recorded. The product
    // row stays.
    env.gateway()->FailNext(Status(111));
    ClickAndSettle("btnUnsubscribe");
    EXPECT_EQ(env.messages.AllTexts(),
              QStringList({u"确认要退订产品“行业短信”吗？"_s, u"产品退订失败>>无此产品(errno: 111)"_s}));
    EXPECT_EQ(Rows(List("lstSubProduct")), QStringList{u"行业短信|300"_s});

    ClickAndSettle("btnUnsubscribe");
    // The cancelled 300 returns to the agent: 5000 + 300 = 5300. The agent row in lstAccount shows
    // it too.
    EXPECT_EQ(env.gateway()->Balance(u"demo"_s, u"1001"_s), 5300);
    EXPECT_EQ(GatewaySubs(env.gateway()).first(), u"shop01|张三|801|"_s);
    EXPECT_TRUE(Rows(List("lstSubProduct")).isEmpty());
    EXPECT_EQ(Rows(List("lstAccount")), QStringList{u"demo|行业短信|5300|营销短信|1200"_s});
}

TEST_F(SubAccountTest, ReportListsTheDaysWithTheirSums)
{
    ShowDialog();
    auto *tabs = Find<QTabWidget>(*dlg, "pcSubAccount");
    // The report is the second tab, and it must be enabled once the dialog is shown.
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(tabs->currentWidget()->isEnabled());
    auto *start = Find<QDateEdit>(*dlg, "dtStart");
    auto *end = Find<QDateEdit>(*dlg, "dtEnd");
    auto *grid = Find<QTableWidget>(*dlg, "grdAgentReport");

    start->setDate(QDate(2024, 4, 1));
    end->setDate(QDate(2024, 3, 1));
    // A start after the end is refused locally with an info box, before any gateway call.
    Click(Button("btnQuery"));
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{u"结束日期应大于等于起始日期！"_s});

    env.messages.Clear();
    start->setDate(QDate(2024, 3, 1));
    end->setDate(QDate(2024, 3, 31));
    ClickAndSettle("btnQuery");
    // On failure the assertion prints the texts of any boxes shown.
    ASSERT_TRUE(env.messages.shown.isEmpty()) << env.messages.AllTexts().join(u'\n').toStdString();
    // Only the chosen sub-account's day (shop02 sent 10 that day too), then the sums.
    ASSERT_EQ(grid->rowCount(), 2);
    // Joins every column of a grid row, hidden ones included. Each cell must hold an item.
    const auto row = [grid](int r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells << grid->item(r, c)->text();
        return cells.join(u'|');
    };
    // A single day, so the sums row repeats its numbers.
    EXPECT_EQ(row(0), u"2024-03-01|40|39|1"_s);
    EXPECT_EQ(row(1), u"总计：|40|39|1"_s);
    // Columns 2 and 3 still hold 39 and 1, but they are hidden.
    EXPECT_TRUE(grid->isColumnHidden(2) && grid->isColumnHidden(3));
    EXPECT_EQ(grid->item(0, 1)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    Snap(*dlg, u"subaccount-report.png"_s);

    // Another sub-account and a range without sends: only the zero sums, not the last rows.
    Find<QComboBox>(*dlg, "cmbSubAccount")->setCurrentText(u"shop02"_s);
    start->setDate(QDate(2026, 1, 1));
    end->setDate(QDate(2026, 12, 31));
    ClickAndSettle("btnQuery");
    ASSERT_TRUE(env.messages.shown.isEmpty()) << env.messages.AllTexts().join(u'\n').toStdString();
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(row(0), u"总计：|0|0|0"_s);

    // A refused query shows the error and empties the grid, leaving no total row.
    env.gateway()->FailNext(Status(115));
    ClickAndSettle("btnQuery");
    EXPECT_EQ(env.messages.Texts(Kind::Err), QStringList{u"查询失败>>日期格式错误(errno: 115)"_s});
    EXPECT_EQ(grid->rowCount(), 0);
}

TEST_F(SubAccountTest, ToolbarButtonRefreshesTheBalanceSilentlyThenOpensTheDialog)
{
    // The main form is never shown; only the toolbar button is installed and used.
    TFormMain form(env.dm(), env.sms());
    InstallSubAccounts(form, env.dm(), env.sms());
    // Requests are cleared so that only the calls made by the click are counted.
    env.gateway()->ClearRequests();
    QStringList paths;
    WhenModal<TDlgSubAccount>([&](TDlgSubAccount *shown) {
        // The dialog lists its sub-accounts on a worker: wait until the answer is in.
        WaitFor([shown] { return Find<QPushButton>(*shown, "btnQuery")->isEnabled(); });
        for (const TSimRequest &r : env.gateway()->Requests())
            paths << r.path;
        shown->reject();
    });
    emit Find<TTarnImageButton>(form, "btnSubAccountManager")->clicked();
    // paths fills only when the handler has run. The balance query must come before the agent
    // management call, and no box may appear.
    ASSERT_TRUE(WaitFor([&paths] { return !paths.isEmpty(); }));
    ASSERT_GE(paths.size(), 2);
    EXPECT_EQ(paths[0], u"/msg/QueryBalanceNew"_s);
    EXPECT_EQ(paths[1], u"/msg/AgentUserManage"_s);
    EXPECT_TRUE(env.messages.shown.isEmpty()) << env.messages.AllTexts().join(u'\n').toStdString();
}

} // namespace
