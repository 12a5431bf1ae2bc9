/*
 * Customer page with a group tree beside a customer grid fed by a list model, plus the buttons,
 * context menus and dialogs that act on them. Picking a group, searching or a month view each
 * opens a query on the model. Every write first pauses the model's counting, then reopens the list
 * and emits CustomerChanged. Row selections are turned into queries over id ranges, so the store
 * can act on rows that are not loaded. Import, export and adding numbers to a send are not done
 * here; the page emits signals carrying the group, the request or the numbers.
 */
#include "gui/customers/FrmCustomer.h"

#include "ui_FrmCustomer.h"

#include "gui/customers/CustomerExportMenu.h"
#include "gui/customers/CustomerListModel.h"
#include "gui/widgets/CustomerTypeTree.h"
#include "gui/widgets/DialogRunner.h"
#include "gui/customers/DlgAdSearch.h"
#include "gui/customers/DlgChooseType.h"
#include "gui/customers/DlgCustomerFieldDefines.h"
#include "gui/customers/DlgCustomerInfo.h"

#include "core/app/Clock.h"
#include "gui/widgets/MessageService.h"
#include "core/customers/CustomerStore.h"
#include "core/customers/CustomerType.h"
#include "core/customers/FieldDefinesEdit.h"
#include "core/db/DataModule.h"
#include "gui/widgets/InputBox.h"
#include "gui/widgets/RecordCount.h"
#include "core/util/MobileNoSet.h"
#include "core/util/Texts.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

#include <tuple>

#include <algorithm>

namespace {

/// Holds the grid's count while the page may write (see TCustomerListModel::PauseCounting).
class TCountPause final
{
public:
    // Counting is paused for exactly the lifetime of the object, so any early return inside a
    // scope still resumes it.
    explicit TCountPause(TCustomerListModel &model) : m_model(model) { m_model.PauseCounting(); }
    ~TCountPause() { m_model.ResumeCounting(); }
    TCountPause(const TCountPause &) = delete;
    TCountPause &operator=(const TCountPause &) = delete;

private:
    TCustomerListModel &m_model;
};

// Captions and messages of the page.
const QString kInputTitle = S(CommonTexts::InputTitle);
const QString kAskGroupName = S(CommonTexts::EnterGroupName);
const QString kAskNewGroupName = QStringLiteral("请输入新分类名称：");
const QString kChooseParent = QStringLiteral("请选择上级分组！");
const QString kChooseToModify = S(CommonTexts::ChooseGroupToModify);
const QString kChooseToDelete = S(CommonTexts::ChooseGroupToDelete);
const QString kChooseToClear = QStringLiteral("请选择要清除的分组！");
const QString kChooseOwnerGroup = S(CommonTexts::ChooseOwningGroup);
const QString kConfirmClearGroup = QStringLiteral("确认要清除当前分组下的所有客户资料吗？");
const QString kConfirmClearAll = QStringLiteral("确认要清除所有客户资料吗？");
const QString kConfirmDeleteCustomers = QStringLiteral("确认要删除选中的客户资料吗？");
const QString kChooseRowsToDelete = S(CommonTexts::ChooseRowsToDelete);
const QString kChooseCustomersToAdd = QStringLiteral("请选择要添加的客户！");
const QString kFailed = S(CommonTexts::OperationFailed);
const QString kClearFailed = S(CommonTexts::ClearFailed);
const QString kDeleteFailed = S(CommonTexts::DeleteFailed);
const QString kChooseRowsToMove = QStringLiteral("请选择要移动的客户！");
const QString kMoveFailed = QStringLiteral("移动失败>>");

// For example, 5 moved and 2 kept gives "已移动5个客户，2个客户的手机号码在目标分组中已存在，未移动。"; with nothing kept, the
// second clause is left out.
QString MovedText(qint64 moved, qint64 kept)
{
    QString text = QStringLiteral("已移动") + QString::number(moved) + QStringLiteral("个客户");
    if (kept > 0)
        text += QStringLiteral("，") + QString::number(kept) + QStringLiteral("个客户的手机号码在目标分组中已存在，未移动");
    return text + QStringLiteral("。");
}

QString ConfirmDeleteGroup(const QString &title)
{
    return S(CommonTexts::ConfirmDeleteGroup) + title + QStringLiteral("'并清除该分类下的所有客户资料吗？");
}

// Grid column widths by field; CustomField1..20 take 120.
int ColumnWidth(const QString &field)
{
    static const QHash<QString, int> widths = {
        {QStringLiteral("Name"), 80},       {QStringLiteral("Appellation"), 100}, {QStringLiteral("MobileNumber"), 100},
        {QStringLiteral("Sex"), 60},        {QStringLiteral("Birthday"), 100},    {QStringLiteral("Fax"), 120},
        {QStringLiteral("Telephone"), 120}, {QStringLiteral("Email"), 100},       {QStringLiteral("QQ"), 80},
        {QStringLiteral("Company"), 160},   {QStringLiteral("PostCode"), 60},     {QStringLiteral("Address"), 160},
        {QStringLiteral("Memo"), 200},
    };
    // Any field not in the table, such as CustomField7, gets 120.
    return widths.value(field, 120);
}

} // namespace

TFrmCustomer::TFrmCustomer(TDataModule1 &dm, IDialogRunner *dialogs, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_dialogs(dialogs), m_ui(std::make_unique<Ui::FrmCustomer>()), m_model(new TCustomerListModel(dm, this)),
      m_dlgCustomerInfo(new TDlgCustomerInfo(dm, this)), m_dlgAdSearch(new TDlgAdSearch(this)),
      m_dlgFieldDefines(new TDlgCustomerFieldDefines(dm, this)), m_dlgChooseType(new TDlgChooseType(dm, this))
{
    m_ui->setupUi(this);
    m_tree = m_ui->treeCustomerType;
    m_grid = m_ui->DBGridEh1;
    m_ui->Splitter1->setSizes({200, 800});
    BuildTreeMenu();
    BuildGrid();
    BuildGridMenu();
    ConnectButtons();

    // The customer dialog opens the field-define editor through this page, so the grid's columns
    // are updated as well.
    m_dlgCustomerInfo->EditFieldDefines = [this] { return EditFieldDefines(); };
    // No receiver can be connected yet during construction, so import and the export menus start
    // disabled until UpdateImport runs again.
    UpdateImport();
    // The model has not been opened yet, so this shows the count and disables modify, delete and
    // move according to what the model reports.
    ListOpened();
}

TFrmCustomer::~TFrmCustomer() = default;

void TFrmCustomer::BuildTreeMenu()
{
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { treeCustomerTypeChange(current); });
    m_popMenuCustomerType = new QMenu(m_tree);
    m_popMenuCustomerType->setObjectName(QStringLiteral("popMenuCustomerType"));
    m_popMenuCustomerType->addAction(m_ui->mnuAddCustomer);
    m_popMenuCustomerType->addSeparator();
    m_popMenuCustomerType->addActions({m_ui->mnuAddRootType, m_ui->mnuAddSubType});
    m_popMenuCustomerType->addSeparator();
    m_popMenuCustomerType->addActions({m_ui->mnuModifyCurrentType, m_ui->mnuDeleteCurrentType});
    m_popMenuCustomerType->addSeparator();
    m_popMenuCustomerType->addActions({m_ui->mnuClearCurrentType, m_ui->mnuClearAllType});
    m_popMenuCustomerType->addSeparator();
    connect(m_ui->mnuAddCustomer, &QAction::triggered, this, &TFrmCustomer::btnAddClick);
    connect(m_ui->mnuAddRootType, &QAction::triggered, this, &TFrmCustomer::mnuAddRootTypeClick);
    connect(m_ui->mnuAddSubType, &QAction::triggered, this, &TFrmCustomer::mnuAddSubTypeClick);
    connect(m_ui->mnuModifyCurrentType, &QAction::triggered, this, &TFrmCustomer::mnuModifyCurrentTypeClick);
    connect(m_ui->mnuDeleteCurrentType, &QAction::triggered, this, &TFrmCustomer::mnuDeleteCurrentTypeClick);
    connect(m_ui->mnuClearCurrentType, &QAction::triggered, this, &TFrmCustomer::mnuClearCurrentTypeClick);
    connect(m_ui->mnuClearAllType, &QAction::triggered, this, &TFrmCustomer::mnuClearAllTypeClick);
    // Each group export comes with the grid's shown columns or the standard layout.
    const std::pair<const char *, QString> typeExports[] = {
        {"mnuExportCurrentType", QStringLiteral("导出当前分组")}, {"mnuExportAllType", QStringLiteral("导出所有分组")}};
    // Kinds 1 and 2 pick their caption through kind - 1 and reach ExportClick as the request's
    // TKind; the grid's own export menu uses kind 0.
    for (int kind = 1; kind <= 2; ++kind) {
        QMenu *menu = m_popMenuCustomerType->addMenu(typeExports[kind - 1].second);
        menu->setObjectName(QLatin1String(typeExports[kind - 1].first));
        const std::tuple<QString, bool, bool> items[] = {{QStringLiteral("到Excel(所有显示字段)"), false, false},
                                                         {QStringLiteral("到标准Excel"), true, false},
                                                         {QStringLiteral("到文本文件(所有显示字段)"), false, true},
                                                         {QStringLiteral("到标准文本文件"), true, true}};
        // Each tuple is the caption, whether the standard layout is used, and whether the output
        // is text rather than a workbook.
        for (const auto &[caption, stdfile, text] : items) {
            // Copies, not the bindings themselves: compilers before clang 16 cannot capture those.
            connect(menu->addAction(caption), &QAction::triggered, this,
                    [this, kind, isStd = stdfile, isText = text] { ExportClick(kind, isStd, isText); });
        }
        m_exportMenus << menu;
    }
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popMenuCustomerType->popup(m_tree->viewport()->mapToGlobal(pos)); });
}

void TFrmCustomer::BuildGrid()
{
    m_grid->setModel(m_model);
    // Rows added later may need to join a selection that covered the whole list; see RowsAdded.
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { RowsAdded(first, last); });
    connect(m_model, &TCustomerListModel::CountKnown, this,
            [this](qint64 total) { m_ui->lblRecordCount->setText(RecordCountText(total)); });
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->horizontalHeader()->setSectionsMovable(true);
    QFont titleFont = m_grid->horizontalHeader()->font();
    titleFont.setBold(true);
    m_grid->horizontalHeader()->setFont(titleFont);
    // The id and group columns stay in the model for SelectedQuery and btnModifyClick but are
    // never shown.
    m_grid->setColumnHidden(TCustomerListModel::ColumnID, true);
    m_grid->setColumnHidden(TCustomerListModel::ColumnTypeId, true);
    const QStringList &columns = TCustomerStore::Columns();
    // Store column c is model column FirstFieldColumn + c; ExportClick and ApplyFieldDefines rely
    // on the same offset.
    for (int c = 0; c < columns.size(); ++c)
        m_grid->setColumnWidth(TCustomerListModel::FirstFieldColumn + c, ColumnWidth(columns.at(c)));
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &TFrmCustomer::btnModifyClick);
    m_ui->lblRecordCount->setText(RecordCountText(0));
}

void TFrmCustomer::BuildGridMenu()
{
    m_popMenuCustomer = new QMenu(m_grid);
    m_popMenuCustomer->setObjectName(QStringLiteral("popMenuCustomer"));
    m_popMenuCustomer->addActions({m_ui->mnuAdd, m_ui->mnuModify, m_ui->mnuDelete, m_ui->mnuMoveToType});
    m_popMenuCustomer->addSeparator();
    m_popMenuCustomer->addAction(m_ui->mnuFieldDefines);
    m_popMenuCustomer->addSeparator();
    m_popMenuCustomer->addAction(m_ui->mnuImport);
    QMenu *exportMenu = m_popMenuCustomer->addMenu(QStringLiteral("导出"));
    exportMenu->setObjectName(QStringLiteral("mnuExport"));
    connect(exportMenu->addAction(QStringLiteral("到Excel文件")), &QAction::triggered, this,
            [this] { ExportClick(0, false, false); });
    connect(exportMenu->addAction(QStringLiteral("到文本文件")), &QAction::triggered, this,
            [this] { ExportClick(0, false, true); });
    m_exportMenus << exportMenu;
    m_popMenuCustomer->addSeparator();
    m_popMenuCustomer->addAction(m_ui->mnuAddToSend);
    connect(m_ui->mnuAdd, &QAction::triggered, this, &TFrmCustomer::btnAddClick);
    connect(m_ui->mnuModify, &QAction::triggered, this, &TFrmCustomer::btnModifyClick);
    connect(m_ui->mnuDelete, &QAction::triggered, this, &TFrmCustomer::btnDeleteClick);
    connect(m_ui->mnuMoveToType, &QAction::triggered, this, &TFrmCustomer::btnMoveToTypeClick);
    connect(m_ui->mnuFieldDefines, &QAction::triggered, this, &TFrmCustomer::btnFieldDefinesClick);
    connect(m_ui->mnuImport, &QAction::triggered, this, &TFrmCustomer::btnImportClick);
    connect(m_ui->mnuAddToSend, &QAction::triggered, this, &TFrmCustomer::btnAddToSendClick);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popMenuCustomer->popup(m_grid->viewport()->mapToGlobal(pos)); });
}

void TFrmCustomer::ConnectButtons()
{
    connect(m_ui->btnAdd, &QPushButton::clicked, this, &TFrmCustomer::btnAddClick);
    connect(m_ui->btnModify, &QPushButton::clicked, this, &TFrmCustomer::btnModifyClick);
    connect(m_ui->btnDelete, &QPushButton::clicked, this, &TFrmCustomer::btnDeleteClick);
    connect(m_ui->btnMoveToType, &QPushButton::clicked, this, &TFrmCustomer::btnMoveToTypeClick);
    connect(m_ui->btnFieldDefines, &QPushButton::clicked, this, &TFrmCustomer::btnFieldDefinesClick);
    connect(m_ui->btnImport, &QPushButton::clicked, this, &TFrmCustomer::btnImportClick);
    connect(m_ui->btnSearch, &QPushButton::clicked, this, &TFrmCustomer::btnSearchClick);
    connect(m_ui->edtSearch, &QLineEdit::returnPressed, this, &TFrmCustomer::btnSearchClick);
    connect(m_ui->btnClearSearch, &QPushButton::clicked, this, &TFrmCustomer::btnClearSearchClick);
    connect(m_ui->btnSearchMore, &QPushButton::clicked, this, &TFrmCustomer::btnSearchMoreClick);
    connect(m_ui->btnOptedOut, &QPushButton::clicked, this, [this] { OpenList(TCustomerQuery::OptedOut(m_dm.UserId)); });
    connect(m_ui->btnAddToSend, &QPushButton::clicked, this, &TFrmCustomer::btnAddToSendClick);
}

void TFrmCustomer::FocusSearch()
{
    m_ui->edtSearch->setFocus(Qt::ShortcutFocusReason);
    m_ui->edtSearch->selectAll();
}

int TFrmCustomer::Exec(QDialog &dialog)
{
    // A dialog of this page may write: no count may hold the file meanwhile.
    const TCountPause pause(*m_model);
    // With no runner given, the dialog runs modally with exec.
    return m_dialogs ? m_dialogs->Run(dialog) : dialog.exec();
}

void TFrmCustomer::Changed()
{
    emit CustomerChanged();
}

void TFrmCustomer::UpdateImport()
{
    // A button is enabled only while a receiver is connected to its signal, so a click is never
    // lost.
    const bool available = isSignalConnected(QMetaMethod::fromSignal(&TFrmCustomer::ImportRequested));
    m_ui->btnImport->setEnabled(available);
    m_ui->mnuImport->setEnabled(available);
    const bool exports = isSignalConnected(QMetaMethod::fromSignal(&TFrmCustomer::ExportRequested));
    for (QMenu *menu : std::as_const(m_exportMenus))
        menu->setEnabled(exports);
}

void TFrmCustomer::ExportClick(int kind, bool stdfile, bool text)
{
    TCustomerExportRequest request;
    request.Kind = static_cast<TCustomerExportRequest::TKind>(kind);
    request.StdFile = stdfile;
    request.Text = text;
    if (QTreeWidgetItem *node = SelectedNode()) {
        request.TypeId = TCustomerTypeTree::NodeId(node);
        request.TypeTitle = node->text(0);
    }
    const QHeaderView *header = m_grid->horizontalHeader();
    const QStringList &fields = TCustomerStore::Columns();
    // The header is walked in visual order, so exported columns follow the order the user dragged
    // them into. Non-field columns and hidden columns are skipped.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        const int field = column - TCustomerListModel::FirstFieldColumn;
        if (field >= 0 && field < fields.size() && !m_grid->isColumnHidden(column))
            request.ShownColumns.append(
                {fields.at(field), m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()});
    }
    request.Query = m_model->Query();
    // The rows currently in the model go along with the query.
    request.RowCount = m_model->rowCount();
    emit ExportRequested(request);
}

// ---------------------------------------------------------------------------------------------
// Loading and listing

void TFrmCustomer::InitDatas()
{
    // One account's search words say nothing about another's customers.
    if (m_shownUserId != m_dm.UserId) {
        m_shownUserId = m_dm.UserId;
        m_ui->edtSearch->clear();
    }
    // Selecting the first group emits currentItemChanged, which lists that group through
    // treeCustomerTypeChange.
    ApplyFieldDefines();
    TCustomerTypeTree::LoadTypesToTree(m_dm, m_tree);
    if (m_tree->topLevelItemCount() > 0) {
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    } else {
        // Another account's customers must not stay on the page.
        m_model->Open(TCustomerQuery());
        ListOpened();
    }
}

void TFrmCustomer::ApplyFieldDefines()
{
    QList<TFieldDefineRow> defines;
    // If the defines cannot be loaded, the grid keeps its current columns and captions.
    if (!LoadFieldDefineRows(m_dm, defines))
        return;
    QHash<QString, QString> captions;
    for (const TFieldDefineRow &define : std::as_const(defines)) {
        const int column = m_model->ColumnOf(define.FieldName);
        // This skips names the model does not know as well as the id and group columns.
        if (column < TCustomerListModel::FirstFieldColumn)
            continue;
        m_grid->setColumnHidden(column, !define.Shown());
        captions.insert(define.FieldName, define.Title);
    }
    m_model->SetCaptions(captions);
}

void TFrmCustomer::OpenList(const TCustomerQuery &query)
{
    m_model->Open(query);
    ListOpened();
}

void TFrmCustomer::ReopenList()
{
    m_model->Reopen();
    ListOpened();
}

void TFrmCustomer::ListOpened()
{
    m_ui->lblRecordCount->setText(RecordCountText(m_model->Total()));
    // Modify, delete and move are offered only while at least one row is listed.
    const bool any = m_model->rowCount() > 0;
    for (QWidget *w : {static_cast<QWidget *>(m_ui->btnModify), static_cast<QWidget *>(m_ui->btnDelete),
                       static_cast<QWidget *>(m_ui->btnMoveToType)})
        w->setEnabled(any);
    for (QAction *a : {m_ui->mnuModify, m_ui->mnuDelete, m_ui->mnuMoveToType})
        a->setEnabled(any);
}

void TFrmCustomer::treeCustomerTypeChange(QTreeWidgetItem *current)
{
    // A null item, as when the tree empties, lists nothing new.
    if (current)
        OpenList(TCustomerQuery::Group(m_dm.UserId, TCustomerTypeTree::NodeId(current)));
}

QTreeWidgetItem *TFrmCustomer::SelectedNode() const
{
    QTreeWidgetItem *item = m_tree->currentItem();
    // A current item that is not selected counts as no group; ShowCustomPrompts leaves the tree in
    // that state.
    return item && item->isSelected() ? item : nullptr;
}

QList<std::pair<int, int>> TFrmCustomer::SelectedRowBlocks() const
{
    // Whole rows are selected; the selection is a few blocks of rows however many rows it
    // spans (Ctrl+A is one block).
    QList<std::pair<int, int>> blocks;
    for (const QItemSelectionRange &range : m_grid->selectionModel()->selection())
        blocks.append({range.top(), range.bottom()});
    // Sorting lets touching or overlapping ranges be merged in one pass; for example,
    // (5,7),(0,2),(3,4) sorts to (0,2),(3,4),(5,7) and merges to (0,7), because 3 <= 2 + 1 and 5
    // <= 4 + 1.
    std::sort(blocks.begin(), blocks.end());
    QList<std::pair<int, int>> merged;
    for (const auto &block : std::as_const(blocks)) {
        if (!merged.isEmpty() && block.first <= merged.constLast().second + 1)
            merged.last().second = qMax(merged.last().second, block.second);
        else
            merged.append(block);
    }
    return merged;
}

void TFrmCustomer::RowsAdded(int first, int last)
{
    // Rows listed so far were all selected (Ctrl+A before the count arrived): the rows added
    // now belong to that selection too, as the whole list does.
    const QList<std::pair<int, int>> blocks = SelectedRowBlocks();
    // For example, with rows 0..99 selected and rows 100..199 just added, first = 100 and the only
    // block is (0,99), so rows 100..199 are selected too. Any other selection is left alone.
    if (first > 0 && blocks.size() == 1 && blocks.constFirst() == std::pair<int, int>(0, first - 1))
        m_grid->selectionModel()->select(QItemSelection(m_model->index(first, 0), m_model->index(last, 0)),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

std::optional<TCustomerQuery> TFrmCustomer::SelectedQuery() const
{
    // The list is in id order, so each block of selected rows is the range of ids between its
    // first and its last row.
    const QList<std::pair<int, int>> merged = SelectedRowBlocks();
    if (merged.isEmpty())
        return std::nullopt;
    // A single block that covers the whole list uses the list's own query without id ranges, so
    // rows the model has not loaded are included.
    if (merged.size() == 1 && merged.constFirst().first == 0 &&
        merged.constFirst().second >= m_model->rowCount() - 1)
        return m_model->Query();
    QList<std::pair<qint64, qint64>> ids;
    for (const auto &[top, bottom] : std::as_const(merged)) {
        const qint64 first = m_model->IdAt(top);
        const qint64 last = m_model->IdAt(bottom);
        // Blocks whose end rows give no positive id are dropped; if none remain, the result is the
        // same as no selection.
        if (first > 0 && last > 0)
            ids.append({first, last});
    }
    if (ids.isEmpty())
        return std::nullopt;
    return m_model->Query().WithIdRanges(ids);
}

void TFrmCustomer::ShowCustomPrompts(const QString &fieldname)
{
    {
        // The tree is emptied without emitting its change, so the group listing does not run;
        // afterwards SelectedNode returns null while the month view is shown.
        const QSignalBlocker block(m_tree);
        m_tree->setCurrentItem(nullptr);
        m_tree->clearSelection();
    }
    OpenList(TCustomerQuery::MonthView(m_dm.UserId, fieldname, TClock::Today()));
}

void TFrmCustomer::btnSearchClick()
{
    QTreeWidgetItem *node = SelectedNode();
    // With no group selected, 0 is passed as the group.
    const qint64 typeId = node ? TCustomerTypeTree::NodeId(node) : 0;
    const QString text = m_ui->edtSearch->text();
    TCustomerStore store(m_dm);
    // Blank or whitespace-only text passes no fields to search in.
    const QStringList fields = text.trimmed().isEmpty() ? QStringList() : store.QuickSearchFields();
    OpenList(TCustomerQuery::QuickSearch(m_dm.UserId, typeId, fields, text));
}

void TFrmCustomer::btnClearSearchClick()
{
    m_ui->edtSearch->clear();
}

void TFrmCustomer::btnSearchMoreClick()
{
    QTreeWidgetItem *node = SelectedNode();
    m_dlgAdSearch->TypeId = node ? TCustomerTypeTree::NodeId(node) : 0;
    if (Exec(*m_dlgAdSearch) == QDialog::Accepted)
        OpenList(TCustomerQuery::Advanced(m_dm.UserId, m_dlgAdSearch->Filter()));
}

// ---------------------------------------------------------------------------------------------
// Customers

void TFrmCustomer::btnAddClick()
{
    QTreeWidgetItem *node = SelectedNode();
    if (!node) {
        MsgWarn(kChooseOwnerGroup);
        return;
    }
    // The change callback is set again on every use because the same dialog instance is shared
    // with btnModifyClick; ID -1 opens it for a new customer.
    m_dlgCustomerInfo->OnRecordChanged = [this](QObject *sender) { CustomerInfoChanged(sender); };
    m_dlgCustomerInfo->ID = -1;
    m_dlgCustomerInfo->TypeId = TCustomerTypeTree::NodeId(node);
    if (Exec(*m_dlgCustomerInfo) == QDialog::Accepted)
        Changed();
}

void TFrmCustomer::btnModifyClick()
{
    if (m_model->rowCount() == 0)
        return;
    // Without a current cell, the first selected row is used, falling back to row 0.
    int row = m_grid->currentIndex().row();
    if (row < 0) {
        const QModelIndexList selected = m_grid->selectionModel()->selectedRows();
        row = selected.isEmpty() ? 0 : selected.constFirst().row();
    }
    const TCustomerRow customer = m_model->Row(row);
    // A row without a positive id has no record to open.
    if (customer.ID <= 0)
        return;
    m_dlgCustomerInfo->OnRecordChanged = [this](QObject *sender) { CustomerInfoChanged(sender); };
    m_dlgCustomerInfo->ID = customer.ID;
    m_dlgCustomerInfo->TypeId = customer.TypeId;
    Exec(*m_dlgCustomerInfo);
}

void TFrmCustomer::CustomerInfoChanged(QObject *sender)
{
    if (m_dlgCustomerInfo->FieldsChanged) {
        ApplyFieldDefines();
        m_dlgCustomerInfo->FieldsChanged = false;
    }
    const int row = m_grid->currentIndex().row();
    // The column is kept at least at FirstFieldColumn so the restored cell is never in the hidden
    // id or group columns.
    const int column = qMax(m_grid->currentIndex().column(), TCustomerListModel::FirstFieldColumn);
    // The row and column are read before reopening, because reopening resets the current index.
    ReopenList();
    if (!sender || row < 0)
        return;
    // The old position is restored only when a sender is given and the row still exists after
    // reopening.
    if (row < m_model->rowCount())
        m_grid->setCurrentIndex(m_model->index(row, column));
}

void TFrmCustomer::btnDeleteClick()
{
    // The pause covers the confirmation as well as the delete, so no count is running while the
    // store writes.
    const TCountPause pause(*m_model);
    if (m_model->rowCount() == 0)
        return;
    const std::optional<TCustomerQuery> selected = SelectedQuery();
    if (!selected) {
        MsgInfo(kChooseRowsToDelete);
        return;
    }
    if (!MsgConf(kConfirmDeleteCustomers))
        return;
    TCustomerStore store(m_dm);
    // A negative result means failure; any other count, zero included, refreshes the list.
    if (store.DeleteCustomers(*selected) < 0) {
        MsgErr(kDeleteFailed + store.LastError());
        return;
    }
    ReopenList();
    Changed();
}

void TFrmCustomer::btnMoveToTypeClick()
{
    if (m_model->rowCount() == 0)
        return;
    const std::optional<TCustomerQuery> selected = SelectedQuery();
    if (!selected) {
        MsgInfo(kChooseRowsToMove);
        return;
    }
    QTreeWidgetItem *node = SelectedNode();
    m_dlgChooseType->LoadTypes(node ? TCustomerTypeTree::NodeId(node) : 0);
    // Cancelling, or accepting without a valid group, leaves the customers where they are.
    if (Exec(*m_dlgChooseType) != QDialog::Accepted || m_dlgChooseType->TypeId() <= 0)
        return;
    TCustomerStore store(m_dm);
    TCustomerStore::TMoveResult result;
    if (!store.MoveCustomers(*selected, m_dlgChooseType->TypeId(), result)) {
        MsgErr(kMoveFailed + store.LastError());
        return;
    }
    ReopenList();
    Changed();
    // Customers whose mobile number already exists in the target group are counted as kept, not
    // moved, and are reported here.
    MsgInfo(MovedText(result.Moved, result.Kept));
}

void TFrmCustomer::btnFieldDefinesClick()
{
    EditFieldDefines();
}

// Returns whether the editor was accepted, which is what the customer dialog's callback receives.
bool TFrmCustomer::EditFieldDefines()
{
    if (Exec(*m_dlgFieldDefines) != QDialog::Accepted)
        return false;
    ApplyFieldDefines();
    return true;
}

void TFrmCustomer::btnImportClick()
{
    ImportCustomers();
}

void TFrmCustomer::ImportCustomers()
{
    const TCountPause pause(*m_model);
    QTreeWidgetItem *node = SelectedNode();
    if (!node) {
        MsgWarn(kChooseOwnerGroup);
        return;
    }
    // The receiver performs the import; CustomersImported refreshes the list and announces the
    // change.
    emit ImportRequested(TCustomerTypeTree::NodeId(node));
}

void TFrmCustomer::CustomersImported()
{
    ReopenList();
    Changed();
}

// Both list and seen are passed straight to the store, so a caller can collect numbers over
// several calls.
void TFrmCustomer::GetSelectedNumbers(QStringList &list, TMobileNoSet &seen)
{
    if (m_model->rowCount() == 0)
        return;
    const std::optional<TCustomerQuery> selected = SelectedQuery();
    if (!selected) {
        MsgInfo(kChooseCustomersToAdd);
        return;
    }
    TCustomerStore store(m_dm);
    store.Numbers(*selected, list, seen);
}

void TFrmCustomer::btnAddToSendClick()
{
    AddSelectedToSend();
}

void TFrmCustomer::AddSelectedToSend()
{
    QStringList numbers;
    TMobileNoSet seen;
    GetSelectedNumbers(numbers, seen);
    // An empty selection, or one with no numbers, emits nothing.
    if (!numbers.isEmpty())
        emit AddToSendRequested(numbers);
}

// ---------------------------------------------------------------------------------------------
// Groups

void TFrmCustomer::AddGroup(QTreeWidgetItem *parent)
{
    QString title;
    if (!TInputBox::Instance().GetText(this, kInputTitle, kAskGroupName, title))
        return;
    // A parent id of 0 adds a top-level group; any id below 1 means the group was not stored, and
    // the tree is left unchanged.
    const qint64 id = TCustomerType::AddType(m_dm, parent ? TCustomerTypeTree::NodeId(parent) : 0, title);
    if (id < 1) {
        MsgErr(kFailed);
        return;
    }
    auto *node = new QTreeWidgetItem;
    node->setText(0, title);
    node->setData(0, TCustomerTypeTree::IdRole, id);
    if (parent) {
        parent->addChild(node);
        parent->setExpanded(true);
    } else {
        m_tree->addTopLevelItem(node);
    }
    // Making the new node current lists its (empty) group through treeCustomerTypeChange.
    m_tree->setCurrentItem(node);
    Changed();
}

void TFrmCustomer::mnuAddRootTypeClick()
{
    AddGroup(nullptr);
}

void TFrmCustomer::mnuAddSubTypeClick()
{
    QTreeWidgetItem *node = SelectedNode();
    if (!node) {
        MsgWarn(kChooseParent);
        return;
    }
    AddGroup(node);
}

void TFrmCustomer::mnuModifyCurrentTypeClick()
{
    QTreeWidgetItem *node = SelectedNode();
    if (!node) {
        MsgWarn(kChooseToModify);
        return;
    }
    QString title = node->text(0);
    if (!TInputBox::Instance().GetText(this, kInputTitle, kAskNewGroupName, title))
        return;
    if (!TCustomerType::UpdateType(m_dm, TCustomerTypeTree::NodeId(node), title)) {
        MsgErr(kFailed);
        return;
    }
    // The node is renamed only after the store accepted the new title.
    node->setText(0, title);
    Changed();
}

void TFrmCustomer::mnuDeleteCurrentTypeClick()
{
    const TCountPause pause(*m_model);
    QTreeWidgetItem *node = SelectedNode();
    if (!node) {
        MsgWarn(kChooseToDelete);
        return;
    }
    if (!MsgConf(ConfirmDeleteGroup(node->text(0))))
        return;
    if (!TCustomerType::DeleteType(m_dm, TCustomerTypeTree::NodeId(node))) {
        MsgErr(kFailed);
        return;
    }
    delete node; // its child nodes go with it; the tree selects a neighbour, which lists it
    // With no neighbour left, the list is emptied explicitly, because a null current item is
    // ignored by treeCustomerTypeChange.
    if (!m_tree->currentItem()) {
        m_model->Open(TCustomerQuery());
        ListOpened();
    }
    Changed();
}

void TFrmCustomer::mnuClearCurrentTypeClick()
{
    const TCountPause pause(*m_model);
    QTreeWidgetItem *node = SelectedNode();
    if (!node) {
        MsgWarn(kChooseToClear);
        return;
    }
    if (!MsgConf(kConfirmClearGroup))
        return;
    TCustomerStore store(m_dm);
    // Only the selected group's id is passed, and the page does not refresh unless the store
    // reports success.
    if (!store.ClearType(TCustomerTypeTree::NodeId(node))) {
        MsgErr(kClearFailed + store.LastError());
        return;
    }
    ReopenList();
    Changed();
}

void TFrmCustomer::mnuClearAllTypeClick()
{
    const TCountPause pause(*m_model);
    if (!MsgConf(kConfirmClearAll))
        return;
    TCustomerStore store(m_dm);
    if (!store.ClearAll()) {
        MsgErr(kClearFailed + store.LastError());
        return;
    }
    // Reopening keeps the current group or query, which now lists nothing.
    ReopenList();
    Changed();
}
