#pragma once

#include <QList>
#include <QString>

class TDataModule1;

enum class TCustomerTypeNodeType { stntNormal = 0, stntRoot = 1, stntDefault = 2 };

/// One customer group as stored in CustomerTypeInfo (nested-set bounds).
struct TCustomerTypeInfo
{
    qint64 ID = 0;
    QString Title;
    qint64 LeftNode = 0;
    qint64 RightNode = 0;
    int Level = 0;
    TCustomerTypeNodeType NodeType = TCustomerTypeNodeType::stntNormal;
};

/// The signed-in user's customer groups, a tree kept as nested sets: a group's subtree is every
/// group whose bounds lie inside its own. Stateless; the table is the only truth. Every
/// operation works on the data module's connection and its `UserId`.
class TCustomerType final
{
public:
    /// The user's groups in ascending LeftNode order (the order a tree is built in), or
    /// nothing on error (`ok` false).
    static QList<TCustomerTypeInfo> LoadTypes(TDataModule1 &dm, bool *ok = nullptr);
    /// Reads one of the user's groups by id; false when it does not exist or on error.
    static bool GetTypeInfo(TDataModule1 &dm, qint64 id, TCustomerTypeInfo &typeInfo);
    /// Creates a group as the last child of `parentId`, or as the last top-level group when no
    /// group has that id (0). Returns the new id, or -1 on failure (nothing changed then).
    static qint64 AddType(TDataModule1 &dm, qint64 parentId, const QString &title);
    /// Deletes the group, its subtree and every customer of the user in that subtree, all or
    /// nothing.
    static bool DeleteType(TDataModule1 &dm, qint64 id);
    static bool UpdateType(TDataModule1 &dm, qint64 id, const QString &title);
    /// Whether another group of the user has the same level and title.
    static bool IsTypeExists(TDataModule1 &dm, qint64 id, int level, const QString &title);
    /// Ids of the group and all groups in its subtree (for "add this group and its subgroups").
    static QList<qint64> SubtreeIds(TDataModule1 &dm, qint64 id);
};
