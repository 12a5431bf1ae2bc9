/*
 * Creates the customer page, forwards its customer-change and add-to-send signals to the main
 * window, and installs it there as the customer page.
 */
#include "gui/customers/CustomerPage.h"

#include "gui/customers/FrmCustomer.h"

#include "gui/app/FormMain.h"

TFrmCustomer *InstallFrmCustomer(TFormMain &form, TDataModule1 &dm)
{
    auto *page = new TFrmCustomer(dm);
    QObject::connect(page, &TFrmCustomer::CustomerChanged, &form, &TFormMain::CustomerChanged);
    QObject::connect(page, &TFrmCustomer::AddToSendRequested, &form, &TFormMain::AddNumbersToSend);
    form.InstallPage(TFormMain::PageCustomer, *page);
    return page;
}
