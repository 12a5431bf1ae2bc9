#include "gui/widgets/CustomerTypeTree.h"

#include "core/customers/CustomerType.h"

#include <QTreeWidget>

#include <utility>

namespace {

// Builds and reads customer-group trees in a QTreeWidget. LoadTypesToTree rebuilds the tree from
// TCustomerType::LoadTypes, creating each node through NewNode with the group id under IdRole.
// NodeId, SubtreeIds and AllIds read the ids back from that role, and the two list readers walk
// the tree depth first through CollectIds. No state is kept outside the widget.
QTreeWidgetItem *NewNode(const QString &text, qint64 id)
{
    auto *node = new QTreeWidgetItem;
    node->setText(0, text);
    node->setData(0, TCustomerTypeTree::IdRole, id);
    return node;
}

void CollectIds(const QTreeWidgetItem *item, QList<qint64> &ids)
{
    // Parent first, then each child's subtree in order, so the result is depth first.
    ids.append(TCustomerTypeTree::NodeId(item));
    for (int i = 0; i < item->childCount(); ++i)
        CollectIds(item->child(i), ids);
}

} // namespace

bool TCustomerTypeTree::LoadTypesToTree(TDataModule1 &dm, QTreeWidget *tree, const QString &rootall)
{
    if (!tree)
        return false;
    // Painting is held off while the tree is rebuilt and is switched back on before the only
    // return past this point.
    tree->setUpdatesEnabled(false);
    tree->clear();
    if (!rootall.isEmpty())
        tree->addTopLevelItem(NewNode(rootall, 0));

    bool ok = false;
    const QList<TCustomerTypeInfo> types = TCustomerType::LoadTypes(dm, &ok);
    // The groups come in LeftNode order, so a group's parent is the nearest open group whose
    // right bound encloses it; groups whose bounds have closed are popped on the way.
    QList<std::pair<qint64, QTreeWidgetItem *>> open;
    for (const TCustomerTypeInfo &type : types) {
        // Example: A(right 6) holding B(right 3), then C(right 8). At B, 6 < 3 is false, so A
        // stays open and becomes B's parent. At C, 3 < 8 pops B and 6 < 8 pops A, so C is top
        // level.
        while (!open.isEmpty() && open.constLast().first < type.RightNode)
            open.removeLast();
        QTreeWidgetItem *parent = open.isEmpty() ? nullptr : open.constLast().second;
        QTreeWidgetItem *node = NewNode(type.Title, type.ID);
        if (parent)
            parent->addChild(node);
        else
            tree->addTopLevelItem(node);
        open.append({type.RightNode, node});
        if (parent)
            parent->setExpanded(true);
    }
    tree->setUpdatesEnabled(true);
    // The tree is built from whatever list LoadTypes returned; `ok` only reports whether the load
    // succeeded.
    return ok;
}

qint64 TCustomerTypeTree::NodeId(const QTreeWidgetItem *item)
{
    // A null item gives 0, the same id as the "all groups" root node.
    return item ? item->data(0, IdRole).toLongLong() : 0;
}

QList<qint64> TCustomerTypeTree::SubtreeIds(const QTreeWidgetItem *item)
{
    QList<qint64> ids;
    if (item)
        CollectIds(item, ids);
    return ids;
}

QList<qint64> TCustomerTypeTree::AllIds(const QTreeWidget *tree)
{
    QList<qint64> ids;
    if (!tree)
        return ids;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        CollectIds(tree->topLevelItem(i), ids);
    return ids;
}
