#include "gui/records/RecordsPage.h"

#include "gui/records/DlgQueryReport.h"
#include "gui/records/FrmSmsRecords.h"

#include "gui/app/FormMain.h"

TRecordsWindows InstallSmsRecords(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms)
{
    TRecordsWindows windows;
    auto *page = new TFrmSmsRecords(dm, sms);
    TFormMain *window = &form;
    page->ResendSms = [window](qint64 id) { window->ResendSms(id); };
    page->SendSms = [window](const QString &numbers) { window->SendSms(numbers); };
    page->ResendSmsTo = [window](const QString &text, const QStringList &numbers) {
        window->ResendSmsTo(text, numbers);
    };
    form.InstallPage(TFormMain::PageSmsRecords, *page);
    windows.page = page;

    auto *dialog = new TDlgQueryReport(dm, sms, &form);
    form.SetCommand(TFormMain::TCommand::QueryReport, [dialog] { dialog->exec(); });
    windows.queryReport = dialog;
    return windows;
}
