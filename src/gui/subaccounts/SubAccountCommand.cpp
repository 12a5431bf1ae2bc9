/*
 * Creates the single sub-account dialog as a child of the main window. It routes the dialog's
 * balance refresh to the window's QueryBalence and binds the SubAccount command to opening the
 * dialog modally.
 */
#include "gui/subaccounts/SubAccountCommand.h"

#include "gui/subaccounts/DlgSubAccount.h"

#include "gui/app/FormMain.h"

#include <utility>

TDlgSubAccount *InstallSubAccounts(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms)
{
    auto *dlg = new TDlgSubAccount(dm, sms, &form);
    TFormMain *window = &form;
    dlg->RefreshBalance = [window](std::function<void()> refreshed) { window->QueryBalence(true, std::move(refreshed)); };
    form.SetCommand(TFormMain::TCommand::SubAccount, [dlg] { dlg->exec(); });
    return dlg;
}
