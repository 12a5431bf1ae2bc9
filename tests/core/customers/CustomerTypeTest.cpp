// The group tree as nested sets on a real database: where new groups land, what deleting a
// group takes with it, and that another user's groups and customers are never touched.

#include "CustomerTestDb.h"

namespace {

class CustomerTypeTest : public CustomerDbTest
{
protected:
    // On a missing group this records a failure and returns a default-constructed info.
    TCustomerTypeInfo Info(qint64 id)
    {
        TCustomerTypeInfo info;
        EXPECT_TRUE(TCustomerType::GetTypeInfo(*dm, id, info)) << id;
        return info;
    }

    // Checks a group's nested-set bounds and its depth.
    void ExpectBounds(qint64 id, qint64 left, qint64 right, int level)
    {
        const TCustomerTypeInfo info = Info(id);
        EXPECT_EQ(info.LeftNode, left) << info.Title.toStdString();
        EXPECT_EQ(info.RightNode, right) << info.Title.toStdString();
        EXPECT_EQ(info.Level, level) << info.Title.toStdString();
    }
};

TEST_F(CustomerTypeTest, ChildrenWidenTheirParentAndGapsAreReused)
{
    ExpectBounds(root, 1, 2, 0);
    const qint64 a = TCustomerType::AddType(*dm, root, QStringLiteral("A"));
    // A child takes the parent's old right bound: a gets 2..3, and root's right moves from 2 to 4.
    ExpectBounds(root, 1, 4, 0);
    ExpectBounds(a, 2, 3, 1);
    const qint64 b = TCustomerType::AddType(*dm, root, QStringLiteral("B 组"));
    ExpectBounds(root, 1, 6, 0);
    ExpectBounds(b, 4, 5, 1);
    // A top-level group goes after the highest right bound, 6, so it gets 7..8.
    const qint64 top = TCustomerType::AddType(*dm, 0, QStringLiteral("B 组"));
    ExpectBounds(top, 7, 8, 0);

    ASSERT_TRUE(TCustomerType::DeleteType(*dm, a));
    ExpectBounds(root, 1, 6, 0); // nothing is renumbered
    const qint64 c = TCustomerType::AddType(*dm, root, QStringLiteral("C"));
    // c is placed at root's right bound 6, giving 6..7. Root widens to 8 and top shifts to 9..10;
    // the 2..3 left by a stays empty.
    ExpectBounds(c, 6, 7, 1);
    ExpectBounds(root, 1, 8, 0);
    ExpectBounds(top, 9, 10, 0);

    // A parent id that matches no group makes a top-level group.
    const qint64 stray = TCustomerType::AddType(*dm, 987654, QStringLiteral("x'y"));
    // Follows top's 10, so it gets 11..12.
    ExpectBounds(stray, 11, 12, 0);
    EXPECT_EQ(Info(stray).Title, QStringLiteral("x'y"));

    // The other user's tree kept its own numbering.
    SignIn(2);
    ExpectBounds(otherRoot, 1, 2, 0);
}

TEST_F(CustomerTypeTest, DeletingAGroupTakesItsSubtreeAndTheirCustomers)
{
    const qint64 a = TCustomerType::AddType(*dm, root, QStringLiteral("A"));
    const qint64 a1 = TCustomerType::AddType(*dm, a, QStringLiteral("A1"));
    const qint64 b = TCustomerType::AddType(*dm, root, QStringLiteral("B"));
    AddCustomer(root, QStringLiteral("13800000001"));
    AddCustomer(a, QStringLiteral("13800000002"));
    AddCustomer(a1, QStringLiteral("13800000003"));
    AddCustomer(b, QStringLiteral("13800000004"));
    SignIn(2);
    AddCustomer(otherRoot, QStringLiteral("13800000005"));
    SignIn(1);

    // a1 goes with a, and the customers of both (…02 and …03) are deleted; root, B and user 2's
    // customers stay.
    ASSERT_TRUE(TCustomerType::DeleteType(*dm, a));
    TCustomerTypeInfo gone;
    EXPECT_FALSE(TCustomerType::GetTypeInfo(*dm, a1, gone));
    EXPECT_EQ(Column(QStringLiteral("select Title from CustomerTypeInfo where UserId=1 order by LeftNode")),
              (QStringList{QStringLiteral("客户"), QStringLiteral("B")}));
    EXPECT_EQ(Column(QStringLiteral("select MobileNumber from CustomerInfo order by MobileNumber")),
              (QStringList{QStringLiteral("13800000001"), QStringLiteral("13800000004"), QStringLiteral("13800000005")}));
    EXPECT_FALSE(TCustomerType::DeleteType(*dm, a)); // no longer there
}

TEST_F(CustomerTypeTest, AFailedGroupDeletionKeepsTheCustomers)
{
    const qint64 a = TCustomerType::AddType(*dm, root, QStringLiteral("A"));
    AddCustomer(a, QStringLiteral("13800000002"));
    // The temporary trigger aborts every delete on CustomerTypeInfo, so DeleteType fails; a's
    // customer must still be there afterwards.
    ASSERT_TRUE(dm->Db().exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE DELETE ON CustomerTypeInfo "
                                             "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    EXPECT_FALSE(TCustomerType::DeleteType(*dm, a));
    EXPECT_EQ(Column(QStringLiteral("select MobileNumber from CustomerInfo where TypeId=%1").arg(a)),
              QStringList{QStringLiteral("13800000002")});
}

} // namespace
