// The customer page inside the signed-in main window: "添加到发送" puts the selected numbers,
// each once, on the normal sending tab and shows it, and group changes reload the window's own
// group tree.

#include "gui/GuiTestEnv.h"
#include "gui/SignedInWindow.h"

#include "gui/app/FormMain.h"
#include "gui/customers/CustomerPage.h"
#include "gui/customers/CustomerListModel.h"
#include "core/customers/CustomerStore.h"
#include "core/customers/CustomerType.h"
#include "gui/customers/FrmCustomer.h"
#include "gui/sending/FrmSendSmsNormal.h"
#include "gui/sending/SendPage.h"
#include "gui/widgets/InputBox.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include "gui/app/DlgLogin.h"
#include <QAction>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class OneAnswerInputBox final : public TInputBox
{
public:
    explicit OneAnswerInputBox(QString answer) : m_answer(std::move(answer)) { Install(this); }
    ~OneAnswerInputBox() override { Install(nullptr); }
    bool GetText(QWidget *, const QString &, const QString &, QString &value) override
    {
        value = m_answer;
        return true;
    }

private:
    QString m_answer;
};

TEST(CustomerPageInWindow, SendsSelectedCustomersAndReloadsTheWindowsTree)
{
    TGuiTestEnv env;
    TFormMain form(env.dm(), env.sms());
    TFrmSendSmsNormal *normal = InstallSendSmsNormal(form, env.dm(), env.sms());
    TFrmCustomer *page = InstallFrmCustomer(form, env.dm());
    ASSERT_TRUE(StartSignedIn(form));
    form.show();
    form.Navigate(TFormMain::PageCustomer);

    // Two groups hold the same number; the whole account is listed by a blank search with no
    // group selected.
    const qint64 root = TCustomerType::LoadTypes(env.dm()).value(0).ID;
    ASSERT_GT(root, 0);
    const qint64 other = TCustomerType::AddType(env.dm(), 0, QStringLiteral("其他"));
    TCustomerStore store(env.dm());
    for (const auto &[typeId, number] : {std::pair{root, QStringLiteral("13800000001")},
                                         std::pair{root, QStringLiteral("13800000002")},
                                         std::pair{other, QStringLiteral("13800000001")}}) {
        qint64 id = 0;
        ASSERT_EQ(store.SaveCustomer(id, typeId, {{QStringLiteral("MobileNumber"), number}}),
                  TCustomerStore::TSaveResult::Saved);
    }
    page->ShowCustomPrompts(QStringLiteral("Birthday"));
    page->findChild<QPushButton *>(QStringLiteral("btnSearch"))->click();
    TCustomerListModel *model = page->ListModel();
    ASSERT_EQ(model->rowCount(), 3);

    QTableView *grid = nullptr;
    for (QTableView *view : page->findChildren<QTableView *>(QStringLiteral("DBGridEh1"))) {
        if (view->model() == model)
            grid = view;
    }
    ASSERT_NE(grid, nullptr);
    // Nothing selected: a message, and the sending page is not shown.
    grid->clearSelection();
    page->AddSelectedToSend();
    EXPECT_EQ(env.messages.Texts(TMessageService::Kind::Info), QStringList{QStringLiteral("请选择要添加的客户！")});
    EXPECT_EQ(form.CurrentPage(), TFormMain::PageCustomer);

    grid->selectAll();
    page->findChild<QAction *>(QStringLiteral("mnuAddToSend"))->trigger();
    EXPECT_EQ(form.CurrentPage(), TFormMain::PageSendSms);
    EXPECT_EQ(form.SendTabs()->currentIndex(), TFormMain::SendTabNormal);
    ASSERT_TRUE(WaitFor([normal] { return !normal->IsLoading(); }));
    EXPECT_EQ(normal->Numbers(), (QStringList{QStringLiteral("13800000001"), QStringLiteral("13800000002")}));

    // A new group from the page's menu shows up in the window's own group tree.
    form.CustomerChanged();
    const int before = form.CustomerTree()->topLevelItemCount();
    EXPECT_EQ(before, 2);
    {
        OneAnswerInputBox answer(QStringLiteral("新分组"));
        page->findChild<QAction *>(QStringLiteral("mnuAddRootType"))->trigger();
    }
    ASSERT_EQ(form.CustomerTree()->topLevelItemCount(), before + 1);
    EXPECT_EQ(form.CustomerTree()->topLevelItem(before)->text(0), QStringLiteral("新分组"));
}

// Ctrl+F goes to the customer search from anywhere in the window, the customer page itself
// included, with the last search selected so typing replaces it; another account starts with an
// empty search.
TEST(CustomerPageInWindow, CtrlFGoesToTheSearchBoxAndAnotherAccountStartsWithoutTheSearch)
{
    TGuiTestEnv env;
    TFormMain form(env.dm(), env.sms());
    TFrmCustomer *page = InstallFrmCustomer(form, env.dm());
    ASSERT_TRUE(StartSignedIn(form));
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto *search = page->findChild<QLineEdit *>(QStringLiteral("edtSearch"));
    ASSERT_TRUE(search);
    search->setText(QStringLiteral("张"));

    for (const TFormMain::TPageIndex from : {TFormMain::PageSmsRecords, TFormMain::PageCustomer}) {
        SCOPED_TRACE(int(from));
        form.Navigate(from);
        QWidget *focus = from == TFormMain::PageCustomer ? page->findChild<QTreeWidget *>() : static_cast<QWidget *>(&form);
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(form.CurrentPage(), TFormMain::PageCustomer);
        EXPECT_TRUE(search->hasFocus());
        EXPECT_EQ(search->selectedText(), QStringLiteral("张")) << "typing replaces the last search";
    }

    // Showing the window again (from the tray) keeps the search; another account does not.
    form.hide();
    form.show();
    EXPECT_EQ(search->text(), QStringLiteral("张"));
    form.SetSignInRunner([](TDlgLogin &dlg) {
        dlg.show();
        dlg.findChild<QComboBox *>(QStringLiteral("cmbAccount"))->setEditText(TLoopbackGateway::PlainAccount());
        dlg.findChild<QLineEdit *>(QStringLiteral("edtPswd"))->setText(TLoopbackGateway::PlainPassword());
        dlg.findChild<QPushButton *>(QStringLiteral("suiButton1"))->click();
        WaitFor([&dlg] { return !dlg.IsBusy(); });
        dlg.hide();
        return dlg.result();
    });
    form.SwitchUser();
    ASSERT_EQ(env.dm().UserName, TLoopbackGateway::PlainAccount());
    EXPECT_EQ(search->text(), QString());
    form.hide();
}

} // namespace
