/*
 * Sub-account management dialog. Each real show rebuilds the agent row from the gateway client's
 * products and reloads the sub-account list; selecting a sub-account then loads its products.
 * Every gateway request goes through Call, which runs it on a worker and keeps the action buttons
 * disabled and a busy cursor while any request is out. An answer is dropped if the dialog was
 * hidden or shown again since the request (m_shown), or, for product listings, if a newer listing
 * was asked (m_productsAsked). Changes reload the affected lists afterwards. The volume report is
 * stored in a database temporary table and read back for display.
 */
#include "gui/subaccounts/DlgSubAccount.h"

#include "ui_DlgSubAccount.h"

#include "gui/subaccounts/DlgAddSubAccount.h"
#include "gui/subaccounts/DlgSubscribeSubProduct.h"

#include "gui/widgets/MessageService.h"

#include "core/app/Clock.h"
#include "core/db/DataModule.h"
#include "core/gateway/SmsInterface.h"
#include "core/gateway/GatewayTempTables.h"
#include "core/subaccounts/SubAccountRules.h"
#include "gui/widgets/Job.h"
#include "core/records/RecordTexts.h"
#include "core/util/Texts.h"
#include "core/subaccounts/SubAccountTexts.h"

#include <QHeaderView>
#include <QHideEvent>
#include <QPointer>
#include <QShowEvent>

#include <utility>

namespace {

namespace Text {
const auto AgentAccount = u"管理账号";
const auto Product = u"产品%1";
const auto Balance = u"余额";
const auto ListFailed = SubAccountTexts::ListFailed;
const auto ProductsFailed = u"无法获取子账号产品列表>>";
const auto NoAccountChosen = u"请选择要删除的账号！";
const auto BadDates = CommonTexts::EndBeforeStart;
const auto QueryFailed = CommonTexts::QueryFailed;
const auto DbFailed = CommonTexts::DbError;
const auto SumDate = RecordTexts::SumDate;
const auto TotalCount = RecordTexts::TotalCount;
const auto SendCount = RecordTexts::SendCount;
const auto FailCount = RecordTexts::FailCount;
const auto Total = CommonTexts::Total;
} // namespace Text


// Widths of the agent row's columns and of the report's visible columns.
constexpr int kAccountWidth = 120;
constexpr int kProductWidth = 160;
constexpr int kBalanceWidth = 100;
constexpr int kReportWidth = 160;

// The product id travels with each row of the product list, not shown.
constexpr int kProductIdRole = Qt::UserRole;

} // namespace

TDlgSubAccount::TDlgSubAccount(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_sms(sms)
    , m_ui(std::make_unique<Ui::DlgSubAccount>())
{
    m_ui->setupUi(this);
    const QDate today = TClock::Today();
    // The report range defaults to the first day of the current month through today.
    m_ui->dtStart->setDate(QDate(today.year(), today.month(), 1));
    m_ui->dtEnd->setDate(today);
    m_ui->pcSubAccount->setCurrentWidget(m_ui->tsSubAccount);

    auto *grid = m_ui->grdAgentReport;
    // Four columns are set up, but the sent and failed counts are hidden; ShowReport still fills
    // them.
    grid->setColumnCount(4);
    grid->setHorizontalHeaderLabels({S(Text::SumDate), S(Text::TotalCount), S(Text::SendCount), S(Text::FailCount)});
    grid->setColumnWidth(0, kReportWidth);
    grid->setColumnWidth(1, kReportWidth);
    grid->setColumnHidden(2, true);
    grid->setColumnHidden(3, true);
    grid->verticalHeader()->hide();

    // Each selection change in the sub-account list asks the gateway for that account's products.
    // Clears made inside QSignalBlocker scopes do not fire this.
    connect(m_ui->lstSubAccount, &QTreeWidget::itemSelectionChanged, this, &TDlgSubAccount::LoadSubProducts);
    connect(m_ui->btnAddSubAccount, &QPushButton::clicked, this, &TDlgSubAccount::btnAddSubAccountClick);
    connect(m_ui->btnDeleteSubAccount, &QPushButton::clicked, this, &TDlgSubAccount::btnDeleteSubAccountClick);
    connect(m_ui->btnSubscribe, &QPushButton::clicked, this, &TDlgSubAccount::btnSubscribeClick);
    connect(m_ui->btnUnsubscribe, &QPushButton::clicked, this, &TDlgSubAccount::btnUnsubscribeClick);
    connect(m_ui->btnQuery, &QPushButton::clicked, this, &TDlgSubAccount::btnQueryClick);
}

TDlgSubAccount::~TDlgSubAccount() = default;

template <typename Work, typename Then>
void TDlgSubAccount::Call(Work work, Then then)
{
    CallStarted();
    // The show counter is captured when the call starts. CallEnded runs for every answer, stale or
    // not, so m_calls always returns to zero; `then` runs only when the answer still belongs to
    // the same showing.
    Jobs::RunThenCallback(this, std::move(work), [this, shown = m_shown, then = std::move(then)](auto answer) mutable {
        if (CallEnded(shown))
            then(std::move(answer));
    });
}

void TDlgSubAccount::CallStarted()
{
    // Only the first request in flight switches to the busy state. For example, with a product
    // listing and a delete both pending, m_calls is 2, and the buttons stay off until both answers
    // are back.
    if (m_calls++ == 0) {
        setCursor(Qt::BusyCursor);
        for (QPushButton *button : {m_ui->btnAddSubAccount, m_ui->btnDeleteSubAccount, m_ui->btnSubscribe,
                                    m_ui->btnUnsubscribe, m_ui->btnQuery})
            button->setEnabled(false);
    }
}

bool TDlgSubAccount::CallEnded(int shown)
{
    // Only the last answer to arrive restores the cursor and the buttons.
    if (--m_calls == 0) {
        unsetCursor();
        for (QPushButton *button : {m_ui->btnAddSubAccount, m_ui->btnDeleteSubAccount, m_ui->btnSubscribe,
                                    m_ui->btnUnsubscribe, m_ui->btnQuery})
            button->setEnabled(true);
    }
    // An answer counts only if no real hide or show happened since the call began and the dialog
    // is on screen. For example, a call started at showing 3 whose dialog was closed meanwhile
    // sees 4 and is dropped.
    return shown == m_shown && isVisible();
}

void TDlgSubAccount::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // Spontaneous events come from the window system, not from show() or hide(). They leave the
    // counter alone, so pending answers survive them.
    if (!event->spontaneous())
        ++m_shown;
}

void TDlgSubAccount::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Each real show starts a fresh showing, so answers from an earlier one are stale even if they
    // arrive after the dialog is reopened.
    ++m_shown;
    m_ui->lstSubAccount->clearSelection();
    m_ui->lstSubProduct->clearSelection();
    FillAccount();
    LoadSubAccounts();
}

void TDlgSubAccount::FillAccount()
{
    auto *list = m_ui->lstAccount;
    list->clear();
    // After the agent's name, the row gets one name/balance pair per product. With two products it
    // has five columns: name, product 1, balance, product 2, balance.
    const QList<TSmsProductInfo> products = m_sms.Products();
    QStringList headers{S(Text::AgentAccount)};
    QStringList cells{m_dm.UserName};
    for (int i = 0; i < products.size(); ++i) {
        headers << S(Text::Product).arg(i + 1) << S(Text::Balance);
        cells << products[i].Name << products[i].Balance;
    }
    list->setColumnCount(static_cast<int>(headers.size()));
    list->setHeaderLabels(headers);
    list->setColumnWidth(0, kAccountWidth);
    // Odd columns hold product names and even ones hold balances, hence the alternating widths.
    for (int c = 1; c < headers.size(); ++c)
        list->setColumnWidth(c, c % 2 == 1 ? kProductWidth : kBalanceWidth);
    list->addTopLevelItem(new QTreeWidgetItem(cells));
}

void TDlgSubAccount::LoadSubAccounts()
{
    // The report's chosen account is remembered so it can be selected again once the combo is
    // refilled.
    const QString remembered = m_ui->cmbSubAccount->currentText();
    {
        // Cleared without emitting selection changes, so no product listing starts for a list that
        // is being emptied.
        const QSignalBlocker block(m_ui->lstSubAccount);
        m_ui->lstSubAccount->clear();
    }
    m_ui->lstSubProduct->clear();
    // Makes any product listing still on its way stale, since its account may no longer be listed.
    ++m_productsAsked;
    m_ui->cmbSubAccount->clear();

    TSmsInterface *sms = &m_sms;
    Call(
        [sms] {
            QList<TSubAccountInfo> subs;
            QString error = sms->GetSubAccount(&subs);
            return std::make_pair(error, subs);
        },
        [this, remembered](const std::pair<QString, QList<TSubAccountInfo>> &answer) {
            if (!answer.first.isEmpty()) {
                MsgErr(S(Text::ListFailed) + answer.first);
                return;
            }
            {
                // Signals stay blocked while the rows are added, so only the single setCurrentItem
                // below starts a product listing.
                const QSignalBlocker block(m_ui->lstSubAccount);
                for (const TSubAccountInfo &sub : answer.second) {
                    m_ui->lstSubAccount->addTopLevelItem(
                        new QTreeWidgetItem({sub.subAccount, sub.trueName, sub.extno}));
                    m_ui->cmbSubAccount->addItem(sub.subAccount);
                }
            }
            // Making the first row current selects it, which emits itemSelectionChanged once and
            // so loads its products.
            if (m_ui->lstSubAccount->topLevelItemCount() > 0)
                m_ui->lstSubAccount->setCurrentItem(m_ui->lstSubAccount->topLevelItem(0));
            const int again = m_ui->cmbSubAccount->findText(remembered);
            // Falls back to the first account, or to no selection (-1) when there are no
            // sub-accounts.
            m_ui->cmbSubAccount->setCurrentIndex(again >= 0 ? again : (m_ui->cmbSubAccount->count() > 0 ? 0 : -1));
        });
}

QTreeWidgetItem *TDlgSubAccount::SelectedSubAccount() const
{
    const auto selected = m_ui->lstSubAccount->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

QTreeWidgetItem *TDlgSubAccount::SelectedProduct() const
{
    const auto selected = m_ui->lstSubProduct->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TDlgSubAccount::LoadSubProducts()
{
    m_ui->lstSubProduct->clear();
    // Only the latest listing counts: the selection may have moved on while one was asked.
    const int asked = ++m_productsAsked;
    const QTreeWidgetItem *sub = SelectedSubAccount();
    // With nothing selected the product list just stays empty. The counter was still bumped, so
    // older answers are dropped.
    if (sub == nullptr)
        return;
    TSmsInterface *sms = &m_sms;
    Call(
        [sms, account = sub->text(0)] {
            QList<TSubAccountProductInfo> products;
            QString error = sms->AgentProductList(account, products);
            return std::make_pair(error, products);
        },
        [this, asked](const std::pair<QString, QList<TSubAccountProductInfo>> &answer) {
            if (asked != m_productsAsked)
                return;
            if (!answer.first.isEmpty()) {
                MsgErr(S(Text::ProductsFailed) + answer.first);
                return;
            }
            for (const TSubAccountProductInfo &p : answer.second) {
                auto *item = new QTreeWidgetItem({p.productName, p.sendNum});
                // The product id rides in the hidden role. The subscribe and unsubscribe handlers
                // read it back from the selected item.
                item->setData(0, kProductIdRole, p.productId);
                m_ui->lstSubProduct->addTopLevelItem(item);
            }
        });
}

void TDlgSubAccount::RefreshAgent()
{
    const auto refreshed = [this] {
        FillAccount();
        LoadSubProducts();
    };
    // Without a refresher supplied from outside, QueryBalance runs on a worker. Its result is
    // ignored, and the lists are redrawn either way.
    if (!RefreshBalance) {
        TSmsInterface *sms = &m_sms;
        Call([sms] { return sms->QueryBalance(); }, [refreshed](const QString &) { refreshed(); });
        return;
    }
    // The window refreshes its own balances (and shows their failure); the dialog waits for it.
    CallStarted();
    // The callback may come after the dialog is gone, so the QPointer guards every use of `this`.
    // CallEnded here pairs with the CallStarted above, keeping m_calls balanced.
    RefreshBalance([this, guard = QPointer<TDlgSubAccount>(this), shown = m_shown, refreshed] {
        if (guard && CallEnded(shown))
            refreshed();
    });
}

void TDlgSubAccount::btnAddSubAccountClick()
{
    QStringList extnos;
    // Column 2 of each row is the extension. The existing extensions let SuggestExtno propose a
    // new one.
    for (int i = 0; i < m_ui->lstSubAccount->topLevelItemCount(); ++i)
        extnos << m_ui->lstSubAccount->topLevelItem(i)->text(2);
    TDlgAddSubAccount dlg(m_sms, this);
    dlg.SetExtno(TSubAccountRules::SuggestExtno(extnos));
    // The add dialog returns Accepted only after the gateway accepted, so only then is the list
    // reloaded.
    if (dlg.exec() == QDialog::Accepted)
        LoadSubAccounts();
}

void TDlgSubAccount::btnDeleteSubAccountClick()
{
    const QTreeWidgetItem *sub = SelectedSubAccount();
    if (sub == nullptr) {
        // With an empty list there is nothing to pick, so no message is shown.
        if (m_ui->lstSubAccount->topLevelItemCount() > 0)
            MsgInfo(S(Text::NoAccountChosen));
        return;
    }
    const QString account = sub->text(0);
    if (!MsgConf(S(SubAccountTexts::ConfirmDelete).arg(account)))
        return;
    TSmsInterface *sms = &m_sms;
    // Account text is copied now. On success the list is reloaded, which also empties the product
    // list.
    Call([sms, account] { return sms->DeleteSubAccount(account); },
         [this](const QString &error) {
             if (!error.isEmpty()) {
                 MsgWarn(S(SubAccountTexts::DeleteFailed) + error);
                 return;
             }
             LoadSubAccounts();
         });
}

void TDlgSubAccount::btnSubscribeClick()
{
    const QTreeWidgetItem *sub = SelectedSubAccount();
    if (sub == nullptr)
        return;
    const QTreeWidgetItem *product = SelectedProduct();
    TDlgSubscribeSubProduct dlg(m_sms, this);
    dlg.SubAccount = sub->text(0);
    // Preselects the product selected in this dialog's product list. With none selected an empty
    // id is passed, and SetProducts picks the first product.
    dlg.SetProducts(m_sms.Products(), product ? product->data(0, kProductIdRole).toString() : QString());
    if (dlg.exec() == QDialog::Accepted)
        RefreshAgent();
}

void TDlgSubAccount::btnUnsubscribeClick()
{
    const QTreeWidgetItem *product = SelectedProduct();
    if (product == nullptr) {
        // An empty product list gives no message, as with deleting.
        if (m_ui->lstSubProduct->topLevelItemCount() > 0)
            MsgInfo(S(SubAccountTexts::NoProductToCancel));
        return;
    }
    const QTreeWidgetItem *sub = SelectedSubAccount();
    if (sub == nullptr)
        return;
    if (!MsgConf(S(SubAccountTexts::ConfirmUnsubscribe).arg(product->text(0))))
        return;
    TSmsInterface *sms = &m_sms;
    Call(
        [sms, account = sub->text(0), productId = product->data(0, kProductIdRole).toString()] {
            return sms->AgentProductUnsubscribe(account, productId);
        },
        [this](const QString &error) {
            if (!error.isEmpty()) {
                MsgWarn(S(SubAccountTexts::UnsubscribeFailed) + error);
                return;
            }
            // A cancellation changes balances, so the agent row and the product list are both
            // refreshed.
            RefreshAgent();
        });
}

void TDlgSubAccount::btnQueryClick()
{
    const QString account = m_ui->cmbSubAccount->currentText();
    // An empty combo means there are no sub-accounts, and the query ends silently.
    if (account.isEmpty())
        return;
    const QDate start = m_ui->dtStart->date();
    const QDate end = m_ui->dtEnd->date();
    if (start > end) {
        MsgInfo(S(Text::BadDates));
        return;
    }
    // Old rows are cleared before asking, so a failed query leaves the grid empty.
    m_ui->grdAgentReport->setRowCount(0);
    // The gateway is asked on a worker; its rows go into this thread's temporary table.
    TSmsInterface *sms = &m_sms;
    Call(
        [sms, account, start, end] {
            TAgentReportLines lines;
            QString error = sms->QueryAgentReport(account, start, end, lines);
            return std::make_pair(error, lines);
        },
        [this](const std::pair<QString, TAgentReportLines> &answer) {
            if (!answer.first.isEmpty()) {
                MsgErr(S(Text::QueryFailed) + answer.first);
                return;
            }
            // The rows are written here, on the dialog's thread, and ShowReport reads them back
            // through the same database.
            GatewayTempTables::StoreAgentReportRows(m_dm.Db(), answer.second.rows);
            ShowReport();
        });
}

void TDlgSubAccount::ShowReport()
{
    QString error;
    // On a database failure the result is empty and `error` holds the reason.
    const auto report = TSubAccountRules::ReadAgentReport(m_dm.Db(), &error);
    if (!report) {
        MsgErr(S(Text::DbFailed) + error);
        return;
    }
    auto *grid = m_ui->grdAgentReport;
    const auto cell = [](const QString &text, bool left) {
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignRight));
        return item;
    };
    const auto fill = [&](int row, const QString &date, qint64 total, qint64 sent, qint64 failed) {
        grid->setItem(row, 0, cell(date, true));
        // The total is left-aligned like the date, as the page was designed.
        grid->setItem(row, 1, cell(QString::number(total), true));
        grid->setItem(row, 2, cell(QString::number(sent), false));
        grid->setItem(row, 3, cell(QString::number(failed), false));
    };
    const int rows = static_cast<int>(report->rows.size());
    // One extra row holds the totals. For example, three dates fill rows 0 to 2 and the footer
    // goes in row 3.
    grid->setRowCount(rows + 1);
    for (int r = 0; r < rows; ++r) {
        const TQueryAgentReportRow &row = report->rows[r];
        fill(r, row.SumDate, row.TotalCount, row.SendCount, row.FailCount);
    }
    // The footer row: the sums under the count columns.
    fill(rows, S(Text::Total), report->TotalCount, report->SendCount, report->FailCount);
    QFont bold = grid->font();
    bold.setBold(true);
    for (int c = 0; c < grid->columnCount(); ++c) {
        QTableWidgetItem *item = grid->item(rows, c);
        item->setFont(bold);
        // The footer rows stay enabled but cannot be selected or edited.
        item->setFlags(Qt::ItemIsEnabled);
    }
}
