/*
 * Creates the records page and the bill-query dialog and wires them into the main window. The
 * page's four send and resend signals go to TFormMain slots before it is installed at
 * PageSmsRecords. The dialog is parented to the form and opened modally by the QueryReport
 * command. Both pointers are returned together.
 */
#include "gui/records/RecordsPage.h"

#include "gui/records/DlgQueryReport.h"
#include "gui/records/FrmSmsRecords.h"

#include "gui/app/FormMain.h"

TRecordsWindows InstallSmsRecords(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms)
{
    TRecordsWindows windows;
    auto *page = new TFrmSmsRecords(dm, sms);
    QObject::connect(page, &TFrmSmsRecords::ResendRequested, &form, &TFormMain::ResendSms);
    QObject::connect(page, &TFrmSmsRecords::SendRequested, &form, &TFormMain::SendSms);
    QObject::connect(page, &TFrmSmsRecords::ResendPartRequested, &form, &TFormMain::ResendSmsTo);
    QObject::connect(page, &TFrmSmsRecords::ResendVarPartRequested, &form, &TFormMain::ResendVar);
    form.InstallPage(TFormMain::PageSmsRecords, *page);
    windows.page = page;

    auto *dialog = new TDlgQueryReport(dm, sms, &form);
    form.SetCommand(TFormMain::TCommand::QueryReport, [dialog] { dialog->exec(); });
    windows.queryReport = dialog;
    return windows;
}
