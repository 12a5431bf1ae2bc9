#pragma once

#include <QWidget>

#include "gui/widgets/Page.h"

#include "core/customers/CustomerQuery.h"

#include <memory>
#include <optional>

Q_MOC_INCLUDE("gui/customers/CustomerExportMenu.h")

class IDialogRunner;
class QDialog;
class QMenu;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class TCustomerListModel;
struct TCustomerExportRequest;
class TDataModule1;
class TDlgAdSearch;
class TDlgCustomerFieldDefines;
class TDlgCustomerInfo;
class TDlgChooseType;
class TMobileNoSet;
namespace Ui {
class FrmCustomer;
}

/// The "客户资料" page: the signed-in user's group tree on the left with its group menu, and the
/// customers of the selected group (or of the last search) in a grid whose columns follow the
/// field definitions. From here the user manages groups and customers, searches, edits the
/// field definitions and hands the numbers of selected customers to the sending page. Every
/// change of customers or groups is announced by CustomerChanged.
class TFrmCustomer final : public QWidget, public IPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmCustomer)

public:
    /// `dialogs` runs the page's modal dialogs (QDialog::exec() without it).
    explicit TFrmCustomer(TDataModule1 &dm, IDialogRunner *dialogs = nullptr, QWidget *parent = nullptr);
    ~TFrmCustomer() override;

    QWidget *Widget() override { return this; }

    /// After a sign-in: applies the field definitions, loads the group tree and lists the
    /// first group.
    void InitDatas() override;
    /// Lists the user's customers whose date in `fieldname` falls in the current month, with no
    /// group selected.
    void ShowCustomPrompts(const QString &fieldname) override;
    void FocusSearch() override;
    /// Appends the numbers of the selected customers to `list`, each once, skipping those in
    /// `seen` (and adding each appended one to it).
    void GetSelectedNumbers(QStringList &list, TMobileNoSet &seen);
    /// Enables the import and export entries once ImportRequested and ExportRequested are
    /// connected.
    void UpdateImport();
    /// Runs `dialog` of the page modally (no count holds the file meanwhile); its result.
    int Exec(QDialog &dialog);
    /// "导入": asks for an import into the selected group (a warning when none is selected).
    void ImportCustomers();
    /// Customers were imported: lists the group again and announces the change.
    void CustomersImported();

    TDlgCustomerFieldDefines *FieldDefinesDialog() const { return m_dlgFieldDefines; }
    TDlgCustomerInfo *CustomerDialog() const { return m_dlgCustomerInfo; }
    TDlgAdSearch *AdSearchDialog() const { return m_dlgAdSearch; }
    TDlgChooseType *ChooseTypeDialog() const { return m_dlgChooseType; }
    TCustomerListModel *ListModel() const { return m_model; }

    /// Opens the field definitions and applies them when saved; true when they were saved.
    bool EditFieldDefines();
    /// Hands the numbers of the selected customers, each once, to AddToSendRequested.
    void AddSelectedToSend();

signals:
    /// Customers or groups changed.
    void CustomerChanged();
    /// The numbers of the selected customers, each once, for the normal sending tab.
    void AddToSendRequested(const QStringList &numbers);
    /// An import into group `typeId` is wanted; the receiver calls CustomersImported() when
    /// customers were imported.
    void ImportRequested(qint64 typeId);
    /// An export of what `request` names is wanted.
    void ExportRequested(const TCustomerExportRequest &request);

public slots:
    void btnAddClick();
    void btnModifyClick();
    void btnDeleteClick();
    /// "移动到分组…": moves the selected customers (the whole selection) to a group the user
    /// picks, in one transaction.
    void btnMoveToTypeClick();
    void btnSearchClick();
    void btnClearSearchClick();
    void btnSearchMoreClick();
    void mnuAddRootTypeClick();
    void mnuAddSubTypeClick();
    void mnuModifyCurrentTypeClick();
    void mnuDeleteCurrentTypeClick();
    void mnuClearCurrentTypeClick();
    void mnuClearAllTypeClick();

private slots:
    void btnImportClick();
    void btnFieldDefinesClick();
    void btnAddToSendClick();

private:
    void BuildTreeMenu();
    void BuildGrid();
    void BuildGridMenu();
    void ConnectButtons();
    void ApplyFieldDefines();
    void OpenList(const TCustomerQuery &query);
    void ReopenList();
    void ListOpened();
    void treeCustomerTypeChange(QTreeWidgetItem *current);
    void CustomerInfoChanged(QObject *sender);
    QTreeWidgetItem *SelectedNode() const;
    /// The customers the user selected in the grid, as a query (the list's own query when
    /// every row is selected); none when no row is selected.
    std::optional<TCustomerQuery> SelectedQuery() const;
    /// The selected rows as blocks (first, last) in row order, touching blocks merged.
    QList<std::pair<int, int>> SelectedRowBlocks() const;
    /// Keeps a selection of every row listed so far a selection of every row when rows come.
    void RowsAdded(int first, int last);
    void Changed();
    /// Asks for an export of kind `kind` (TCustomerExportRequest::TKind) by ExportRequested.
    void ExportClick(int kind, bool stdfile, bool text);
    /// Adds a group under `parent` (null: at the top) named by the user.
    void AddGroup(QTreeWidgetItem *parent);

    TDataModule1 &m_dm;
    /// The account the page was last filled for: another one starts without the old search.
    int m_shownUserId = 0;
    IDialogRunner *m_dialogs;
    std::unique_ptr<Ui::FrmCustomer> m_ui;
    TCustomerListModel *m_model;
    QTreeWidget *m_tree = nullptr;
    QMenu *m_popMenuCustomerType = nullptr;
    QTableView *m_grid = nullptr;
    QMenu *m_popMenuCustomer = nullptr;
    QList<QMenu *> m_exportMenus;
    TDlgCustomerInfo *m_dlgCustomerInfo;
    TDlgAdSearch *m_dlgAdSearch;
    TDlgCustomerFieldDefines *m_dlgFieldDefines;
    TDlgChooseType *m_dlgChooseType;
};
