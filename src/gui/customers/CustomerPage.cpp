#include "gui/customers/CustomerPage.h"

#include "gui/customers/FrmCustomer.h"

#include "gui/app/FormMain.h"
#include "gui/sending/FrmSendSmsNormal.h"

#include <QTabWidget>

TFrmCustomer *InstallFrmCustomer(TFormMain &form, TDataModule1 &dm, TFrmSendSmsNormal *sendNormal)
{
    auto *page = new TFrmCustomer(dm);
    TFormMain *window = &form;
    page->OnCustomerChanged = [window] { window->CustomerChanged(); };
    if (sendNormal) {
        page->AddToSend = [window, sendNormal](const QStringList &numbers) {
            window->SendTabs()->setCurrentIndex(TFormMain::SendTabNormal);
            if (sendNormal->FrmCustomerbtnAddToSendClick(numbers))
                window->Navigate(TFormMain::PageSendSms);
        };
    }
    TFormMain::TPageCalls calls;
    calls.InitDatas = [page] { page->InitDatas(); };
    calls.ShowCustomPrompts = [page](const QString &field) { page->ShowCustomPrompts(field); };
    form.InstallPage(TFormMain::PageCustomer, page, std::move(calls));
    return page;
}
