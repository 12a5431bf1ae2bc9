/*
 * Creates the tool features and wires them into the main window: the lucky-draw page goes to its
 * page entry, and one mobile-code dialog, parented to the window, runs modally from a command.
 */
#include "gui/tools/ToolPages.h"

#include "gui/tools/DlgQueryMobileCode.h"
#include "gui/tools/FrmLuckDraw.h"

#include "gui/app/FormMain.h"

TFrmLuckDraw *InstallLuckDraw(TFormMain &form, INumberImporter *importer)
{
    auto *page = new TFrmLuckDraw(importer);
    form.InstallPage(TFormMain::PageLuckDraw, *page);
    return page;
}

TDlgQueryMobileCode *InstallQueryMobileCode(TFormMain &form, TDataModule1 &dm)
{
    auto *dlg = new TDlgQueryMobileCode(dm, &form);
    // The command captures the one dialog, so every run reuses it and its state.
    form.SetCommand(TFormMain::TCommand::QueryMobileCode, [dlg] { dlg->exec(); });
    return dlg;
}
