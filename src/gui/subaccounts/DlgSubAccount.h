#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QTreeWidgetItem;
class TDataModule1;
class TSmsInterface;
namespace Ui {
class DlgSubAccount;
}

/// "子账号管理": the signed-in agent's own products and balances, its sub-accounts and the
/// products of the selected one. Creates and deletes sub-accounts, recharges or cancels their
/// products, and lists a sub-account's send volume. Everything lives at the gateway; only the
/// report passes through its temporary table. One instance serves the program's life: the
/// lists are loaded anew each time it is shown.
class TDlgSubAccount final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgSubAccount)

public:
    TDlgSubAccount(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent = nullptr);
    ~TDlgSubAccount() override;

    /// Refreshes the agent's balances without messages (after a recharge or a cancellation)
    /// and calls its argument once they are in; without it the gateway client is asked
    /// directly.
    std::function<void(std::function<void()> refreshed)> RefreshBalance;

public slots:
    void btnAddSubAccountClick();
    void btnDeleteSubAccountClick();
    void btnSubscribeClick();
    void btnUnsubscribeClick();
    void btnQueryClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void FillAccount();
    void LoadSubAccounts();
    void LoadSubProducts();
    void ShowReport();
    QTreeWidgetItem *SelectedSubAccount() const;
    QTreeWidgetItem *SelectedProduct() const;
    void RefreshAgent();
    /// Runs `work` (a gateway call) on a worker while the action buttons wait, then `then`
    /// with its answer, unless the dialog was closed meanwhile.
    template <typename Work, typename Then>
    void Call(Work work, Then then);
    void CallStarted();
    /// False (the answer is dropped) when the dialog was closed since showing number `shown`.
    bool CallEnded(int shown);

    TDataModule1 &m_dm;
    TSmsInterface &m_sms;
    std::unique_ptr<Ui::DlgSubAccount> m_ui;
    int m_calls = 0;         ///< gateway calls on their way
    int m_shown = 0;         ///< counts showing and hiding: an answer from before is stale
    int m_productsAsked = 0; ///< the latest product listing; earlier answers are stale
};
