/*
 * Keeps the signed-in user's customer groups as a nested-set tree in CustomerTypeInfo, with every
 * query limited to the data module's UserId. ReadRow turns a row of kSelectColumns into a
 * TCustomerTypeInfo. GetTypeInfo supplies the bounds that AddType, DeleteType and SubtreeIds act
 * on. AddType opens a gap of two in the bounds and puts the new group into it, while DeleteType
 * removes every group inside the chosen one's bounds, together with their customers.
 */
#include "core/customers/CustomerType.h"

#include "core/db/DataModule.h"

namespace {
// ReadRow reads these columns by position, so this list and ReadRow change together.
const QString kSelectColumns = QStringLiteral("select ID,Title,LeftNode,RightNode,Level,NodeType from CustomerTypeInfo");

TCustomerTypeInfo ReadRow(const Statement &q)
{
    TCustomerTypeInfo info;
    info.ID = q.columnInt(0);
    info.Title = q.columnText(1);
    info.LeftNode = q.columnInt(2);
    info.RightNode = q.columnInt(3);
    info.Level = int(q.columnInt(4));
    const qint64 type = q.columnInt(5);
    // Only 1 and 2 name a special node; any other stored value, such as 0 or 7, reads as a normal
    // group.
    info.NodeType = (type == 1 || type == 2) ? static_cast<TCustomerTypeNodeType>(type) : TCustomerTypeNodeType::stntNormal;
    return info;
}
} // namespace

QList<TCustomerTypeInfo> TCustomerType::LoadTypes(TDataModule1 &dm, bool *ok)
{
    QList<TCustomerTypeInfo> types;
    // Ascending LeftNode puts every group after its parent, since a parent's LeftNode is below
    // those of all its descendants.
    Statement q(dm.Db(), kSelectColumns + QStringLiteral(" where UserId=? ORDER BY LeftNode ASC"));
    q.bind(1, dm.UserId);
    while (q.step())
        types.append(ReadRow(q));
    if (ok)
        *ok = q.ok();
    return types;
}

bool TCustomerType::GetTypeInfo(TDataModule1 &dm, qint64 id, TCustomerTypeInfo &typeInfo)
{
    // Only the signed-in user's groups: a foreign id must not lend its bounds to this tree.
    Statement q(dm.Db(), kSelectColumns + QStringLiteral(" where ID=? and UserId=? ORDER BY LeftNode ASC"));
    q.bind(1, id);
    q.bind(2, dm.UserId);
    if (!q.step())
        return false;
    typeInfo = ReadRow(q);
    return true;
}

qint64 TCustomerType::AddType(TDataModule1 &dm, qint64 parentId, const QString &title)
{
    TCustomerTypeInfo parent;
    qint64 right = 0;
    int level = -1;
    // A found parent gives its RightNode as the gap and its Level. Otherwise GetMaxId gives one
    // past the user's largest RightNode, or 1 for a user without groups, so the new group lands
    // after all others at Level 0.
    if (GetTypeInfo(dm, parentId, parent)) {
        right = parent.RightNode;
        level = parent.Level;
    } else {
        right = dm.GetMaxId(QStringLiteral("CustomerTypeInfo"), QStringLiteral("RightNode"),
                            QStringLiteral("UserId=%1").arg(dm.UserId));
    }

    Database &db = dm.Db();
    Transaction tx(db);
    if (!tx.active())
        return -1;
    // For example, a parent (1,4) gives right 4: widening turns the parent into (1,6), any group
    // starting at 4 or later moves up by two, and the new child takes (4,5) at the parent's Level
    // plus one.
    Statement widenRight(db, QStringLiteral("UPDATE CustomerTypeInfo SET RightNode=RightNode+2 WHERE RightNode>=? and UserId=?"));
    widenRight.bind(1, right);
    widenRight.bind(2, dm.UserId);
    Statement shiftLeft(db, QStringLiteral("UPDATE CustomerTypeInfo SET LeftNode=LeftNode+2 WHERE LeftNode>=? and UserId=?"));
    shiftLeft.bind(1, right);
    shiftLeft.bind(2, dm.UserId);
    Statement insert(db, QStringLiteral("insert into CustomerTypeInfo (UserId,Title,LeftNode,RightNode,Level,IsDisplay) "
                                        "values(?,?,?,?,?,'1')"));
    insert.bind(1, dm.UserId);
    insert.bind(2, title);
    insert.bind(3, right);
    insert.bind(4, right + 1);
    insert.bind(5, level + 1);
    // The insert runs after both shifts so they cannot move the new row's own bounds. Every early
    // return comes before commit, so the three writes stand or fall together.
    if (!widenRight.exec() || !shiftLeft.exec() || !insert.exec())
        return -1;
    // Read before commit, while the insert is still the last one on this connection.
    const qint64 id = db.lastInsertRowId();
    if (!tx.commit())
        return -1;
    return id;
}

bool TCustomerType::DeleteType(TDataModule1 &dm, qint64 id)
{
    TCustomerTypeInfo info;
    if (!GetTypeInfo(dm, id, info))
        return false;
    Database &db = dm.Db();
    // Customers and groups go together: a failure must not leave the groups without their
    // customers.
    Transaction tx(db);
    if (!tx.active())
        return false;
    Statement customers(db, QStringLiteral("delete from CustomerInfo WHERE TypeId in (select ID from CustomerTypeInfo "
                                           "where LeftNode>=? and RightNode<=? and UserId=?) and UserId=?"));
    customers.bind(1, info.LeftNode);
    customers.bind(2, info.RightNode);
    customers.bind(3, dm.UserId);
    customers.bind(4, dm.UserId);
    // Customers go first because their subquery finds the subtree's groups only while those group
    // rows still exist.
    if (!customers.exec())
        return false;
    Statement groups(db, QStringLiteral("DELETE FROM CustomerTypeInfo WHERE LeftNode>=? and RightNode<=? and UserId=?"));
    groups.bind(1, info.LeftNode);
    groups.bind(2, info.RightNode);
    groups.bind(3, dm.UserId);
    return groups.exec() && tx.commit();
}

bool TCustomerType::UpdateType(TDataModule1 &dm, qint64 id, const QString &title)
{
    Statement q(dm.Db(), QStringLiteral("UPDATE CustomerTypeInfo SET Title=? WHERE ID=? and UserId=?"));
    q.bind(1, title);
    q.bind(2, id);
    q.bind(3, dm.UserId);
    return q.exec();
}

bool TCustomerType::IsTypeExists(TDataModule1 &dm, qint64 id, int level, const QString &title)
{
    // ID<>? leaves out the group being checked, so a group that keeps its own title is not a
    // clash.
    Statement q(dm.Db(), QStringLiteral("select ID from CustomerTypeInfo where Level=? and Title=? and ID<>? and UserId=?"));
    q.bind(1, level);
    q.bind(2, title);
    q.bind(3, id);
    q.bind(4, dm.UserId);
    return q.step();
}

QList<qint64> TCustomerType::SubtreeIds(TDataModule1 &dm, qint64 id)
{
    QList<qint64> ids;
    TCustomerTypeInfo info;
    if (!GetTypeInfo(dm, id, info))
        return ids;
    // The group itself comes first, since it has the lowest LeftNode of its subtree; an id that is
    // not the user's gives an empty list.
    Statement q(dm.Db(), QStringLiteral("select ID from CustomerTypeInfo where LeftNode>=? and RightNode<=? and UserId=? "
                                        "ORDER BY LeftNode ASC"));
    q.bind(1, info.LeftNode);
    q.bind(2, info.RightNode);
    q.bind(3, dm.UserId);
    while (q.step())
        ids.append(q.columnInt(0));
    return ids;
}
