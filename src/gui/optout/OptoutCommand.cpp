/*
 * Creates the unsubscribe list dialog as a child of the main window and binds the window's command
 * to show it modally.
 */
#include "gui/optout/OptoutCommand.h"

#include "gui/optout/DlgOptoutList.h"

#include "gui/app/FormMain.h"

TDlgOptoutList *InstallOptoutList(TFormMain &form, TDataModule1 &dm, INumberImporter *importer)
{
    auto *dlg = new TDlgOptoutList(dm, importer, &form);
    form.SetCommand(TFormMain::TCommand::OptoutList, [dlg] { dlg->exec(); });
    return dlg;
}
