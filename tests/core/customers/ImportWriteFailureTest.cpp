// A customer import whose writes fail part way (a full disk, made here by a trigger): nothing
// of it is stored, and the failure is reported, whichever of its writes failed.
#include "CustomerTestDb.h"

#include "core/customers/CustomerImport.h"

namespace {

using ImportWriteFailureTest = CustomerDbTest;

TEST_F(ImportWriteFailureTest, AFailedWriteStoresNothingAndSaysWhy)
{
    struct Case
    {
        const char *name;
        const char *trigger;
    };
    const Case cases[] = {
        {"the sixth row", "create trigger full_disk before insert on CustomerInfo when NEW.MobileNumber='13800000005' "
                          "begin select raise(abort,'database or disk is full'); end"},
        {"removing the repeated numbers", "create trigger full_disk before delete on CustomerInfo "
                                          "begin select raise(abort,'database or disk is full'); end"},
    };
    TImportedRows rows;
    for (int i = 0; i < 10; ++i)
        rows.Rows << QStringList{QStringLiteral("1380000000%1").arg(i)};
    rows.Rows << QStringList{QStringLiteral("13800000001")}; // a repeat, removed at the end
    const QList<TImportField> fields = {{QStringLiteral("MobileNumber"), 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dm->Db().exec(QString::fromLatin1(c.trigger)));
        TCustomerImportWriter writer(*dm, root, fields, rows);
        EXPECT_FALSE(writer.Run());
        EXPECT_TRUE(writer.LastError().contains(QStringLiteral("database or disk is full")))
            << writer.LastError().toStdString();
        ASSERT_TRUE(dm->Db().exec(QStringLiteral("drop trigger full_disk")));
        EXPECT_EQ(Column(QStringLiteral("select count(*) from CustomerInfo")), QStringList{QStringLiteral("0")});
    }
}

} // namespace
