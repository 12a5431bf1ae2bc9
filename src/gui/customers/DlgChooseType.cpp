/*
 * Shows the group tree for choosing a target group. OK stays disabled until an item is current,
 * and a double click accepts the dialog.
 */
#include "gui/customers/DlgChooseType.h"

#include "ui_DlgChooseType.h"

#include "gui/widgets/CustomerTypeTree.h"

#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

TDlgChooseType::TDlgChooseType(TDataModule1 &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_ui(std::make_unique<Ui::DlgChooseType>())
{
    m_ui->setupUi(this);
    m_tree = m_ui->treeCustomerType;
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { m_ui->btnOk->setEnabled(current != nullptr); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
}

TDlgChooseType::~TDlgChooseType() = default;

void TDlgChooseType::LoadTypes(qint64 currentId)
{
    TCustomerTypeTree::LoadTypesToTree(m_dm, m_tree);
    // Clearing the current item first leaves nothing chosen when currentId matches no node, for
    // example 0.
    m_tree->setCurrentItem(nullptr);
    m_ui->btnOk->setEnabled(false);
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if (TCustomerTypeTree::NodeId(*it) == currentId) {
            m_tree->setCurrentItem(*it);
            break;
        }
    }
    // With the focus on the tree, the keyboard can move the choice at once.
    m_tree->setFocus();
}

qint64 TDlgChooseType::TypeId() const
{
    return TCustomerTypeTree::NodeId(m_tree->currentItem());
}
