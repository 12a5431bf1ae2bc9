#pragma once

#include "gui/sending/SendRun.h"
#include "gui/widgets/SendTab.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class ITemplatePicker;
class QMenu;
class TDataModule1;
class TSmsInterface;
class TVarRecipientsModel;
namespace Ui {
class FrmSendSmsVar;
}

/// The "变量短信" tab of the sending page: one text with placeholders ("{" + variable + "}"),
/// each recipient getting it filled with his own values. The recipients and their values come
/// from the customers of chosen groups or from a workbook; they live in a temporary table
/// (tmpCustomerInfo or tmpCustomerExcel) shown through a model that reads it on demand. The
/// tab checks its inputs, asks the gateway for the balance, counts the billing units per
/// recipient, stores the send record and runs the batches through the send session.
///
/// While a send is under way the tab's inputs are disabled, so the rows deleted at its end are
/// exactly those that were sent.
class TFrmSendSmsVar final : public QWidget, public ISendTab
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmSendSmsVar)

public:
    /// `templates` (the template library) is optional: without it the template button says
    /// the function is not available.
    TFrmSendSmsVar(TDataModule1 &dm, TSmsInterface &sms, ITemplatePicker *templates = nullptr,
                   QWidget *parent = nullptr);
    ~TFrmSendSmsVar() override;

    QWidget *Widget() override { return this; }

    /// True for the customer source, false for the workbook source.
    bool FromCustomers() const;
    /// The recipient table of the chosen source.
    QString TableName() const;
    /// The variable names, in column order.
    QStringList Variables() const;
    /// Recipients in the table (with a number).
    int RecipientCount() const;
    TVarRecipientsModel *Recipients() const { return m_model; }
    /// True from the press of "发送" until the summary was shown.
    bool IsSending() const { return m_run && m_run->IsSending(); }

    /// After a sign-in with another account: empties the text and the recipients, clears the
    /// workbook path, applies the source again and fills the product box with `products`.
    void ResetForUser(const QStringList &products) override;
    /// Shows the selected product's remaining count again.
    void UpdateRemain() override;
    /// The send session of this tab (hooks that filter recipients or confirm a send).
    TSendSession &Session();
    /// The tab became current: sets the customer source up when its variables are missing.
    /// Returns whether the customer-group panel belongs on screen.
    bool Activated() override;
    /// Adds the customers of the groups `typeIds` (customer source only).
    void AddCustomerTypesToSend(const QList<qint64> &typeIds) override;
    bool Resend(const TSendRequest &request) override;
    /// Empties the recipient table of the chosen source and shows it again.
    void ClearRecipients();

public slots:
    void optFromCustomerInfoVarClick();
    void edtExcelFileVarChange();
    void btnSelectExcelFileVarClick();
    void btnReloadExcelFileVarClick();
    /// A workbook dropped on the tab: the workbook source with that file, as if chosen.
    void DropWorkbook(const QString &file);
    void lstSmsVarsDblClick();
    void edtSmsNoteVarChange();
    void cmbSmsProductVarChange();
    void chkTimerSendVarClick();
    void chkSmsInvestVarClick();
    void btnClearNumbersVarClick();
    void btnDeleteNumbersVarClick();
    void btnSmsPreviewClick();
    void btnInsertShortSmsNoteVarClick();
    void btnClearSmsNoteVarClick();
    void btnSendSmsVarClick();

signals:
    /// The progress panel over the sending tabs shows `text`; an empty text hides it.
    void ProgressChanged(const QString &text);
    /// A send ended: the status bar's counts and balances are due again.
    void SendCountsChanged();
    /// A send's batches are through; `summary` is about to be shown.
    void SummaryReady(const QString &summary);
    /// The source changed: the customer-group panel belongs on screen (`show`, the customer
    /// source) or not; it matters only while this tab is current.
    void CustomersPanelWanted(bool show);
    /// A send ended: its summary was shown and the recipients emptied.
    void SendEnded(const TSendResult &result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildMenus();
    /// Shows the recipient table with the current variables and refreshes the count.
    void OpenRecipients();
    void CloseRecipients();
    void UniQuerySmsVarAfterOpen();
    /// "共N个号码" under the list: the rows a send would reach.
    void ShowRecipientCount();
    void SetVariables(const QStringList &variables);
    void UpdateSourceControls();

    TDataModule1 &m_dm;
    ITemplatePicker *m_templates;
    std::unique_ptr<Ui::FrmSendSmsVar> m_ui;
    TVarRecipientsModel *m_model = nullptr;
    QMenu *m_popupMenuSmsVars = nullptr;
    QMenu *m_popupMenuNumbersVar = nullptr;
    std::unique_ptr<TSendOptions> m_options;
    std::unique_ptr<TSendRun> m_run;
};
