#include "gui/sending/SendPage.h"

#include "gui/sending/FrmSendSmsNormal.h"
#include "gui/sending/SendRun.h"

#include "gui/app/FormMain.h"
#include "gui/widgets/CustomerTypeTree.h"

#include <QPointer>

void ConnectSendHooks(TFormMain &form, std::function<void(const QString &text)> &showProgress,
                      std::function<void()> &refreshStatusBar)
{
    TFormMain *window = &form;
    showProgress = [window](const QString &text) {
        if (text.isEmpty())
            window->HideSendProgress();
        else
            window->ShowSendProgress(text);
    };
    refreshStatusBar = [window] { window->RefreshStatusBar(); };
    TSendRun::SetFinishedObserver([guard = QPointer<TFormMain>(window)](const QString &summary) {
        if (guard)
            guard->NotifySendFinished(summary);
    });
}

TFrmSendSmsNormal *InstallSendSmsNormal(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms)
{
    auto *tab = new TFrmSendSmsNormal(dm, sms);
    TFormMain *window = &form;
    ConnectSendHooks(form, tab->ShowProgress, tab->RefreshStatusBar);
    tab->ShowCustomers = [window] { window->ShowCustomersPanel(); };

    TFormMain::TSendTabCalls calls;
    calls.ResetForUser = [tab](const QStringList &products) { tab->ResetForUser(products); };
    calls.Resend = [tab](qint64 id) { return tab->ResendSms(id); };
    calls.SetNumbers = [tab](const QString &numbers) { return tab->SendSms(numbers); };
    calls.Fill = [tab](const QString &text, const QStringList &numbers) { return tab->Fill(text, numbers); };
    calls.AddGroups = [tab](const QList<qint64> &ids) { tab->AddCustomerTypesToSend(ids); };
    calls.UpdateRemain = [tab] { tab->UpdateRemain(); };
    calls.AddNumbers = [tab](const QStringList &numbers) { return tab->FrmCustomerbtnAddToSendClick(numbers); };
    form.InstallSendTab(TFormMain::SendTabNormal, tab, std::move(calls));
    TDataModule1 *data = &dm;
    form.SetCustomerTreeLoader([window, data] { TCustomerTypeTree::LoadTypesToTree(*data, window->CustomerTree()); });
    return tab;
}
