#include "gui/customers/DlgChooseType.h"

#include "gui/customers/CustomerTypeTree.h"
#include "gui/customers/DialogButtons.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

TDlgChooseType::TDlgChooseType(TDataModule1 &dm, QWidget *parent) : QDialog(parent), m_dm(dm), m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("DlgChooseType"));
    setWindowTitle(QStringLiteral("移动到分组"));
    m_tree->setObjectName(QStringLiteral("treeCustomerType"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请选择目标分组："), this));
    layout->addWidget(m_tree, 1);
    layout->addLayout(MakeOkCancelRow(this, QStringLiteral("确定(&O)")));
    resize(320, 400);

    auto *ok = findChild<QPushButton *>(QStringLiteral("btnOk"));
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [ok](QTreeWidgetItem *current) { ok->setEnabled(current != nullptr); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
}

void TDlgChooseType::LoadTypes(qint64 currentId)
{
    TCustomerTypeTree::LoadTypesToTree(m_dm, m_tree);
    m_tree->setCurrentItem(nullptr);
    findChild<QPushButton *>(QStringLiteral("btnOk"))->setEnabled(false);
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if (TCustomerTypeTree::NodeId(*it) == currentId) {
            m_tree->setCurrentItem(*it);
            break;
        }
    }
    m_tree->setFocus();
}

qint64 TDlgChooseType::TypeId() const
{
    return TCustomerTypeTree::NodeId(m_tree->currentItem());
}
