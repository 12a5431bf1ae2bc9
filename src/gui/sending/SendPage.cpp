#include "gui/sending/SendPage.h"

#include "gui/sending/FrmSendSmsNormal.h"
#include "gui/sending/FrmSendSmsVar.h"

#include "gui/app/FormMain.h"
#include "gui/widgets/CustomerTypeTree.h"

#include <QTabWidget>

namespace {

/// What both tabs tell the window: the progress panel over the tabs (an empty text hides it),
/// the status bar after a send and the tray notification of a finished send.
template <class Tab> void ConnectSendTab(TFormMain &form, Tab *tab)
{
    TFormMain *window = &form;
    QObject::connect(tab, &Tab::ProgressChanged, window, [window](const QString &text) {
        if (text.isEmpty())
            window->HideSendProgress();
        else
            window->ShowSendProgress(text);
    });
    QObject::connect(tab, &Tab::SendCountsChanged, window, &TFormMain::RefreshStatusBar);
    QObject::connect(tab, &Tab::SummaryReady, window, &TFormMain::NotifySendFinished);
}

} // namespace

TFrmSendSmsNormal *InstallSendSmsNormal(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms,
                                        ITemplatePicker *templates, INumberImporter *importer)
{
    auto *tab = new TFrmSendSmsNormal(dm, sms, templates, importer);
    ConnectSendTab(form, tab);
    QObject::connect(tab, &TFrmSendSmsNormal::CustomersPanelRequested, &form, &TFormMain::ShowCustomersPanel);
    form.InstallSendTab(TFormMain::SendTabNormal, *tab);
    TFormMain *window = &form;
    TDataModule1 *data = &dm;
    form.SetCustomerTreeLoader([window, data] { TCustomerTypeTree::LoadTypesToTree(*data, window->CustomerTree()); });
    return tab;
}

TFrmSendSmsVar *InstallSendSmsVar(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms, ITemplatePicker *templates)
{
    auto *tab = new TFrmSendSmsVar(dm, sms, templates);
    ConnectSendTab(form, tab);
    TFormMain *window = &form;
    QWidget *panel = form.findChild<QWidget *>(QStringLiteral("pnlCustomers"));
    QObject::connect(tab, &TFrmSendSmsVar::CustomersPanelWanted, window, [window, tab, panel](bool show) {
        if (window->SendTabs()->currentWidget() != tab)
            return;
        if (show)
            window->ShowCustomersPanel();
        else if (panel)
            panel->hide();
    });
    form.InstallSendTab(TFormMain::SendTabVar, *tab);

    // On this tab the group panel follows the source choice, so its close link is hidden.
    if (QWidget *closeLink = form.findChild<QWidget *>(QStringLiteral("lblCloseCustomers"))) {
        QTabWidget *tabs = window->SendTabs();
        QObject::connect(tabs, &QTabWidget::currentChanged, closeLink,
                         [closeLink, tabs, tab] { closeLink->setVisible(tabs->currentWidget() != tab); });
    }
    return tab;
}
