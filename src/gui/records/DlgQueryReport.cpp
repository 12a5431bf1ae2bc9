/*
 * Fetches the gateway's send report for a date range and lists it in a chunked SQL model, with a
 * one-row footer grid of totals underneath. btnQueryClick clears the old result, disables the
 * button and runs QueryReport through Jobs::RunThenCallback, with Fetched handling the result.
 * Fetched stores the returned rows, records which account the result belongs to, opens the report
 * query and refreshes the totals. m_fetching blocks a second query while one is running. The
 * footer's column widths follow the list's header through SyncFooterWidths.
 */
#include "gui/records/DlgQueryReport.h"
#include "ui_DlgQueryReport.h"

#include "gui/app/MessageService.h"

#include "core/app/Clock.h"
#include "core/db/DataModule.h"
#include "core/gateway/GatewayTempTables.h"
#include "core/gateway/SmsInterface.h"
#include "core/records/SmsRecordsStore.h"
#include "core/records/SqlChunkModel.h"
#include "core/util/Texts.h"

#include <QHeaderView>
#include "gui/widgets/Job.h"

using namespace Qt::StringLiterals;

namespace {
const QString kDateOrder = S(CommonTexts::EndBeforeStart);
const QString kQueryFailed = S(CommonTexts::QueryFailed);
const QString kTotal = S(CommonTexts::Total);
const QString kSkipped = u"网关返回的数据中有%1行格式不正确，已跳过，其余各行照常列出。"_s;
} // namespace

TDlgQueryReport::TDlgQueryReport(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::DlgQueryReport>())
    , m_dm(dm)
    , m_sms(sms)
{
    ui->setupUi(this);
    m_model = new TSqlChunkModel(m_dm.Db(), this);
    ui->DBGridEh1->setModel(m_model);
    ui->DBGridEh1->verticalHeader()->hide();

    // The footer: one row under the list, its columns as wide as the list's.
    const QList<TMyColumnInfo> columns = TSmsRecordsStore::ReportColumns();
    // The footer takes its columns from the same definitions as the list, so its column c sits
    // under the list's column c.
    ui->grdFooter->setColumnCount(int(columns.size()));
    ui->grdFooter->setRowCount(1);
    ui->grdFooter->horizontalHeader()->hide();
    ui->grdFooter->verticalHeader()->hide();
    // The fixed height is one row plus the frame above and below it.
    ui->grdFooter->setFixedHeight(ui->grdFooter->verticalHeader()->defaultSectionSize() + 2 * ui->grdFooter->frameWidth());
    for (int c = 0; c < columns.size(); ++c) {
        auto *item = new QTableWidgetItem;
        // The date column's title is right-aligned; the total is left-aligned like its column.
        item->setTextAlignment(c == 0 ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
        ui->grdFooter->setItem(0, c, item);
        // Footer columns are hidden exactly where list columns are, so the visible cells line up.
        ui->grdFooter->setColumnHidden(c, !columns.at(c).Visible);
    }
    // ShowTotals writes cells 1 to 3, so the definitions need at least four columns.
    ui->grdFooter->item(0, 0)->setText(kTotal);
    // Resizing a list column resizes the footer column below it.
    connect(ui->DBGridEh1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { SyncFooterWidths(); });
    // No query is open yet, so the footer shows default totals.
    ShowTotals();

    // From the first day of this month to today; kept between showings.
    const QDate today = TClock::Today();
    // The start date is the first day of the current month.
    ui->dtStart->setDate(QDate(today.year(), today.month(), 1));
    ui->dtEnd->setDate(today);

    connect(ui->btnQuery, &QPushButton::clicked, this, &TDlgQueryReport::btnQueryClick);
    connect(ui->btnReturn, &QPushButton::clicked, this, &QDialog::reject);
}

TDlgQueryReport::~TDlgQueryReport() = default;

void TDlgQueryReport::showEvent(QShowEvent *event)
{
    // Another account signed in since the last result: that result is not shown.
    if (m_resultUserId != m_dm.UserId && m_model->IsOpen()) {
        m_model->Clear();
        ShowTotals();
        ShowSkipped(0);
    }
    QDialog::showEvent(event);
}

void TDlgQueryReport::btnQueryClick()
{
    // A click while a fetch is running is ignored; the button is also disabled until Fetched.
    if (m_fetching)
        return;
    // Equal dates are allowed; only a start after the end is refused.
    if (ui->dtStart->date() > ui->dtEnd->date()) {
        MsgInfo(kDateOrder);
        return;
    }
    m_fetching = true;
    // The old result is cleared first, so it is not shown during the wait or after a failed fetch.
    m_model->Clear();
    ShowTotals();
    ShowSkipped(0);
    ui->btnQuery->setEnabled(false);
    // The job gets the interface and the dates by value, so it touches no widget while it runs.
    TSmsInterface *sms = &m_sms;
    const QDate start = ui->dtStart->date();
    const QDate end = ui->dtEnd->date();
    Jobs::RunThenCallback(
        this,
        [sms, start, end] {
            TFetch fetch;
            // An empty error text means the fetch succeeded.
            fetch.error = sms->QueryReport(start, end, fetch.lines);
            return fetch;
        },
        [this](const TFetch &fetch) { Fetched(fetch); });
}

void TDlgQueryReport::Fetched(const TFetch &fetch)
{
    // The button is enabled again even on an error, so the user can retry.
    m_fetching = false;
    ui->btnQuery->setEnabled(true);
    if (!fetch.error.isEmpty()) {
        MsgErr(kQueryFailed + fetch.error);
        return;
    }
    // An answer without rows is an empty bill for that range, not the previous range's. Lines
    // that cannot be read are left out; the others are listed and the note says how many.
    GatewayTempTables::StoreReportRows(m_dm.Db(), fetch.lines.rows);
    ShowSkipped(fetch.lines.skipped);
    // Recording the account lets showEvent drop this result after another account signs in.
    m_resultUserId = m_dm.UserId;
    const QList<TMyColumnInfo> columns = TSmsRecordsStore::ReportColumns();
    m_model->SetQuery(TSmsRecordsStore::ReportQuery(), columns);
    for (int c = 0; c < columns.size(); ++c) {
        ui->DBGridEh1->setColumnWidth(c, columns.at(c).Width);
        // Widths and hidden columns are set after SetQuery, because the list has columns only once
        // a query is open.
        ui->DBGridEh1->setColumnHidden(c, !columns.at(c).Visible);
    }
    ShowTotals();
}

void TDlgQueryReport::ShowTotals()
{
    TReportTotals totals;
    // With no result open, the default-constructed totals are shown.
    if (m_model->IsOpen())
        TSmsRecordsStore(m_dm.Db(), m_dm.UserId).ReportTotals(totals);
    ui->grdFooter->item(0, 1)->setText(QString::number(totals.TotalCount));
    ui->grdFooter->item(0, 2)->setText(QString::number(totals.SendCount));
    ui->grdFooter->item(0, 3)->setText(QString::number(totals.FailCount));
    SyncFooterWidths();
}

void TDlgQueryReport::SyncFooterWidths()
{
    const QList<TMyColumnInfo> columns = TSmsRecordsStore::ReportColumns();
    for (int c = 0; c < columns.size(); ++c) {
        // Before any query the model has no columns, so each footer width comes from the
        // definitions. For example, with columnCount 0, every column uses its defined Width.
        const int width = m_model->columnCount() > c ? ui->DBGridEh1->columnWidth(c) : columns.at(c).Width;
        ui->grdFooter->setColumnWidth(c, width);
    }
}

// Returns one text per footer column, hidden columns included, in column order.
QStringList TDlgQueryReport::FooterTexts() const
{
    QStringList texts;
    for (int c = 0; c < ui->grdFooter->columnCount(); ++c)
        texts << ui->grdFooter->item(0, c)->text();
    return texts;
}

void TDlgQueryReport::ShowSkipped(int skipped)
{
    // With nothing skipped, the note is emptied and hidden.
    ui->lblSkipped->setText(skipped > 0 ? kSkipped.arg(skipped) : QString());
    ui->lblSkipped->setVisible(skipped > 0);
}

QString TDlgQueryReport::SkippedText() const
{
    // Returns an empty text when no lines were skipped.
    return ui->lblSkipped->text();
}
