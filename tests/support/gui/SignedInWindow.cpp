/*
 * Signs the main window in through the real login dialog: the runner fills in the loopback
 * gateway's account and password, clicks the sign-in button and returns the dialog's result.
 */
#include "SignedInWindow.h"

#include "GuiTestEnv.h"

#include "gui/app/DlgLogin.h"
#include "gui/app/FormMain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

::testing::AssertionResult StartSignedIn(TFormMain &form)
{
    form.SetSignInRunner([](TDlgLogin &dlg) {
        dlg.show();
        dlg.findChild<QComboBox *>(QStringLiteral("cmbAccount"))->setEditText(TLoopbackGateway::Account());
        dlg.findChild<QLineEdit *>(QStringLiteral("edtPswd"))->setText(TLoopbackGateway::Password());
        Click(dlg.findChild<QPushButton *>(QStringLiteral("suiButton1")));
        // The result is read only after the dialog stops being busy, within WaitFor's default
        // limit of 10000 ms.
        WaitFor([&dlg] { return !dlg.IsBusy(); });
        dlg.hide();
        return dlg.result();
    });
    if (!form.Start())
        return ::testing::AssertionFailure() << "the main window did not start";
    // Gateway faults set by a test must not be taken by the window's own start-up request.
    if (!WaitFor([&form] { return !form.BackgroundRequestRunning(); }))
        return ::testing::AssertionFailure() << "the window's start-up gateway request did not end";
    return ::testing::AssertionSuccess();
}
