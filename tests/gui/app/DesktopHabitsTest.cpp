// Keyboard habits of the whole program: F5 reloads the current page, Esc closes every dialog,
// and Tab walks each dialog's controls in reading order.

#include "gui/CountingPage.h"
#include "gui/GuiTestEnv.h"
#include "gui/SignedInWindow.h"

#include "gui/app/DlgAbout.h"
#include "gui/app/DlgLogin.h"
#include "gui/app/DlgModifyPassword.h"
#include "gui/app/DlgSetting.h"
#include "gui/app/FormMain.h"
#include "gui/customers/DlgAdSearch.h"
#include "gui/customers/DlgChooseType.h"
#include "gui/customers/DlgCustomerFieldDefines.h"
#include "gui/customers/DlgCustomerInfo.h"
#include "gui/customers/DlgImportCustomer.h"
#include "gui/optout/DlgOptoutList.h"
#include "gui/records/DlgQueryReport.h"
#include "gui/reminders/DlgCustomPrompt.h"
#include "gui/sending/DlgSmsVarPreview.h"
#include "gui/subaccounts/DlgAddSubAccount.h"
#include "gui/subaccounts/DlgSubAccount.h"
#include "gui/subaccounts/DlgSubscribeSubProduct.h"
#include "gui/templates/DlgImportSmsNote.h"
#include "gui/templates/DlgSmsNote.h"
#include "gui/templates/DlgSmsNotes.h"
#include "gui/tools/DlgImportMobileNumber.h"
#include "gui/tools/DlgQueryMobileCode.h"

#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace {

TEST(DesktopHabitsTest, F5ReloadsTheCurrentPage)
{
    // Only three pages get a counting page; the others stay null in the array below, and
    // reloadCounts reports zero for them.
    TGuiTestEnv env;
    TFormMain form(env.dm(), env.sms());
    std::array<TCountingPage *, TFormMain::PageCount> pages{};
    for (int page : {TFormMain::PagePrompt, TFormMain::PageCustomer, TFormMain::PageSmsRecords}) {
        pages[page] = new TCountingPage;
        form.InstallPage(TFormMain::TPageIndex(page), *pages[page]);
    }
    // What each page was asked to reload, whichever call it was.
    const auto reloadCounts = [&pages] {
        // A page counts as reloaded whether it was reached through initDatas or load, so the two
        // counters are summed.
        std::array<int, TFormMain::PageCount> counts{};
        for (int i = 0; i < TFormMain::PageCount; ++i)
            counts[i] = pages[i] ? pages[i]->initDatas + pages[i]->load : 0;
        return counts;
    };
    // Sign-in comes before the form is shown, and the window must be active before any key click
    // is sent.
    ASSERT_TRUE(StartSignedIn(form));
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    for (int page : {TFormMain::PagePrompt, TFormMain::PageCustomer, TFormMain::PageSmsRecords}) {
        form.Navigate(TFormMain::TPageIndex(page));
        // The counts are taken just before and just after F5; on PageCustomer, for example, only
        // that entry may rise, and by exactly one, so reloading a second page as well, or
        // reloading twice, fails.
        const auto before = reloadCounts();
        QTest::keyClick(&form, Qt::Key_F5);
        const auto after = reloadCounts();
        for (int other = 0; other < TFormMain::PageCount; ++other)
            EXPECT_EQ(after[other], before[other] + (other == page ? 1 : 0)) << "F5 on page " << page;
    }

    // On the sending page F5 asks the gateway for the balances again.
    form.Navigate(TFormMain::PageSendSms);
    // Requests left from sign-in are cleared so that only what F5 sends is seen.
    env.gateway()->ClearRequests();
    QTest::keyClick(&form, Qt::Key_F5);
    // The request may come after keyClick returns, so the check polls with WaitFor rather than
    // testing once.
    EXPECT_TRUE(WaitFor([&env] { return !env.gateway()->Requests().isEmpty(); }));
    EXPECT_TRUE(env.messages.shown.isEmpty()) << "a refresh that worked says nothing";
}

// One dialog to check: a name for the failure messages and a factory that builds a fresh dialog
// from the environment.
struct TDialogCase
{
    const char *name;
    std::function<std::unique_ptr<QDialog>(TGuiTestEnv &)> make;
};

// The helpers differ only in which parts of the environment the dialog's constructor takes: the
// data module, the SMS object, both or none.
template <class T> std::function<std::unique_ptr<QDialog>(TGuiTestEnv &)> WithDm()
{
    return [](TGuiTestEnv &env) { return std::make_unique<T>(env.dm()); };
}
template <class T> std::function<std::unique_ptr<QDialog>(TGuiTestEnv &)> WithSms()
{
    return [](TGuiTestEnv &env) { return std::make_unique<T>(env.sms()); };
}
template <class T> std::function<std::unique_ptr<QDialog>(TGuiTestEnv &)> WithBoth()
{
    return [](TGuiTestEnv &env) { return std::make_unique<T>(env.dm(), env.sms()); };
}
template <class T> std::function<std::unique_ptr<QDialog>(TGuiTestEnv &)> Plain()
{
    return [](TGuiTestEnv &) { return std::make_unique<T>(); };
}

const TDialogCase kDialogs[] = {
    {"DlgLogin", WithBoth<TDlgLogin>()},
    {"DlgSetting", WithDm<TDlgSetting>()},
    {"DlgAbout", WithDm<TDlgAbout>()},
    {"DlgModifyPassword", WithSms<TDlgModifyPassword>()},
    {"DlgImportMobileNumber", Plain<TDlgImportMobileNumber>()},
    {"DlgQueryMobileCode", WithDm<TDlgQueryMobileCode>()},
    {"DlgImportSmsNote", Plain<TDlgImportSmsNote>()},
    {"DlgSmsNote", Plain<TDlgSmsNote>()},
    {"DlgSmsNotes", WithDm<TDlgSmsNotes>()},
    {"DlgAdSearch", Plain<TDlgAdSearch>()},
    {"DlgChooseType", WithDm<TDlgChooseType>()},
    {"DlgCustomerFieldDefines", WithDm<TDlgCustomerFieldDefines>()},
    {"DlgCustomerInfo", WithDm<TDlgCustomerInfo>()},
    {"DlgImportCustomer", WithDm<TDlgImportCustomer>()},
    {"DlgQueryReport", WithBoth<TDlgQueryReport>()},
    {"DlgAddSubAccount", WithSms<TDlgAddSubAccount>()},
    {"DlgSubAccount", WithBoth<TDlgSubAccount>()},
    {"DlgSubscribeSubProduct", WithSms<TDlgSubscribeSubProduct>()},
    {"DlgCustomPrompt", WithBoth<TDlgCustomPrompt>()},
    {"DlgSmsVarPreview", WithDm<TDlgSmsVarPreview>()},
    {"DlgOptoutList", WithDm<TDlgOptoutList>()},
};

/// The controls Tab visits, in the order it visits them.
QList<QWidget *> TabChain(QDialog &dlg)
{
    QList<QWidget *> chain;
    QWidget *w = &dlg;
    // The guard caps the walk at 500 steps, so a focus chain that never comes back to the dialog
    // cannot hang the test.
    for (int guard = 0; guard < 500; ++guard) {
        w = w->nextInFocusChain();
        if (w == &dlg)
            break;
        // Only widgets Tab can land on are kept: visible, enabled, accepting tab focus and inside
        // the dialog's own window rather than a child window.
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->window() == &dlg)
            chain.append(w);
    }
    return chain;
}

TEST(DesktopHabitsTest, EveryDialogClosesOnEscAndTabsInReadingOrder)
{
    TGuiTestEnv env;
    // Set once, before any dialog is built, so every factory below sees the same user.
    env.dm().UserId = 1;
    for (const TDialogCase &c : kDialogs) {
        std::unique_ptr<QDialog> dlg = c.make(env);
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get())) << c.name;

        // Tab never jumps back up and to the left: rows go left to right, top to bottom, and a
        // new column starts at the top of its own column.
        const QList<QWidget *> chain = TabChain(*dlg);
        for (int i = 1; i < chain.size(); ++i) {
            const QRect a(chain[i - 1]->mapTo(dlg.get(), QPoint()), chain[i - 1]->size());
            const QRect b(chain[i]->mapTo(dlg.get(), QPoint()), chain[i]->size());
            // A step fails only when it goes both up and left: with a at x 200..300, y 100..120
            // and b at x 10..80, y 20..40, b's bottom 40 is above 100 and its right 80 is left of
            // 200. A new column that starts at the top goes up but to the right, and passes.
            const bool up = b.bottom() < a.top();
            const bool left = b.right() < a.left();
            EXPECT_FALSE(up && left) << c.name << ": Tab goes from " << chain[i - 1]->objectName().toStdString()
                                     << " back to " << chain[i]->objectName().toStdString();
        }

        // Esc goes to the widget that has focus, as a user's key press would, or to the dialog
        // itself when nothing has focus.
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get();
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_FALSE(dlg->isVisible()) << c.name << " stays open on Esc";
        // Hidden alone could also mean accepted; Rejected shows that Esc cancelled the dialog.
        EXPECT_EQ(dlg->result(), QDialog::Rejected) << c.name;
    }
}

} // namespace
