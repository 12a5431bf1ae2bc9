#include "gui/optout/OptoutCommand.h"

#include "gui/optout/DlgOptoutList.h"

#include "gui/app/FormMain.h"

TDlgOptoutList *InstallOptoutList(TFormMain &form, TDataModule1 &dm,
                                  std::function<bool(QStringList &numbers)> importNumbers)
{
    auto *dlg = new TDlgOptoutList(dm, &form);
    dlg->ImportNumbers = std::move(importNumbers);
    form.SetCommand(TFormMain::TCommand::OptoutList, [dlg] { dlg->exec(); });
    return dlg;
}
