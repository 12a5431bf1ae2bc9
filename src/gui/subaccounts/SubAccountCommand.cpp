#include "SubAccountCommand.h"

#include "DlgSubAccount.h"

#include "app/FormMain.h"

TDlgSubAccount *InstallSubAccounts(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms)
{
    auto *dlg = new TDlgSubAccount(dm, sms, &form);
    TFormMain *window = &form;
    dlg->RefreshBalance = [window] { window->QueryBalence(true); };
    form.SetCommand(TFormMain::TCommand::SubAccount, [dlg] { dlg->exec(); });
    return dlg;
}
