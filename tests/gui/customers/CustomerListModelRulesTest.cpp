// The customer grid's model under Qt's model tester: opened on a list longer than the chunks it
// holds (its first rows at once, the rest when the count arrives from its worker), read from the
// first row to the last (dropping chunks as it goes), switched to an empty group and to a query
// that matches nothing, and reopened after customers were deleted.

#include "CustomerPageTestEnv.h"

#include "ModelWatch.h"

namespace {

TEST_F(CustomerPageTest, ListModelKeepsQtsRulesWhileChunksComeAndGo)
{
    const int rows = (TCustomerListModel::MaxChunks + 1) * TCustomerListModel::ChunkSize + 1;
    {
        Transaction tx(env.dm().Db());
        for (int i = 0; i < rows; ++i)
            Customer(root, QStringLiteral("137%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("客%1").arg(i));
        ASSERT_TRUE(tx.commit());
    }
    const qint64 empty = TCustomerType::AddType(env.dm(), root, QStringLiteral("空组"));
    ASSERT_GT(empty, 0);

    TCustomerListModel model(env.dm());
    const TModelWatch watch(&model);
    ASSERT_TRUE(model.Open(TCustomerQuery::Group(1, root)));
    ASSERT_TRUE(WaitFor([&] { return model.rowCount() == rows; })) << "the count arrives from its worker: " << model.rowCount() << " rows, total " << model.Total();
    const int name = model.ColumnOf(QStringLiteral("Name"));
    for (int r = 0; r < rows; r += 7)
        ASSERT_EQ(model.index(r, name).data().toString(), QStringLiteral("客%1").arg(r));
    EXPECT_LE(model.HeldRows(), TCustomerListModel::MaxChunks * TCustomerListModel::ChunkSize);

    EXPECT_TRUE(model.Open(TCustomerQuery::Group(1, empty)));
    EXPECT_EQ(model.rowCount(), 0);
    model.Open(TCustomerQuery());
    EXPECT_EQ(model.rowCount(), 0);

    ASSERT_TRUE(env.dm().Db().exec(QStringLiteral("delete from CustomerInfo where ID % 2 = 0")));
    ASSERT_TRUE(model.Open(TCustomerQuery::Group(1, root)));
    ASSERT_TRUE(WaitFor([&] { return model.rowCount() == (rows + 1) / 2; }));
    EXPECT_EQ(model.index(model.rowCount() - 1, name).data().toString(), QStringLiteral("客%1").arg(rows - 1));
    EXPECT_EQ(watch.Complaints().join(u'\n').toStdString(), "");
}

} // namespace
