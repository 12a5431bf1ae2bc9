#include "DlgSubAccount.h"

#include "ui_DlgSubAccount.h"

#include "DlgAddSubAccount.h"
#include "DlgSubscribeSubProduct.h"

#include "app/MessageService.h"

#include "app/Clock.h"
#include "db/DataModule.h"
#include "gateway/SmsInterface.h"
#include "subaccounts/SubAccountRules.h"

#include <QApplication>
#include <QHeaderView>
#include <QShowEvent>

namespace {

namespace Text {
const auto AgentAccount = u"管理账号";
const auto Product = u"产品%1";
const auto Balance = u"余额";
const auto ListFailed = u"无法获取子账号>>";
const auto ProductsFailed = u"无法获取子账号产品列表>>";
const auto NoAccountChosen = u"请选择要删除的账号！";
const auto BadDates = u"结束日期应大于等于起始日期！";
const auto QueryFailed = u"查询失败>>";
const auto DbFailed = u"操作数据库出错>>";
const auto SumDate = u"统计日期";
const auto TotalCount = u"发送总量";
const auto SendCount = u"成功数";
const auto FailCount = u"失败数";
const auto Total = u"总计：";
} // namespace Text

QString S(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// Widths of the agent row's columns and of the report's visible columns.
constexpr int kAccountWidth = 120;
constexpr int kProductWidth = 160;
constexpr int kBalanceWidth = 100;
constexpr int kReportWidth = 160;

// The product id travels with each row of the product list, not shown.
constexpr int kProductIdRole = Qt::UserRole;

/// The hourglass for the length of one gateway call.
class TWaitCursor final
{
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

} // namespace

TDlgSubAccount::TDlgSubAccount(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_sms(sms)
    , m_ui(std::make_unique<Ui::DlgSubAccount>())
{
    m_ui->setupUi(this);
    const QDate today = TClock::Today();
    m_ui->dtStart->setDate(QDate(today.year(), today.month(), 1));
    m_ui->dtEnd->setDate(today);
    m_ui->pcSubAccount->setCurrentWidget(m_ui->tsSubAccount);

    auto *grid = m_ui->grdAgentReport;
    grid->setColumnCount(4);
    grid->setHorizontalHeaderLabels({S(Text::SumDate), S(Text::TotalCount), S(Text::SendCount), S(Text::FailCount)});
    grid->setColumnWidth(0, kReportWidth);
    grid->setColumnWidth(1, kReportWidth);
    grid->setColumnHidden(2, true);
    grid->setColumnHidden(3, true);
    grid->verticalHeader()->hide();

    connect(m_ui->lstSubAccount, &QTreeWidget::itemSelectionChanged, this, &TDlgSubAccount::LoadSubProducts);
    connect(m_ui->btnAddSubAccount, &QPushButton::clicked, this, &TDlgSubAccount::btnAddSubAccountClick);
    connect(m_ui->btnDeleteSubAccount, &QPushButton::clicked, this, &TDlgSubAccount::btnDeleteSubAccountClick);
    connect(m_ui->btnSubscribe, &QPushButton::clicked, this, &TDlgSubAccount::btnSubscribeClick);
    connect(m_ui->btnUnsubscribe, &QPushButton::clicked, this, &TDlgSubAccount::btnUnsubscribeClick);
    connect(m_ui->btnQuery, &QPushButton::clicked, this, &TDlgSubAccount::btnQueryClick);
}

TDlgSubAccount::~TDlgSubAccount() = default;

void TDlgSubAccount::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    m_ui->lstSubAccount->clearSelection();
    m_ui->lstSubProduct->clearSelection();
    FillAccount();
    LoadSubAccounts();
}

void TDlgSubAccount::FillAccount()
{
    auto *list = m_ui->lstAccount;
    list->clear();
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
    for (int c = 1; c < headers.size(); ++c)
        list->setColumnWidth(c, c % 2 == 1 ? kProductWidth : kBalanceWidth);
    list->addTopLevelItem(new QTreeWidgetItem(cells));
}

void TDlgSubAccount::LoadSubAccounts()
{
    const QString remembered = m_ui->cmbSubAccount->currentText();
    {
        const QSignalBlocker block(m_ui->lstSubAccount);
        m_ui->lstSubAccount->clear();
    }
    m_ui->lstSubProduct->clear();
    m_ui->cmbSubAccount->clear();

    QList<TSubAccountInfo> subs;
    QString error;
    {
        TWaitCursor wait;
        error = m_sms.GetSubAccount(&subs);
    }
    if (!error.isEmpty()) {
        MsgErr(S(Text::ListFailed) + error);
        return;
    }
    {
        const QSignalBlocker block(m_ui->lstSubAccount);
        for (const TSubAccountInfo &sub : std::as_const(subs)) {
            m_ui->lstSubAccount->addTopLevelItem(new QTreeWidgetItem({sub.subAccount, sub.trueName, sub.extno}));
            m_ui->cmbSubAccount->addItem(sub.subAccount);
        }
    }
    if (m_ui->lstSubAccount->topLevelItemCount() > 0)
        m_ui->lstSubAccount->setCurrentItem(m_ui->lstSubAccount->topLevelItem(0));
    const int again = m_ui->cmbSubAccount->findText(remembered);
    m_ui->cmbSubAccount->setCurrentIndex(again >= 0 ? again : (m_ui->cmbSubAccount->count() > 0 ? 0 : -1));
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
    const QTreeWidgetItem *sub = SelectedSubAccount();
    if (sub == nullptr)
        return;
    QList<TSubAccountProductInfo> products;
    QString error;
    {
        TWaitCursor wait;
        error = m_sms.AgentProductList(sub->text(0), products);
    }
    if (!error.isEmpty()) {
        MsgErr(S(Text::ProductsFailed) + error);
        return;
    }
    for (const TSubAccountProductInfo &p : std::as_const(products)) {
        auto *item = new QTreeWidgetItem({p.productName, p.sendNum});
        item->setData(0, kProductIdRole, p.productId);
        m_ui->lstSubProduct->addTopLevelItem(item);
    }
}

void TDlgSubAccount::RefreshAgent()
{
    if (RefreshBalance) {
        RefreshBalance();
    } else {
        TWaitCursor wait;
        m_sms.QueryBalance();
    }
    FillAccount();
    LoadSubProducts();
}

void TDlgSubAccount::btnAddSubAccountClick()
{
    QStringList extnos;
    for (int i = 0; i < m_ui->lstSubAccount->topLevelItemCount(); ++i)
        extnos << m_ui->lstSubAccount->topLevelItem(i)->text(2);
    TDlgAddSubAccount dlg(m_sms, this);
    dlg.SetExtno(TSubAccountRules::SuggestExtno(extnos));
    if (dlg.exec() == QDialog::Accepted)
        LoadSubAccounts();
}

void TDlgSubAccount::btnDeleteSubAccountClick()
{
    const QTreeWidgetItem *sub = SelectedSubAccount();
    if (sub == nullptr) {
        if (m_ui->lstSubAccount->topLevelItemCount() > 0)
            MsgInfo(S(Text::NoAccountChosen));
        return;
    }
    const QString account = sub->text(0);
    if (!MsgConf(SubAccountTexts::ConfirmDelete(account)))
        return;
    QString error;
    {
        TWaitCursor wait;
        error = m_sms.DeleteSubAccount(account);
    }
    if (!error.isEmpty()) {
        MsgWarn(SubAccountTexts::DeleteFailed() + error);
        return;
    }
    LoadSubAccounts();
}

void TDlgSubAccount::btnSubscribeClick()
{
    const QTreeWidgetItem *sub = SelectedSubAccount();
    if (sub == nullptr)
        return;
    const QTreeWidgetItem *product = SelectedProduct();
    TDlgSubscribeSubProduct dlg(m_sms, this);
    dlg.SubAccount = sub->text(0);
    dlg.SetProducts(m_sms.Products(), product ? product->data(0, kProductIdRole).toString() : QString());
    if (dlg.exec() == QDialog::Accepted)
        RefreshAgent();
}

void TDlgSubAccount::btnUnsubscribeClick()
{
    const QTreeWidgetItem *product = SelectedProduct();
    if (product == nullptr) {
        if (m_ui->lstSubProduct->topLevelItemCount() > 0)
            MsgInfo(SubAccountTexts::NoProductToCancel());
        return;
    }
    const QTreeWidgetItem *sub = SelectedSubAccount();
    if (sub == nullptr)
        return;
    if (!MsgConf(SubAccountTexts::ConfirmUnsubscribe(product->text(0))))
        return;
    QString error;
    {
        TWaitCursor wait;
        error = m_sms.AgentProductUnsubscribe(sub->text(0), product->data(0, kProductIdRole).toString());
    }
    if (!error.isEmpty()) {
        MsgWarn(SubAccountTexts::UnsubscribeFailed() + error);
        return;
    }
    RefreshAgent();
}

void TDlgSubAccount::btnQueryClick()
{
    const QString account = m_ui->cmbSubAccount->currentText();
    if (account.isEmpty())
        return;
    const QDate start = m_ui->dtStart->date();
    const QDate end = m_ui->dtEnd->date();
    if (start > end) {
        MsgInfo(S(Text::BadDates));
        return;
    }
    m_ui->grdAgentReport->setRowCount(0);
    QString error;
    {
        TWaitCursor wait;
        error = m_sms.QueryAgentReport(m_dm.Db(), account, start, end);
    }
    if (!error.isEmpty()) {
        MsgErr(S(Text::QueryFailed) + error);
        return;
    }
    ShowReport();
}

void TDlgSubAccount::ShowReport()
{
    QString error;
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
        item->setFlags(Qt::ItemIsEnabled);
    }
}
