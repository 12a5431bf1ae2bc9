#pragma once

#include "gui/sending/SendRun.h"

#include "gui/widgets/Job.h"
#include "gui/widgets/SendTab.h"

#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QMenu;
class QProgressDialog;
class QTextDocument;
class QTimer;
class INumberImporter;
class ITemplatePicker;
class TDataModule1;
class TSmsInterface;
namespace Ui {
class FrmSendSmsNormal;
}

/// The "普通短信" tab of the sending page: one text to a list of numbers. The numbers are typed,
/// pasted, loaded from a file, taken from customer groups or put here by other pages; the tab
/// counts characters and billing units as the user types, checks the inputs, asks the gateway
/// for the balance, stores the send record and runs the batches through the send session.
///
/// Nothing here blocks the window while the gateway works: the balance queries and the batches
/// run on worker threads. While a send is under way the tab's inputs are disabled (its
/// numbers, text and product are the send's), so a second send cannot start from here and the
/// numbers emptied at the end are exactly those that were sent.
class TFrmSendSmsNormal final : public QWidget, public ISendTab
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmSendSmsNormal)

public:
    /// `templates` (the template library) and `importer` (the number import dialog, which
    /// starts with the current numbers) are optional: without them their buttons say the
    /// function is not available.
    TFrmSendSmsNormal(TDataModule1 &dm, TSmsInterface &sms, ITemplatePicker *templates = nullptr,
                      INumberImporter *importer = nullptr, QWidget *parent = nullptr);
    ~TFrmSendSmsNormal() override;

    QWidget *Widget() override { return this; }

    /// The number list, one number per entry.
    QStringList Numbers() const;
    /// Replaces the number list. A long list is added to the box a slice at a time behind a
    /// progress dialog (IsLoading() meanwhile), so the window keeps painting.
    void SetNumbers(const QStringList &numbers);
    /// Lines in the number list.
    int NumberCount() const;

    /// True from the press of "发送" until the summary was shown.
    bool IsSending() const { return m_run && m_run->IsSending(); }
    /// True while a long paste or number list is being prepared on a worker.
    bool IsLoading() const { return m_loadDialog != nullptr; }

    /// After a sign-in with another account: empties the text and the numbers and fills the
    /// product box with `products`, selecting the first.
    void ResetForUser(const QStringList &products) override;
    /// Shows the selected product's remaining count again.
    void UpdateRemain() override;
    /// The send session of this tab (hooks that filter recipients or confirm a send).
    TSendSession &Session();
    /// Puts stored send `id` back on the tab (text, numbers, first product, no timer, no
    /// survey). False, and nothing changed, when there is no such send of this account, when
    /// it was a variable send, or while a send is under way.
    bool ResendSms(qint64 id) override;
    /// A new message to `numbers` (separated by line breaks): empties the text, selects the
    /// first product, clears the timer and survey boxes. False while a send is under way.
    bool SendSms(const QString &numbers) override;
    /// `text` to `numbers` (each once, in order) with the first product and no timer or survey,
    /// as ResendSms fills it; false (a warning shown) while a send or a list load runs.
    bool Fill(const QString &text, const QStringList &numbers) override;
    /// Adds the customers of the groups `typeIds`, in that order, after the current numbers;
    /// each number once.
    void AddCustomerTypesToSend(const QList<qint64> &typeIds) override;
    /// The customer page's selected customers replace the number list (when there are any).
    bool AddNumbers(const QStringList &numbers) override;

public slots:
    void edtSmsNoteNormalChange();
    void cmbSmsProductNormalChange();
    void btnAddNumberNormalClick();
    void mnuCopyNumbersClick();
    void mnuPasteNumbersClick();
    void mnuDeleteCurrentNumberClick();
    void btnClearNumbersNormalClick();
    void btnLoadFromFileNormalClick();
    void btnExportNumberNormalClick();
    void btnAddCustomerNormalClick();
    void btnInsertShortSmsNoteNormalClick();
    void btnClearSmsNoteNormalClick();
    void chkTimerSendNormalClick();
    void chkSmsInvestNormalClick();
    void btnSendSmsNormalClick();

signals:
    /// The progress panel over the sending tabs shows `text`; an empty text hides it.
    void ProgressChanged(const QString &text);
    /// A send ended: the status bar's counts and balances are due again.
    void SendCountsChanged();
    /// A send's batches are through; `summary` is about to be shown.
    void SummaryReady(const QString &summary);
    /// "添加客户": the customer-group panel is wanted.
    void CustomersPanelRequested();
    /// A send ended: its summary was shown and the number list emptied.
    void SendEnded(const TSendResult &result);
    /// A long paste or number list has been applied (or cancelled).
    void LoadEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// How many numbers of the list are on the unsubscribe list; 0 for a list too long to look
    /// through on every change.
    int CountListedNumbers() const;
    /// The number import, starting with `file` when one was dropped on the number box.
    void LoadNumbersFromFile(const QString &file);
    void BuildNumbersMenu();
    void popupMenuNumbersNormalPopup(const QPoint &pos);
    void PasteText(const QString &text);
    void ShowLoadDialog(const QString &label, qint64 total);
    void LoadFinished(const QStringList &numbers);
    /// Shows `numbers` in the number box a slice per turn of the event loop, behind the dialog.
    void StartFill(QStringList numbers);
    void FillStep();
    void EndLoading();

    TDataModule1 &m_dm;
    ITemplatePicker *m_templates;
    INumberImporter *m_importer;
    std::unique_ptr<Ui::FrmSendSmsNormal> m_ui;
    QMenu *m_popupMenuNumbersNormal = nullptr;
    std::unique_ptr<TSendOptions> m_options;
    std::unique_ptr<TSendRun> m_run;

    QProgressDialog *m_loadDialog = nullptr;
    QTimer *m_loadTimer = nullptr;
    /// Counts the listed (unsubscribed) numbers of the list a moment after it changed.
    QTimer *m_listedTimer = nullptr;
    /// Numbers of the list that a send would leave out as unsubscribed.
    int m_listedCount = 0;
    TCancelToken m_loadCancel;
    std::shared_ptr<std::atomic<qint64>> m_loadDone = std::make_shared<std::atomic<qint64>>(0);
    qint64 m_loadTotal = 0;
    QStringList m_fill;     ///< the numbers being shown
    qsizetype m_fillAt = 0; ///< how many of them are in the box
    QString m_fillPrevious; ///< the box before, for a cancel
};
