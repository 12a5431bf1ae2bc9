#pragma once

#include <QList>
#include <QString>
#include <qnamespace.h>

class QTreeWidget;
class QTreeWidgetItem;
class TDataModule1;

/// Shows the signed-in user's customer groups in a tree control: each node shows a group's
/// title and carries its id (IdRole); a node's children are the groups one level below it in
/// ascending LeftNode order, and every node with children is expanded. Used by the sending
/// page's group panel and by the customer page.
class TCustomerTypeTree final
{
public:
    TCustomerTypeTree() = delete;

    /// The item data role that holds a node's group id.
    static constexpr int IdRole = Qt::UserRole;

    /// Clears `tree` and fills it with the groups. A non-empty `rootall` adds a leading
    /// top-level node with that text and id 0, standing for all groups. False on a database
    /// error (the tree then holds what was added before it).
    static bool LoadTypesToTree(TDataModule1 &dm, QTreeWidget *tree, const QString &rootall = QString());

    /// The group id of `item`; 0 for none.
    static qint64 NodeId(const QTreeWidgetItem *item);
    /// The ids of `item` and of every node below it, depth first in tree order.
    static QList<qint64> SubtreeIds(const QTreeWidgetItem *item);
    /// The ids of every node of `tree`, depth first in tree order.
    static QList<qint64> AllIds(const QTreeWidget *tree);
};
