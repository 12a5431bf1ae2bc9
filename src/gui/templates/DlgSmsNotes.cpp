/*
 * Runs the template library. LoadTypes rebuilds the tree from m_store, and each node carries its
 * kind and, for user groups, its ID as item data. A change of the tree's current item sets
 * m_listed, and ReloadNotes then loads that node's templates into TSmsNoteListModel. The list's
 * current row drives the full-text box through NoteChanged, and UpdateButtons allows note changes
 * only under a user group. Each change is written to the store first, and the tree or list changes
 * only on success.
 */
#include "gui/templates/DlgSmsNotes.h"

#include "gui/templates/DlgImportSmsNote.h"
#include "gui/templates/DlgSmsNote.h"
#include "gui/widgets/InputBox.h"
#include "ui_DlgSmsNotes.h"

#include "core/app/LogHandler.h"
#include "gui/widgets/MessageService.h"
#include "core/db/DataModule.h"
#include "gui/widgets/FileDrop.h"
#include "core/util/Texts.h"

#include <QAbstractListModel>
#include <QMenu>
#include <QTreeWidgetItem>

namespace {

// Captions and messages of the dialog.
const QString kGroupsNode = QStringLiteral("用语分组");
const QString kInputTitle = S(CommonTexts::InputTitle);
const QString kAskNewGroup = S(CommonTexts::EnterGroupName);
const QString kAskRename = QStringLiteral("请输入新分组名称：");
const QString kChooseGroupToEdit = S(CommonTexts::ChooseGroupToModify);
const QString kChooseGroupToDelete = S(CommonTexts::ChooseGroupToDelete);
const QString kChooseOwnerGroup = S(CommonTexts::ChooseOwningGroup);
const QString kConfirmDeleteNote = QStringLiteral("确认要删除当前短信用语吗？");
const QString kFailed = S(CommonTexts::OperationFailed);

QString ConfirmDeleteGroup(const QString &name)
{
    return S(CommonTexts::ConfirmDeleteGroup) + name + QStringLiteral("'并清除该分类下的所有短信短语吗？");
}

// Item-data roles on tree nodes: the kind as the int of TNodeKind, and the store ID, which only
// user-group nodes carry.
constexpr int kKindRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;

// A list line shows the start of a template on one line; the box below shows it whole. Long
// texts (thousands of characters) would otherwise cost every repaint their full layout.
constexpr qsizetype kLineChars = 120;

// Reads one character past the limit only to learn whether the text is longer, and turns line
// breaks and tabs into spaces. A 300-character text becomes its first 120 characters plus an
// ellipsis, while one of exactly 120 stays whole with no ellipsis.
QString OneLine(const QString &text)
{
    QString line = text.left(kLineChars + 1);
    for (QChar &c : line) {
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    }
    if (line.size() > kLineChars) {
        line.truncate(kLineChars);
        line += u'…';
    }
    return line;
}

} // namespace

/// The templates of one node, one line each.
class TSmsNoteListModel final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces the whole list with a reset, which drops the view's current row; callers set it
    // again and call NoteChanged themselves.
    void SetNotes(QList<TSmsNoteItem> notes)
    {
        beginResetModel();
        m_notes = std::move(notes);
        endResetModel();
    }
    // Unchecked; every caller passes a row from CurrentRow, which gives -1 when out of range, and
    // -1 is never passed on.
    const TSmsNoteItem &At(int row) const { return m_notes.at(row); }

    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_notes.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_notes.size())
            return {};
        if (role == Qt::DisplayRole)
            return OneLine(m_notes.at(index.row()).SmsNote);
        if (role == Qt::UserRole)
            return m_notes.at(index.row()).SmsNote;
        return {};
    }

private:
    QList<TSmsNoteItem> m_notes;
};

// The model and the note editor are children of the dialog, and the one editor serves every add
// and edit.
TDlgSmsNotes::TDlgSmsNotes(TDataModule1 &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_store(dm.Db()), m_ui(std::make_unique<Ui::DlgSmsNotes>()),
      m_model(new TSmsNoteListModel(this)), m_dlgNote(new TDlgSmsNote(this))
{
    m_ui->setupUi(this);
    m_ui->lstSmsNotes->setModel(m_model);

    connect(m_ui->treeSmsTypes, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { NodeSelected(current); });
    connect(m_ui->treeSmsTypes, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { TypeDoubleClicked(item); });
    connect(m_ui->treeSmsTypes, &QWidget::customContextMenuRequested, this, &TDlgSmsNotes::ShowTypeMenu);
    // The view's selection model exists only after setModel above, so this connection must follow
    // it.
    connect(m_ui->lstSmsNotes->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TDlgSmsNotes::NoteChanged);
    connect(m_ui->lstSmsNotes, &QAbstractItemView::doubleClicked, this, &TDlgSmsNotes::NoteDoubleClicked);

    connect(m_ui->btnAddType, &QPushButton::clicked, this, &TDlgSmsNotes::AddType);
    connect(m_ui->btnEditType, &QPushButton::clicked, this, &TDlgSmsNotes::EditType);
    connect(m_ui->btnDeleteType, &QPushButton::clicked, this, &TDlgSmsNotes::DeleteType);
    connect(m_ui->mnuAddType, &QAction::triggered, this, &TDlgSmsNotes::AddType);
    connect(m_ui->mnuEditType, &QAction::triggered, this, &TDlgSmsNotes::EditType);
    connect(m_ui->mnuDeleteType, &QAction::triggered, this, &TDlgSmsNotes::DeleteType);
    connect(m_ui->btnSelect, &QPushButton::clicked, this, &TDlgSmsNotes::SelectNote);
    connect(m_ui->btnAddNote, &QPushButton::clicked, this, &TDlgSmsNotes::AddNote);
    connect(m_ui->btnEditNote, &QPushButton::clicked, this, &TDlgSmsNotes::EditNote);
    connect(m_ui->btnDeleteNote, &QPushButton::clicked, this, &TDlgSmsNotes::DeleteNote);
    connect(m_ui->btnImport, &QPushButton::clicked, this, [this] { ImportNotes(); });
    // A dropped text file or workbook opens the import for the current group with that file
    // already chosen.
    AcceptFileDrops(this, kTextFileSuffixes + kWorkbookSuffixes, [this](const QString &file) { ImportNotes(file); });
    connect(m_ui->btnClose, &QPushButton::clicked, this, &TDlgSmsNotes::reject);

    SetShowSelected(false);
    UpdateButtons();
}

TDlgSmsNotes::~TDlgSmsNotes() = default;

// In pick mode the select button is shown and made the default, so Enter picks the current
// template.
void TDlgSmsNotes::SetShowSelected(bool show)
{
    m_showSelected = show;
    m_ui->btnSelect->setVisible(show);
    m_ui->btnSelect->setDefault(show);
}

// The text is cleared before exec and filled only by SelectNote, which accepts; Close rejects and
// leaves `note` untouched.
bool TDlgSmsNotes::PickNote(QString &note)
{
    SetShowSelected(true);
    m_selectedNote.clear();
    if (exec() != QDialog::Accepted)
        return false;
    note = m_selectedNote;
    return true;
}

void TDlgSmsNotes::Manage()
{
    SetShowSelected(false);
    exec();
}

void TDlgSmsNotes::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    LoadTypes();
}

TDlgSmsNotes::TNodeKind TDlgSmsNotes::KindOf(const QTreeWidgetItem *item)
{
    return static_cast<TNodeKind>(item->data(0, kKindRole).toInt());
}

// Top nodes carry no ID, so for them the empty item data converts to 0.
qint64 TDlgSmsNotes::IdOf(const QTreeWidgetItem *item)
{
    return item->data(0, kIdRole).toLongLong();
}

void TDlgSmsNotes::LoadTypes()
{
    // The tree is rebuilt on every showing; the node listed before is listed again (fresh), so
    // the list and the buttons never refer to a node that is gone.
    const bool hadListed = m_listed != nullptr;
    // Kind and ID are read before clear(), which deletes the item m_listed points to.
    const TNodeKind listedKind = hadListed ? KindOf(m_listed) : TNodeKind::Sent;
    const qint64 listedId = hadListed ? IdOf(m_listed) : -1;

    QTreeWidget *tree = m_ui->treeSmsTypes;
    {
        // Blocking signals keeps currentItemChanged from reaching NodeSelected while items are
        // deleted and rebuilt.
        const QSignalBlocker block(tree);
        tree->clear();
        m_listed = nullptr;
        // The sent node takes its caption from the store row with SentTypeId; if no such row comes
        // back, it stays blank.
        m_nodeSent = new QTreeWidgetItem(tree);
        m_nodeSent->setData(0, kKindRole, static_cast<int>(TNodeKind::Sent));
        m_nodeGroups = new QTreeWidgetItem(tree, {kGroupsNode});
        m_nodeGroups->setData(0, kKindRole, static_cast<int>(TNodeKind::Groups));

        QList<TSmsType> types;
        if (!m_store.LoadTypes(types))
            TLogHandler::Error(QStringLiteral("读取短信用语分组失败: ") + m_store.LastError());
        for (const TSmsType &type : types) {
            if (type.ID == TSmsNoteStore::SentTypeId) {
                m_nodeSent->setText(0, type.Name);
                continue;
            }
            auto *node = new QTreeWidgetItem(m_nodeGroups, {type.Name});
            node->setData(0, kKindRole, static_cast<int>(TNodeKind::Group));
            node->setData(0, kIdRole, type.ID);
        }
        m_nodeGroups->setExpanded(true);
        // Leaves no current item, so selecting `again` below, outside the blocker, emits
        // currentItemChanged and lists it through NodeSelected.
        tree->setCurrentItem(nullptr);
    }

    QTreeWidgetItem *again = nullptr;
    if (hadListed) {
        if (listedKind == TNodeKind::Sent)
            again = m_nodeSent;
        else if (listedKind == TNodeKind::Groups)
            again = m_nodeGroups;
        // Only a former user group still needs a match: the loop looks up its ID among the new
        // children and finds nothing when the group no longer exists.
        for (int i = 0; again == nullptr && i < m_nodeGroups->childCount(); ++i) {
            if (IdOf(m_nodeGroups->child(i)) == listedId)
                again = m_nodeGroups->child(i);
        }
    }
    if (again != nullptr) {
        tree->setCurrentItem(again);
    } else {
        // With no node to select, no signal fires, so the list, the text box and the buttons are
        // cleared here directly.
        m_model->SetNotes({});
        NoteChanged();
        UpdateButtons();
    }
}

// Called on each change of the tree's current item, which may be null; the list restarts at its
// first row.
void TDlgSmsNotes::NodeSelected(QTreeWidgetItem *item)
{
    m_listed = item;
    ReloadNotes(0);
}

// Picks the query by the node's kind: the sent node lists the signed-in account's texts by
// m_dm.UserId, the groups node asks for type 0, and a user group asks for its own ID.
void TDlgSmsNotes::ReloadNotes(int row)
{
    QList<TSmsNoteItem> notes;
    bool ok = true;
    if (m_listed == nullptr) {
        // nothing selected: an empty list
    } else if (KindOf(m_listed) == TNodeKind::Sent) {
        ok = m_store.ListSentNotes(m_dm.UserId, notes);
    } else if (KindOf(m_listed) == TNodeKind::Groups) {
        ok = m_store.ListNotes(0, notes);
    } else {
        ok = m_store.ListNotes(IdOf(m_listed), notes);
    }
    // On a failed query the error is logged and whatever `notes` holds is still shown.
    if (!ok)
        TLogHandler::Error(QStringLiteral("读取短信用语失败: ") + m_store.LastError());
    const int count = static_cast<int>(notes.size());
    m_model->SetNotes(std::move(notes));
    if (count > 0) {
        // Out-of-range rows go to the last row: with 4 rows, -1 or 7 gives row 3 while 2 stays 2;
        // after deleting row 3 of 4, the reload with 3 lands on the new last row 2.
        const int target = row < 0 || row >= count ? count - 1 : row;
        m_ui->lstSmsNotes->setCurrentIndex(m_model->index(target));
    }
    NoteChanged();
    UpdateButtons();
}

void TDlgSmsNotes::UpdateButtons()
{
    // Only a user group allows adding and importing, and editing and deleting also need a row, so
    // the sent node and the groups node list read-only.
    const bool group = m_listed != nullptr && KindOf(m_listed) == TNodeKind::Group;
    const bool rows = m_model->rowCount({}) > 0;
    m_ui->btnAddNote->setEnabled(group);
    m_ui->btnImport->setEnabled(group);
    m_ui->btnEditNote->setEnabled(group && rows);
    m_ui->btnDeleteNote->setEnabled(group && rows);
}

void TDlgSmsNotes::NoteChanged()
{
    const int row = CurrentRow();
    m_ui->edtSmsNote->setPlainText(row >= 0 ? m_model->At(row).SmsNote : QString());
}

int TDlgSmsNotes::CurrentRow() const
{
    const QModelIndex index = m_ui->lstSmsNotes->currentIndex();
    return index.isValid() && index.row() < m_model->rowCount({}) ? index.row() : -1;
}

QTreeWidgetItem *TDlgSmsNotes::SelectedGroup() const
{
    // Goes by the tree's current item rather than m_listed; the two agree because each change of
    // the current item sets m_listed.
    QTreeWidgetItem *item = m_ui->treeSmsTypes->currentItem();
    return item != nullptr && KindOf(item) == TNodeKind::Group ? item : nullptr;
}

void TDlgSmsNotes::Failed(const QString &what)
{
    TLogHandler::Error(what + QStringLiteral(": ") + m_store.LastError());
    MsgErr(kFailed);
}

void TDlgSmsNotes::AddType()
{
    QString name;
    if (!TInputBox::Instance().GetText(this, kInputTitle, kAskNewGroup, name))
        return;
    qint64 id = 0;
    if (!m_store.AddType(name, id)) {
        Failed(QStringLiteral("增加短信用语分组失败"));
        return;
    }
    // The new node is added in place instead of rebuilding the tree, and making it current lists
    // it through NodeSelected.
    auto *node = new QTreeWidgetItem(m_nodeGroups, {name});
    node->setData(0, kKindRole, static_cast<int>(TNodeKind::Group));
    node->setData(0, kIdRole, id);
    m_nodeGroups->setExpanded(true);
    m_ui->treeSmsTypes->setCurrentItem(node);
}

void TDlgSmsNotes::EditType()
{
    QTreeWidgetItem *node = SelectedGroup();
    if (node == nullptr) {
        MsgWarn(kChooseGroupToEdit);
        return;
    }
    QString name = node->text(0);
    if (!TInputBox::Instance().GetText(this, kInputTitle, kAskRename, name))
        return;
    if (!m_store.RenameType(IdOf(node), name)) {
        Failed(QStringLiteral("修改短信用语分组失败"));
        return;
    }
    node->setText(0, name);
}

void TDlgSmsNotes::TypeDoubleClicked(QTreeWidgetItem *item)
{
    // Renames only on a double click of the current item when it is a user group; double clicks on
    // top nodes do nothing.
    if (item != nullptr && item == m_ui->treeSmsTypes->currentItem() && SelectedGroup() != nullptr)
        EditType();
}

void TDlgSmsNotes::DeleteType()
{
    QTreeWidgetItem *node = SelectedGroup();
    if (node == nullptr) {
        MsgWarn(kChooseGroupToDelete);
        return;
    }
    if (!MsgConf(ConfirmDeleteGroup(node->text(0))))
        return;
    if (!m_store.DeleteType(IdOf(node))) {
        Failed(QStringLiteral("删除短信用语分组失败"));
        return;
    }
    // Cleared before the delete so that m_listed never points at a freed item.
    if (m_listed == node)
        m_listed = nullptr;
    delete node; // the tree moves its current item on, which lists that node
    m_nodeGroups->setExpanded(true);
    // When deleting moved no other node into place, nothing set m_listed again, so the list is
    // emptied here.
    if (m_listed == nullptr)
        ReloadNotes(0);
}

void TDlgSmsNotes::AddNote()
{
    QTreeWidgetItem *node = SelectedGroup();
    if (node == nullptr) {
        MsgWarn(kChooseOwnerGroup);
        return;
    }
    m_dlgNote->SetNote(QString());
    if (m_dlgNote->exec() != QDialog::Accepted)
        return;
    qint64 id = 0;
    if (!m_store.AddNote(IdOf(node), m_dlgNote->Note(), id)) {
        Failed(QStringLiteral("增加短信用语失败"));
        return;
    }
    ReloadNotes(-1);
}

void TDlgSmsNotes::EditNote()
{
    const int row = CurrentRow();
    // The enabled check matters because a double click reaches here in manage mode under any node,
    // and only user groups enable the button.
    if (!m_ui->btnEditNote->isEnabled() || row < 0)
        return;
    const TSmsNoteItem note = m_model->At(row);
    m_dlgNote->SetNote(note.SmsNote);
    if (m_dlgNote->exec() != QDialog::Accepted)
        return;
    if (!m_store.UpdateNote(note.ID, m_dlgNote->Note())) {
        Failed(QStringLiteral("修改短信用语失败"));
        return;
    }
    ReloadNotes(row);
}

void TDlgSmsNotes::DeleteNote()
{
    const int row = CurrentRow();
    if (!m_ui->btnDeleteNote->isEnabled() || row < 0)
        return;
    if (!MsgConf(kConfirmDeleteNote))
        return;
    if (!m_store.DeleteNote(m_model->At(row).ID)) {
        Failed(QStringLiteral("删除短信用语失败"));
        return;
    }
    // Reloading at the deleted row makes the next template current, or the new last one when the
    // last was deleted.
    ReloadNotes(row);
}

void TDlgSmsNotes::SelectNote()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    // The full text is kept for PickNote, and accept ends its exec.
    m_selectedNote = m_model->At(row).SmsNote;
    accept();
}

void TDlgSmsNotes::NoteDoubleClicked()
{
    if (m_showSelected)
        SelectNote();
    else
        EditNote();
}

void TDlgSmsNotes::ImportNotes(const QString &file)
{
    QTreeWidgetItem *node = SelectedGroup();
    if (node == nullptr) {
        MsgWarn(kChooseOwnerGroup);
        return;
    }
    const qint64 typeId = IdOf(node);
    QStringList notes;
    {
        // The import dialog is made for this one import and destroyed at the end of the block,
        // before the store is written.
        TDlgImportSmsNote dlg(this);
        if (!file.isEmpty())
            dlg.SelectFile(file);
        if (dlg.exec() != QDialog::Accepted)
            return;
        notes = dlg.ListSmsNote();
    }
    // All or nothing: a failed import leaves the group as it was, and says so.
    if (!m_store.ImportNotes(typeId, notes)) {
        Failed(QStringLiteral("导入短信用语失败"));
        return;
    }
    ReloadNotes(-1);
}

void TDlgSmsNotes::ShowTypeMenu(const QPoint &pos)
{
    // A menu built for each request from the tree's menu actions, which are connected to AddType,
    // EditType and DeleteType; pos is in viewport coordinates, so it is mapped from the viewport
    // to the screen.
    QMenu menu(this);
    menu.addAction(m_ui->mnuAddType);
    menu.addAction(m_ui->mnuEditType);
    menu.addAction(m_ui->mnuDeleteType);
    menu.exec(m_ui->treeSmsTypes->viewport()->mapToGlobal(pos));
}
