/*
 * Shows the signed-in account's SMS history in five tabs, each read from the local database
 * through a store built for the current account. One chunked model holds the main list and another
 * the rows of the current send. Load runs the current tab's query and then picks a first data row,
 * and RecordChanged uses that row to fill the note and the details. The reply tab asks the gateway
 * on a worker, stores the answer in the database and then loads. Account changes are noticed
 * through m_yearsUserId and m_replyUserId, and an export runs in chunked steps while m_exporting
 * is set.
 */
#include "gui/records/FrmSmsRecords.h"
#include "ui_FrmSmsRecords.h"

#include "gui/widgets/FileChooser.h"
#include "gui/widgets/MessageService.h"

#include "core/app/Clock.h"
#include "core/customers/CustomerTexts.h"
#include "core/db/DataModule.h"
#include "core/gateway/GatewayTempTables.h"
#include "core/gateway/SmsInterface.h"
#include "core/optout/OptoutStore.h"
#include "core/records/RecordTexts.h"
#include "core/records/RecordsExport.h"
#include "core/records/SqlChunkModel.h"
#include "core/sending/SendSession.h"
#include "core/sending/VarRecipients.h"
#include "gui/widgets/Job.h"
#include "gui/widgets/RecordCount.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QScrollBar>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// Captions and messages of the page.
const QString kTabCaptions[] = {u"发送记录"_s, u"定时记录"_s, u"记录查询"_s, u"回复记录"_s, u"记录统计"_s};
const QString kDateOrder = S(CommonTexts::EndBeforeStart);
const QString kReplyFailed = S(RecordTexts::ReplyFailed);
const QString kNothingTicked = u"请选择要发送短信的记录！"_s;
const QString kNoMobileTicked = u"选中的回复中没有手机号码，无法发送！"_s;
const QString kSkippedNonMobile = u"已跳过%1个不是手机号码的号码。"_s;
const QString kNothingToExport = S(CommonTexts::NothingToExport);
const QString kConfirmDelete = u"确认要删除当前记录吗？"_s;
const QString kExporting = u"正在导出记录，请稍候..."_s;
const QString kExportDone = S(CommonTexts::ExportDone);
const QString kExportFailed = S(CommonTexts::SaveFileFailed);
const QString kSaveCaption = S(CustomerTexts::ExportCaption);
const QString kResend = u"短信重发"_s;
const QString kShowDetail = u"显示详细记录"_s;
const QString kHideDetail = u"隐藏详细记录"_s;
// %1 is the count of recipients that ResendPart is about to send again.
const QString kConfirmUnknown =
    u"这些号码已提交给网关但没有收到结果，可能已经收到这条短信，再发一次他们可能会收到两条。\r\n"
    "确定要把这条短信再发给结果未知的%1个号码吗？"_s;

// The widest text of the columns that hold numbers and times: such a column is never
// narrower than this, so a number is never clipped and a time never wraps.
const QString kWidestNumber = u"13800000000"_s;
// Gives the same minimum width to both time columns, whatever the data holds.
const QString kWidestTime = u"0000-00-00 00:00:00"_s;
// Added to the measured text width for the cell's margins; a time measuring 130 px gets a minimum
// of 146.
constexpr int kCellPadding = 16;

// Returns 0 for every other field, so the qMax in ShowColumns keeps the width configured for that
// column.
int MinimumWidth(const QTableView *view, const QString &field)
{
    QString widest;
    if (field == u"MobileNumber" || field == u"ServiceNumber")
        widest = kWidestNumber;
    else if (field == u"SendTime" || field == u"TimerTime")
        widest = kWidestTime;
    return widest.isEmpty() ? 0 : view->fontMetrics().horizontalAdvance(widest) + kCellPadding;
}

// Rows handed to each step of the chunked export.
constexpr int kExportRowsPerStep = 2000;
// Width kept free to the right of the last column when it is stretched to fill the grid.
constexpr int kLastColumnMargin = 32;

} // namespace

TFrmSmsRecords::TFrmSmsRecords(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::FrmSmsRecords>())
    , m_dm(dm)
    , m_sms(sms)
{
    ui->setupUi(this);
    // Tab indexes follow this order; Tab() casts the index straight to TRecordsTab.
    for (const QString &caption : kTabCaptions)
        ui->suiTabControl1->addTab(caption);

    // Both models use the same database; m_records feeds the main grid and m_details the rows of
    // one send.
    m_records = new TSqlChunkModel(m_dm.Db(), this);
    m_details = new TSqlChunkModel(m_dm.Db(), this);
    // A long list shows its first rows at once and is counted on a worker connection (a send
    // of a million recipients would hold the window for about a second).
    m_records->CountOnWorker(m_dm.DatabaseFile());
    m_details->CountOnWorker(m_dm.DatabaseFile());
    // The count label is refreshed on every reset as well (new query or Clear), so it shows the
    // counting text until the worker reports.
    connect(m_details, &TSqlChunkModel::CountKnown, this, &TFrmSmsRecords::ShowDetailCount);
    connect(m_details, &QAbstractItemModel::modelReset, this, &TFrmSmsRecords::ShowDetailCount);
    ui->DBGridEh1->setModel(m_records);
    ui->DBGridEhDetail->setModel(m_details);
    for (QTableView *view : {ui->DBGridEh1, ui->DBGridEhDetail}) {
        view->verticalHeader()->hide();
        view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        view->setWordWrap(true);
    }
    // Ticking a reply writes through the store by the row's ID. Ticks therefore survive reloads,
    // and CheckedReplyNumbers also sees rows not yet read.
    m_records->SetCheckField(u"Checked"_s, [this](int row, bool checked) {
        return Store().SetReplyChecked(m_records->Value(row, u"ID"_s).toLongLong(), checked);
    });
    // Rows grow to fit their text. Only the rows that come into view are measured: measuring
    // them all would read every row of a long list.
    connect(m_records, &QAbstractItemModel::modelReset, this, [this] {
        // {0, -1} is an empty range, since last is below first. Spans are rebuilt because the
        // group rows change with each query.
        m_measuredRows = {0, -1};
        ApplyGroupSpans();
        FitVisibleRows();
    });
    connect(ui->DBGridEh1->verticalScrollBar(), &QScrollBar::valueChanged, this, &TFrmSmsRecords::FitVisibleRows);
    // A new current row refreshes the note and the details.
    connect(ui->DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { RecordChanged(); });

    // A child of the header so it sits over the first column; only the reply tab shows it.
    chkCheckAll = new QCheckBox(u"全选"_s, ui->DBGridEh1->horizontalHeader());
    chkCheckAll->setObjectName(u"chkCheckAll"_s);
    chkCheckAll->hide();
    connect(chkCheckAll, &QCheckBox::clicked, this, &TFrmSmsRecords::chkCheckAllClick);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    // Creates the action, names it and wires it to the slot; the pointer is kept so
    // PopupMenu1Popup can show, hide and enable it.
    const auto addAction = [this](QMenu *menu, const char *name, const QString &caption, void (TFrmSmsRecords::*slot)()) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    mnuCopySmsNote = addAction(PopupMenu1, "mnuCopySmsNote", u"拷贝内容"_s, &TFrmSmsRecords::mnuCopySmsNoteClick);
    mnuResendSms = addAction(PopupMenu1, "mnuResendSms", kResend, &TFrmSmsRecords::mnuResendSmsClick);
    mnuResendUnsent =
        addAction(PopupMenu1, "mnuResendUnsent", u"重发未发送的号码"_s, &TFrmSmsRecords::mnuResendUnsentClick);
    mnuResendUnknown =
        addAction(PopupMenu1, "mnuResendUnknown", u"重发结果未知的号码..."_s, &TFrmSmsRecords::mnuResendUnknownClick);
    mnuDeleteRecord = addAction(PopupMenu1, "mnuDeleteRecord", u"删除记录"_s, &TFrmSmsRecords::mnuDeleteRecordClick);
    mnuExportRecords =
        addAction(PopupMenu1, "mnuExportRecords", u"导出记录"_s, &TFrmSmsRecords::mnuExportRecordsClick);
    m_detailMenu = new QMenu(this);
    m_detailMenu->setObjectName(u"PopupMenuDetail"_s);
    mnuExportDetails =
        addAction(m_detailMenu, "mnuExportDetails", u"导出明细记录"_s, &TFrmSmsRecords::mnuExportDetailsClick);
    // The menu is prepared for the current tab and row before it pops up; the position is in
    // viewport coordinates.
    connect(ui->DBGridEh1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PopupMenu1Popup();
        PopupMenu1->popup(ui->DBGridEh1->viewport()->mapToGlobal(pos));
    });
    connect(ui->DBGridEhDetail, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_detailMenu->popup(ui->DBGridEhDetail->viewport()->mapToGlobal(pos));
    });
    connect(ui->DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFrmSmsRecords::DBGridEh1DblClick);

    // All query buttons share one handler, which branches on the tab.
    connect(ui->btnQuery, &QPushButton::clicked, this, &TFrmSmsRecords::btnQueryClick);
    connect(ui->btnQueryNumber, &QPushButton::clicked, this, &TFrmSmsRecords::btnQueryClick);
    connect(ui->btnSum, &QPushButton::clicked, this, &TFrmSmsRecords::btnQueryClick);
    connect(ui->edtSearchNumber, &QLineEdit::returnPressed, this, &TFrmSmsRecords::btnQueryClick);
    connect(ui->btnQueryDetail, &QPushButton::clicked, this, &TFrmSmsRecords::btnQueryDetailClick);
    connect(ui->edtMobileNumberDetail, &QLineEdit::returnPressed, this, &TFrmSmsRecords::btnQueryDetailClick);
    connect(ui->optMonth, &QRadioButton::clicked, this, &TFrmSmsRecords::optMonthClick);
    connect(ui->optYear, &QRadioButton::clicked, this, &TFrmSmsRecords::optMonthClick);
    // Another year or month is shown at once.
    for (QComboBox *box : {ui->cmbYear, ui->cmbMonth}) {
        // activated fires only on a user choice, so FillYears refilling the box does not trigger a
        // load; the choice loads only on the sum tab.
        connect(box, &QComboBox::activated, this, [this] {
            if (Tab() == TRecordsTab::Sum)
                Load();
        });
    }
    // The label works as a button through eventFilter, and a resize of the panel refits the last
    // column.
    ui->lblShowDetail->installEventFilter(this);
    ui->pnlRecords->installEventFilter(this);

    // From the first day of last month to today.
    const QDate today = TClock::Today();
    const QDate lastMonth = today.addMonths(-1);
    // On the 15th of March this gives the 1st of February; in January addMonths goes back to
    // December of the year before.
    ui->dtStart->setDate(QDate(lastMonth.year(), lastMonth.month(), 1));
    ui->dtEnd->setDate(today);
    FillYears();
    // Index 0 is January.
    ui->cmbMonth->setCurrentIndex(today.month() - 1);

    ui->pnlDetail->hide();
    connect(ui->suiTabControl1, &QTabBar::currentChanged, this, &TFrmSmsRecords::suiTabControl1Change);
    // setCurrentIndex(0) emits nothing when 0 is already current, so the handler is called
    // directly to set up the panels and load.
    ui->suiTabControl1->setCurrentIndex(0);
    suiTabControl1Change(0);
}

TFrmSmsRecords::~TFrmSmsRecords() = default;

TSmsRecordsStore TFrmSmsRecords::Store() const
{
    // A fresh store on each call carries the UserId current at that moment, so a change of account
    // takes effect at once.
    return TSmsRecordsStore(m_dm.Db(), m_dm.UserId);
}

int TFrmSmsRecords::CurrentTab() const
{
    return ui->suiTabControl1->currentIndex();
}

TRecordsTab TFrmSmsRecords::Tab() const
{
    // Clamped, so -1 (no current tab) becomes 0 and anything above 4 becomes 4.
    return static_cast<TRecordsTab>(qBound(0, CurrentTab(), 4));
}

bool TFrmSmsRecords::IsBusy() const
{
    return m_fetching || m_exporting;
}

TRecordsFilter TFrmSmsRecords::Filter() const
{
    TRecordsFilter f;
    f.startDate = ui->dtStart->date();
    f.endDate = ui->dtEnd->date();
    f.number = ui->edtSearchNumber->text();
    f.byYear = ui->optYear->isChecked();
    // An empty year box gives 0.
    f.year = ui->cmbYear->currentText().toInt();
    // Index 0..11 becomes month 1..12.
    f.month = ui->cmbMonth->currentIndex() + 1;
    return f;
}

void TFrmSmsRecords::FillYears()
{
    const int current = TClock::Today().year();
    const QString selected = ui->cmbYear->currentText();
    ui->cmbYear->clear();
    // Rebuilt from the store; the year that was selected stays selected if it is still listed,
    // otherwise the first year is chosen.
    for (int year : Store().Years(current))
        ui->cmbYear->addItem(QString::number(year));
    const int keep = ui->cmbYear->findText(selected);
    ui->cmbYear->setCurrentIndex(keep >= 0 ? keep : 0);
    // Lets Load rebuild the list only when another account signs in.
    m_yearsUserId = m_dm.UserId;
}

void TFrmSmsRecords::Load()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every path out of Load.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });

    if (m_yearsUserId != m_dm.UserId)
        FillYears();
    const TRecordsTab tab = Tab();
    if (tab == TRecordsTab::Reply && m_replyUserId != m_dm.UserId) {
        // The replies of the account signed in before are not this account's to see, nor
        // its "全选".
        Store().ClearReplies();
        chkCheckAll->setChecked(false);
        m_replyUserId = m_dm.UserId;
    }
    // The details and their number filter belong to the previously current send.
    m_details->Clear();
    ui->edtMobileNumberDetail->clear();
    // Only the number tab groups rows under SendDate header rows, which span all columns and are
    // never a current record.
    m_records->SetGroupField(tab == TRecordsTab::Number ? u"SendDate"_s : QString());
    m_records->SetQuery(Store().RecordsQuery(tab, Filter()), TSmsRecordsStore::Columns(tab));
    ShowColumns(ui->DBGridEh1, TSmsRecordsStore::Columns(tab));
    if (tab == TRecordsTab::Reply)
        ui->DBGridEh1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    FitLastColumn();
    if (m_records->rowCount() > 0)
        ui->DBGridEh1->setCurrentIndex(m_records->index(m_records->IsGroupRow(0) ? 1 : 0, 0));
    // Called directly because setCurrentIndex does not signal when the list is empty or the index
    // is unchanged.
    RecordChanged();
    WatchRunningSend();
}

void TFrmSmsRecords::WatchRunningSend()
{
    TSendSession *session = TSendSession::Current();
    // Connects once per session; without the comparison every Load would add another connection.
    // The QPointer becomes null if the session object goes away.
    if (!session || m_watchedSend == session)
        return;
    m_watchedSend = session;
    // Queued: the send's own page records its end first.
    connect(
        session, &TSendSession::Finished, this,
        [this] {
            m_watchedSend = nullptr;
            // A hidden page is not reloaded here.
            if (isVisible())
                ReloadKeepingRecord();
        },
        Qt::QueuedConnection);
}

void TFrmSmsRecords::ReloadKeepingRecord()
{
    const int row = CurrentRecordRow();
    // The ID is kept rather than the row, because a reload can move the send to another row.
    const QString id = row >= 0 ? m_records->Value(row, u"ID"_s).toString() : QString();
    Load();
    if (id.isEmpty())
        return;
    // If the ID is no longer listed, the row that Load made current stays current.
    for (int r = 0; r < m_records->rowCount(); ++r) {
        if (!m_records->IsGroupRow(r) && m_records->Value(r, u"ID"_s).toString() == id) {
            ui->DBGridEh1->setCurrentIndex(m_records->index(r, ui->DBGridEh1->currentIndex().column()));
            break;
        }
    }
}

void TFrmSmsRecords::QueryToday()
{
    const QDate today = TClock::Today();
    ui->dtStart->setDate(today);
    ui->dtEnd->setDate(today);
    // The tab change handler loads, so each path runs exactly one load.
    if (CurrentTab() != 0)
        ui->suiTabControl1->setCurrentIndex(0); // the change handler loads
    else
        Load();
}

void TFrmSmsRecords::btnQueryClick()
{
    // Checked for every tab, before any query.
    if (ui->dtStart->date() > ui->dtEnd->date()) {
        MsgInfo(kDateOrder);
        return;
    }
    // The other tabs read only the local database; the reply tab first asks the gateway.
    if (Tab() != TRecordsTab::Reply) {
        Load();
        return;
    }
    // A click during a fetch is ignored, and the button is disabled as well.
    if (m_fetching)
        return;
    m_fetching = true;
    chkCheckAll->setChecked(false);
    ui->btnQuery->setEnabled(false);
    // The worker captures only the interface pointer and the dates, never widgets, which belong to
    // the GUI thread.
    TSmsInterface *sms = &m_sms;
    const QDate start = ui->dtStart->date();
    const QDate end = ui->dtEnd->date();
    Jobs::RunThenCallback(
        this,
        [sms, start, end] {
            TReplyFetch fetch;
            // An empty error means success; RepliesFetched checks exactly that.
            fetch.error = sms->QueryReply(start, end, fetch.lines);
            return fetch;
        },
        [this](const TReplyFetch &fetch) { RepliesFetched(fetch); });
}

void TFrmSmsRecords::RepliesFetched(const TReplyFetch &fetch)
{
    // Cleared before any early return, so a failed fetch does not block the next one.
    m_fetching = false;
    ui->btnQuery->setEnabled(true);
    if (!fetch.error.isEmpty()) {
        MsgInfo(kReplyFailed + fetch.error);
        return;
    }
    // An answer without replies means none in that period, not "keep the last period's".
    GatewayTempTables::StoreReplyRows(m_dm.Db(), fetch.lines.rows);
    // Senders of unsubscribe replies go on the account's unsubscribe list.
    QString optoutError;
    // A negative result is a database failure with its text; a positive one is the count of
    // senders added.
    const int optouts = TOptoutStore::ListReplySenders(m_dm, fetch.lines.rows, &optoutError);
    if (optouts < 0)
        MsgErr(S(CommonTexts::DbError) + optoutError);
    // The stored replies now belong to this account, so Load will not clear them.
    m_replyUserId = m_dm.UserId;
    // The user may have left the reply tab while the fetch ran.
    if (Tab() == TRecordsTab::Reply)
        Load();
    // Shown after the reload, so the list is already current behind the message.
    if (optouts > 0)
        MsgInfo(TOptoutStore::RepliesAddedText(optouts));
}

void TFrmSmsRecords::chkCheckAllClick()
{
    if (Tab() != TRecordsTab::Reply)
        return;
    // Every stored reply is ticked or unticked, and the reload shows the new state.
    Store().SetAllRepliesChecked(chkCheckAll->isChecked());
    Load();
}

void TFrmSmsRecords::ShowColumns(QTableView *view, const QList<TMyColumnInfo> &columns)
{
    QHeaderView *header = view->horizontalHeader();
    for (int c = 0; c < columns.size(); ++c) {
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        // Each column is at least as wide as MinimumWidth; columns marked not Visible stay hidden.
        view->setColumnWidth(c, qMax(columns.at(c).Width, MinimumWidth(view, columns.at(c).FieldName)));
        view->setColumnHidden(c, !columns.at(c).Visible);
    }
}

void TFrmSmsRecords::suiTabControl1Change(int index)
{
    const auto tab = static_cast<TRecordsTab>(index);
    // Everything tab-specific is hidden first, then only the new tab's panels are shown.
    m_details->Clear();
    SetDetailVisible(false);
    ui->pnlShowDetail->hide();
    ui->pnlQueryNumber->hide();
    chkCheckAll->hide();
    const bool dates = tab == TRecordsTab::Sent || tab == TRecordsTab::Timed || tab == TRecordsTab::Reply;
    ui->pnlQueryNormal->setVisible(dates);
    ui->pnlQuerySum->setVisible(tab == TRecordsTab::Sum);
    ui->pnlQueryNumber->setVisible(tab == TRecordsTab::Number);
    ui->pnlShowDetail->setVisible(tab == TRecordsTab::Sent || tab == TRecordsTab::Timed);
    // The month box is shown only with the month option.
    ui->cmbMonth->setVisible(ui->optMonth->isChecked());

    Load();
    QHeaderView *header = ui->DBGridEh1->horizontalHeader();
    if (tab == TRecordsTab::Reply) {
        chkCheckAll->adjustSize();
        // Centred vertically in the header: a 30 px header with a 20 px box gives y = 5. qMax
        // keeps y at 0 when the box is taller.
        chkCheckAll->move(4, qMax(0, (header->height() - chkCheckAll->height()) / 2));
        chkCheckAll->show();
    }
}

void TFrmSmsRecords::FitLastColumn()
{
    const TRecordsTab tab = Tab();
    // Skipped while the details panel shares the width, and on the reply and sum tabs.
    if (ui->pnlDetail->isVisible() || (tab != TRecordsTab::Sent && tab != TRecordsTab::Timed && tab != TRecordsTab::Number))
        return;
    const int last = m_records->columnCount() - 1;
    if (last < 0)
        return;
    int others = 0;
    for (int c = 0; c < last; ++c) {
        if (!ui->DBGridEh1->isColumnHidden(c))
            others += ui->DBGridEh1->columnWidth(c);
    }
    // With a 900 px grid, 600 px of other visible columns and the 32 px margin, the last column
    // gets 268 px. It never gets less than half its configured width: with a 700 px grid and 400
    // configured, it gets 200 rather than 68.
    const int width = ui->DBGridEh1->width() - others - kLastColumnMargin;
    ui->DBGridEh1->setColumnWidth(last, qMax(TSmsRecordsStore::Columns(tab).value(last).Width / 2, width));
}

void TFrmSmsRecords::ApplyGroupSpans()
{
    QTableView *view = ui->DBGridEh1;
    // Spans of the previous query are removed before the new group rows get theirs.
    view->clearSpans();
    const int columns = m_records->columnCount();
    for (int r : m_records->GroupRows())
        view->setSpan(r, 0, 1, columns);
}

void TFrmSmsRecords::FitVisibleRows()
{
    QTableView *view = ui->DBGridEh1;
    const int rows = m_records->rowCount();
    // An empty list has nothing to measure.
    if (rows == 0)
        return;
    // The rows in view and a screenful below, so the next page arrives measured. Rows measured
    // since the list opened are a range: a row is measured once on the way down.
    const int first = qMax(0, view->rowAt(0));
    // Past the last row (or before the view is laid out) a screenful is a hundred rows.
    const int bottom = view->rowAt(view->viewport()->height() - 1);
    // rowAt gives -1 below the last row. With rows 0..19 in view, rows up to 39 are measured.
    const int last = qMin(rows - 1, bottom < 0 ? first + 100 : bottom + (bottom - first) + 1);
    for (int r = first; r <= last; ++r) {
        // Rows inside the range already measured are skipped.
        if (r < m_measuredRows.first || r > m_measuredRows.last)
            view->resizeRowToContents(r);
    }
    // A range that is empty, or that neither overlaps nor touches the new rows, is replaced. Going
    // from 0..39 to 30..69 merges into 0..69, but a jump to 500..539 replaces the range, so rows
    // 0..69 are measured again if they come back into view.
    if (m_measuredRows.last < m_measuredRows.first || first > m_measuredRows.last + 1 || last < m_measuredRows.first - 1)
        m_measuredRows = {first, last};
    else
        m_measuredRows = {qMin(first, m_measuredRows.first), qMax(last, m_measuredRows.last)};
}

int TFrmSmsRecords::CurrentRecordRow() const
{
    const QModelIndex current = ui->DBGridEh1->currentIndex();
    // -1 when nothing is current or a group header row is.
    if (!current.isValid() || m_records->IsGroupRow(current.row()))
        return -1;
    return current.row();
}

void TFrmSmsRecords::RecordChanged()
{
    const TRecordsTab tab = Tab();
    const int row = CurrentRecordRow();
    // Only sent and timed sends have a note and details.
    if ((tab != TRecordsTab::Sent && tab != TRecordsTab::Timed) || row < 0) {
        ui->memSmsNote->clear();
        m_details->Clear();
        return;
    }
    // A number filter belongs to the send that was current before.
    ui->edtMobileNumberDetail->clear();
    ui->memSmsNote->setPlainText(m_records->Value(row, u"SmsNote"_s).toString());
    LoadDetails();
}

void TFrmSmsRecords::LoadDetails()
{
    const int row = CurrentRecordRow();
    const TRecordsTab tab = Tab();
    if (row < 0 || (tab != TRecordsTab::Sent && tab != TRecordsTab::Timed)) {
        m_details->Clear();
        return;
    }
    // Read only while the panel shows; opening it reads them.
    if (!ui->pnlDetail->isVisible()) {
        m_details->Clear();
        return;
    }
    const bool timed = tab == TRecordsTab::Timed;
    const qint64 id = m_records->Value(row, u"ID"_s).toLongLong();
    const QString number = ui->edtMobileNumberDetail->text();
    // The separate count query lets the model count on its worker connection while the first rows
    // show.
    m_details->SetQuery(Store().DetailsQuery(id, number, timed, TClock::Now()), TSmsRecordsStore::DetailColumns(timed),
                        Store().DetailsCountQuery(id, number));
    ShowColumns(ui->DBGridEhDetail, TSmsRecordsStore::DetailColumns(timed));
}

void TFrmSmsRecords::ShowDetailCount()
{
    // -1 asks RecordCountText for the counting text; the label is empty when no details are open.
    ui->lblDetailCount->setText(m_details->IsOpen() ? RecordCountText(m_details->CountIsKnown() ? m_details->DataRowCount() : -1)
                                                    : QString());
}

void TFrmSmsRecords::SetDetailVisible(bool visible)
{
    ui->pnlDetail->setVisible(visible);
    ui->lblShowDetail->setText(visible ? u">"_s : u"<"_s);
    ui->lblShowDetail->setToolTip(visible ? kHideDetail : kShowDetail);
    if (visible) {
        const int total = ui->Splitter1->width();
        // Splits the width in two; an odd width gives the extra pixel to the list, so 901 becomes
        // 451 and 450.
        ui->Splitter1->setSizes({total - total / 2, total / 2});
        LoadDetails();
    }
}

void TFrmSmsRecords::lblShowDetailClick()
{
    const TRecordsTab tab = Tab();
    if (tab != TRecordsTab::Sent && tab != TRecordsTab::Timed)
        return;
    SetDetailVisible(!ui->pnlDetail->isVisible());
    // FitLastColumn skips while the details show, so hiding them stretches the last column again.
    FitLastColumn();
}

void TFrmSmsRecords::DBGridEh1DblClick()
{
    if (!ui->pnlDetail->isVisible())
        lblShowDetailClick();
}

void TFrmSmsRecords::btnQueryDetailClick()
{
    // Requires a number to search for and an open list.
    if (ui->edtMobileNumberDetail->text().trimmed().isEmpty() || !m_records->IsOpen())
        return;
    LoadDetails();
}

void TFrmSmsRecords::PopupMenu1Popup()
{
    const TRecordsTab tab = Tab();
    const bool records = tab == TRecordsTab::Sent || tab == TRecordsTab::Timed;
    const int row = CurrentRecordRow();
    if (records)
        mnuResendSms->setEnabled(row >= 0 && m_records->Value(row, u"SendTypeA"_s).toString() == u"1");
    else
        mnuResendSms->setEnabled(true);
    // The unsent and unknown parts of a send (a variable send's go with their stored texts),
    // which a send still under way has not settled.
    const bool partable = records && row >= 0 &&
                          m_records->Value(row, u"SendState"_s).toString() != S(RecordTexts::SendingState);
    mnuResendUnsent->setVisible(records);
    mnuResendUnknown->setVisible(records);
    // FailCount 2 and RefusedCount 0 give a sum of 2, which enables the item.
    mnuResendUnsent->setEnabled(partable && m_records->Value(row, u"FailCount"_s).toLongLong() +
                                                    m_records->Value(row, u"RefusedCount"_s).toLongLong() >
                                                0);
    mnuResendUnknown->setEnabled(partable && m_records->Value(row, u"UnknownCount"_s).toLongLong() > 0);
    mnuCopySmsNote->setVisible(records);
    mnuDeleteRecord->setVisible(records);
    mnuResendSms->setVisible(records || tab == TRecordsTab::Reply);
    mnuExportRecords->setVisible(true);
    // On the reply tab the same action sends a new message to the ticked numbers.
    mnuResendSms->setText(tab == TRecordsTab::Reply ? u"发送短信"_s : kResend);
}

void TFrmSmsRecords::mnuCopySmsNoteClick()
{
    // The selection shows the user what was copied.
    ui->memSmsNote->selectAll();
    QApplication::clipboard()->setText(ui->memSmsNote->toPlainText());
}

void TFrmSmsRecords::mnuResendSmsClick()
{
    // Nothing is done when the list holds no data rows.
    if (m_records->DataRowCount() == 0)
        return;
    const TRecordsTab tab = Tab();
    if (tab == TRecordsTab::Sent || tab == TRecordsTab::Timed) {
        const int row = CurrentRecordRow();
        if (row >= 0)
            emit ResendRequested(m_records->Value(row, u"ID"_s).toLongLong());
        return;
    }
    if (tab != TRecordsTab::Reply)
        return;
    // Every ticked reply counts, also those the list has not read yet. A reply can come from
    // a number that takes no messages (a service number); those are left out and counted.
    const QStringList ticked = Store().CheckedReplyNumbers();
    if (ticked.isEmpty()) {
        MsgWarn(kNothingTicked);
        return;
    }
    QStringList numbers;
    for (const QString &number : ticked) {
        // Only numbers that IsMobileNo accepts are kept.
        if (TDataModule1::IsMobileNo(number))
            numbers << number;
    }
    if (numbers.isEmpty()) {
        MsgWarn(kNoMobileTicked);
        return;
    }
    if (numbers.size() < ticked.size())
        MsgInfo(kSkippedNonMobile.arg(ticked.size() - numbers.size()));
    emit SendRequested(numbers.join(u"\r\n"_s));
}

void TFrmSmsRecords::mnuResendUnsentClick()
{
    ResendPart(false);
}

void TFrmSmsRecords::mnuResendUnknownClick()
{
    ResendPart(true);
}

void TFrmSmsRecords::ResendPart(bool unknown)
{
    const TRecordsTab tab = Tab();
    const int row = CurrentRecordRow();
    if ((tab != TRecordsTab::Sent && tab != TRecordsTab::Timed) || row < 0)
        return;
    const qint64 id = m_records->Value(row, u"ID"_s).toLongLong();
    TSendRequest request;
    // The flags select either the unsent and refused part or the unknown part. A refusal that
    // tests true stops here, and IsInfo picks an info message over a warning.
    const TSendRefusal refusal = TSendSession::ResendRequest(m_dm, id, !unknown, unknown, request);
    if (refusal) {
        if (refusal.IsInfo)
            MsgInfo(refusal.Text);
        else
            MsgWarn(refusal.Text);
        return;
    }
    // A variable send's recipients are counted in its table; otherwise the list of numbers is
    // counted.
    const int count = request.IsVar ? TVarRecipients::Count(m_dm, request.VarTable) : int(request.Numbers.size());
    // Only the unknown part asks first, since those recipients may already have the message.
    if (unknown && !MsgConf(kConfirmUnknown.arg(count)))
        return;
    if (request.IsVar)
        emit ResendVarPartRequested(request);
    else
        emit ResendPartRequested(request.Text, request.Numbers);
}

void TFrmSmsRecords::mnuDeleteRecordClick()
{
    const TRecordsTab tab = Tab();
    const int row = CurrentRecordRow();
    if ((tab != TRecordsTab::Sent && tab != TRecordsTab::Timed) || row < 0)
        return;
    if (!MsgConf(kConfirmDelete))
        return;
    // A count of its details still running on the worker would hold the delete back.
    m_details->Clear();
    // The list is reloaded only when the delete succeeded.
    if (Store().DeleteRecord(m_records->Value(row, u"ID"_s).toLongLong()))
        Load();
}

void TFrmSmsRecords::optMonthClick()
{
    // Both radio buttons lead here; the month box is shown only for months.
    ui->cmbMonth->setVisible(ui->optMonth->isChecked());
    Load();
}

void TFrmSmsRecords::mnuExportRecordsClick()
{
    StartExport(m_records, u"短信记录.xlsx"_s);
}

void TFrmSmsRecords::mnuExportDetailsClick()
{
    StartExport(m_details, u"短信详细记录.xlsx"_s);
}

void TFrmSmsRecords::StartExport(TSqlChunkModel *model, const QString &fileName)
{
    // Only one export runs at a time.
    if (m_exporting)
        return;
    if (!model->IsOpen() || model->DataRowCount() == 0) {
        MsgWarn(kNothingToExport);
        return;
    }
    TFileChooser::Request request;
    request.key = QStringLiteral("SmsRecordsExport");
    request.caption = kSaveCaption;
    request.fileName = fileName;
    request.filter = S(CommonTexts::XlsxFiles);
    request.defaultSuffix = u"xlsx"_s;
    const QString path = TFileChooser::Instance().SaveFileName(this, request);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;

    // Built from the model's query and columns rather than from the rows it has loaded. The job
    // shares ownership of the exporter.
    auto exporter = std::make_shared<TRecordsExport>(m_dm.Db(), model->Query(), model->Columns());
    if (!exporter->Open(path)) {
        MsgErr(kExportFailed);
        // Listeners also learn of an export that failed before it started.
        emit ExportEnded(false);
        return;
    }
    m_exporting = true;
    TChunkedDrive how;
    how.label = kExporting;
    how.objectName = u"pnlProgress"_s;
    how.chunk = kExportRowsPerStep;
    DriveChunkedJob(this, exporter, how, [this](TChunkedEnd end) {
        // A cancelled export ends without a message.
        m_exporting = false;
        emit ExportEnded(end == TChunkedEnd::Finished);
        if (end == TChunkedEnd::Finished)
            MsgInfo(kExportDone);
        else if (end == TChunkedEnd::Failed)
            MsgErr(kExportFailed);
    });
}

bool TFrmSmsRecords::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lblShowDetail && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        lblShowDetailClick();
        return true;
    }
    if (watched == ui->pnlRecords && event->type() == QEvent::Resize)
        FitLastColumn();
    return QWidget::eventFilter(watched, event);
}
