// The customer store on a real database: saving with its checks, reading back text with
// quotes, deleting and clearing, and the list's queries (group, quick search, advanced search,
// month view) with chunked fetching, always within the signed-in user's customers.

#include "CustomerTestDb.h"

#include "core/customers/CustomerQuery.h"

namespace {

using TSave = TCustomerStore::TSaveResult;

// Field names handed to SaveCustomer and ReadCustomer, and looked up in TCustomerStore::Columns().
const QString kMobile = QStringLiteral("MobileNumber");
const QString kName = QStringLiteral("Name");
const QString kMemo = QStringLiteral("Memo");

class CustomerStoreTest : public CustomerDbTest
{
protected:
    /// The mobile numbers `query` lists, fetched in chunks of `chunk`, and its count.
    QStringList Numbers(const TCustomerQuery &query, int chunk = 1000)
    {
        TCustomerStore store(*dm);
        // Each row's Values is indexed by position in Columns(), so the mobile number is read at
        // the index of its name there.
        const int mobile = int(TCustomerStore::Columns().indexOf(kMobile));
        QStringList numbers;
        // Paging is by id: each Fetch asks for rows past `after`, so ids must come back ascending
        // and above the last one seen, which the check below enforces. Starting at 0 takes every
        // row when ids are positive.
        qint64 after = 0;
        QList<TCustomerRow> rows;
        do {
            EXPECT_TRUE(store.Fetch(query, after, chunk, rows)) << store.LastError().toStdString();
            for (const TCustomerRow &row : rows) {
                EXPECT_GT(row.ID, after);
                after = row.ID;
                numbers << row.Values.at(mobile);
            }
        } while (rows.size() == chunk);
        // Count must agree with what paging actually returned, so the two code paths stay in step.
        EXPECT_EQ(store.Count(query), numbers.size()) << query.Where().toStdString();
        return numbers;
    }
};

TEST_F(CustomerStoreTest, SavingChecksTheNumberInOrder)
{
    // This number makes the later duplicate case in the root group.
    AddCustomer(root, QStringLiteral("13800000001"));
    // A second top-level group (parent 0), so the same number can be saved again outside root.
    const qint64 other = TCustomerType::AddType(*dm, 0, QStringLiteral("其他"));
    struct Case
    {
        const char *name;
        qint64 typeId;
        QString number;
        TSave expected;
    };
    // The cases share one store and run in order, so later cases see earlier saves. A blank number
    // is reported as EmptyNumber before any format check.
    const Case cases[] = {
        {"blank", root, QStringLiteral("   "), TSave::EmptyNumber},
        {"too short", root, QStringLiteral("1380000000"), TSave::InvalidNumber},
        {"not starting with 1", root, QStringLiteral("23800000001"), TSave::InvalidNumber},
        {"inner blank", root, QStringLiteral("138 0000 0009"), TSave::InvalidNumber},
        {"blanks around, stored without them", root, QStringLiteral(" 13800000009 "), TSave::Saved},
        {"taken in the group", root, QStringLiteral("13800000001"), TSave::DuplicateNumber},
        {"taken in another group", other, QStringLiteral("13800000001"), TSave::Saved},
        {"new", root, QStringLiteral("13800000002"), TSave::Saved},
    };
    TCustomerStore store(*dm);
    for (const Case &c : cases) {
        // -1 asks for a new customer; the id turns positive only when the result is Saved.
        qint64 id = -1;
        EXPECT_EQ(store.SaveCustomer(id, c.typeId, {{kMobile, c.number}}), c.expected) << c.name;
        EXPECT_EQ(id > 0, c.expected == TSave::Saved) << c.name;
    }
    // Root keeps insertion order: the setup customer, the trimmed 13800000009, then 13800000002.
    // The copy saved under `other` does not appear.
    EXPECT_EQ(Column(QStringLiteral("select MobileNumber from CustomerInfo where TypeId=%1 order by ID").arg(root)),
              (QStringList{QStringLiteral("13800000001"), QStringLiteral("13800000009"), QStringLiteral("13800000002")}));
    // Another user's customer with the same number and group id does not count.
    SignIn(2);
    qint64 id = -1;
    EXPECT_EQ(store.SaveCustomer(id, root, {{kMobile, QStringLiteral("13800000001")}}), TSave::Saved);
}

TEST_F(CustomerStoreTest, TextWithQuotesIsStoredReadAndEditedUnchanged)
{
    // Quotes, percent, semicolons, comment markers, a newline and non-ASCII text must all
    // round-trip unchanged.
    const QString name = QStringLiteral("O'Brien \"老王\" 100%; --");
    const QString memo = QStringLiteral("it's ' ; drop table CustomerInfo; --\n第二行");
    TCustomerStore store(*dm);
    qint64 id = 0;
    ASSERT_EQ(store.SaveCustomer(id, root, {{kMobile, QStringLiteral("13800000001")}, {kName, name}, {kMemo, memo}}),
              TSave::Saved);
    QStringList values;
    // Values come back in the order the columns were asked for.
    ASSERT_TRUE(store.ReadCustomer(id, {kMobile, kName, kMemo}, values));
    EXPECT_EQ(values, (QStringList{QStringLiteral("13800000001"), name, memo}));

    // Editing keeps the number check against itself and rewrites the values.
    const qint64 same = id;
    // Saving with an existing id updates that row. Its own number does not count as a duplicate,
    // otherwise this would return DuplicateNumber.
    ASSERT_EQ(store.SaveCustomer(id, root, {{kMobile, QStringLiteral("13800000001")}, {kName, memo}, {kMemo, name}}),
              TSave::Saved);
    EXPECT_EQ(id, same);
    ASSERT_TRUE(store.ReadCustomer(id, {kName, kMemo}, values));
    EXPECT_EQ(values, (QStringList{memo, name}));
    // A single row shows the edit updated rather than inserted.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CustomerInfo")), 1);

    // Column names come only from the known list.
    EXPECT_FALSE(store.ReadCustomer(id, {QStringLiteral("Name from CustomerInfo; --")}, values));
    // Naming UserId makes the whole save fail rather than moving the row to user 2.
    EXPECT_EQ(store.SaveCustomer(id, root, {{kMobile, QStringLiteral("13800000001")}, {QStringLiteral("UserId"), QStringLiteral("2")}}),
              TSave::Failed);
    // Another user cannot read or change it.
    SignIn(2);
    EXPECT_FALSE(store.ReadCustomer(id, {kName}, values));
}

TEST_F(CustomerStoreTest, DeletingAndClearingStayWithinTheirScope)
{
    const qint64 sub = TCustomerType::AddType(*dm, root, QStringLiteral("子"));
    const qint64 a = AddCustomer(root, QStringLiteral("13800000001"));
    const qint64 b = AddCustomer(root, QStringLiteral("13800000002"));
    AddCustomer(root, QStringLiteral("13800000003"));
    AddCustomer(sub, QStringLiteral("13800000004"));
    SignIn(2);
    // The id of user 2's customer is passed to user 1's delete below.
    const qint64 foreign = AddCustomer(otherRoot, QStringLiteral("13800000005"));
    SignIn(1);
    TCustomerStore store(*dm);

    // The foreign id is skipped without failing the call, as the third remaining number shows.
    ASSERT_TRUE(store.DeleteCustomers({a, b, foreign}));
    EXPECT_EQ(Column(QStringLiteral("select MobileNumber from CustomerInfo order by ID")),
              (QStringList{QStringLiteral("13800000003"), QStringLiteral("13800000004"), QStringLiteral("13800000005")}));

    // Only customers directly in root go; 13800000003 leaves, the subgroup's 13800000004 remains.
    ASSERT_TRUE(store.ClearType(root)); // the subgroup's customer stays
    EXPECT_EQ(Column(QStringLiteral("select MobileNumber from CustomerInfo order by ID")),
              (QStringList{QStringLiteral("13800000004"), QStringLiteral("13800000005")}));

    ASSERT_TRUE(store.ClearAll()); // groups and the other user's customers stay
    EXPECT_EQ(Column(QStringLiteral("select MobileNumber from CustomerInfo")), QStringList{QStringLiteral("13800000005")});
    // Two groups: root and its subgroup.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CustomerTypeInfo where UserId=1")), 2);
}

TEST_F(CustomerStoreTest, ListsOnlyTheSignedInUsersCustomers)
{
    const qint64 sub = TCustomerType::AddType(*dm, root, QStringLiteral("子"));
    TCustomerStore store(*dm);
    qint64 id = 0;
    // The leading blank and the quote in the name are kept, which the quick-search cases below
    // depend on.
    ASSERT_EQ(store.SaveCustomer(id, root, {{kMobile, QStringLiteral("13800000001")}, {kName, QStringLiteral(" 张三'")},
                                            {QStringLiteral("Sex"), QStringLiteral("2")}}),
              TSave::Saved);
    id = 0;
    ASSERT_EQ(store.SaveCustomer(id, sub, {{kMobile, QStringLiteral("13800000002")}, {kName, QStringLiteral("李四")},
                                           {QStringLiteral("Birthday"), QStringLiteral("1990-03-15")}}),
              TSave::Saved);
    id = 0;
    ASSERT_EQ(store.SaveCustomer(id, root, {{kMobile, QStringLiteral("13800000003")}, {kName, QStringLiteral("50%折扣")},
                                            {QStringLiteral("Birthday"), QStringLiteral("1985-04-01")}}),
              TSave::Saved);
    SignIn(2);
    // Same name as user 1's first customer, so searching 张三 must still list only n1.
    AddCustomer(otherRoot, QStringLiteral("13900000001"), QStringLiteral("张三"));
    id = 0;
    // A March birthday that the month view must leave out because it belongs to user 2.
    ASSERT_EQ(store.SaveCustomer(id, otherRoot, {{kMobile, QStringLiteral("13900000002")},
                                                 {QStringLiteral("Birthday"), QStringLiteral("1980-03-02")}}),
              TSave::Saved);
    SignIn(1);
    const QStringList fields = store.QuickSearchFields();
    EXPECT_EQ(fields.value(0), QStringLiteral("Memo")); // last defined first
    EXPECT_EQ(fields.size(), 13);

    TAdSearchConditions sex;
    sex.Inputs = {{kMobile, QString()}, {QStringLiteral("Sex"), QStringLiteral("2")}};
    sex.TypeId = root;
    TAdSearchConditions anyOf = sex;
    // Exact matches on either condition, across all groups: 李四 is n2 in the subgroup, and the
    // number is n3.
    anyOf.Inputs = {{kName, QStringLiteral("李四")}, {kMobile, QStringLiteral("13800000003")}};
    anyOf.MatchAll = false;
    anyOf.Like = false;
    anyOf.CurrentType = false;
    TAdSearchConditions allOf = anyOf;
    allOf.MatchAll = true;

    struct Case
    {
        const char *name;
        TCustomerQuery query;
        QStringList numbers;
    };
    const QString n1 = QStringLiteral("13800000001"), n2 = QStringLiteral("13800000002"),
                  n3 = QStringLiteral("13800000003");
    // Examples: " 张" matches only n1's name " 张三'". "0003" is a substring of n3's number. The
    // month view for any day of March 2024 picks n2 (1990-03-15) but not n3 (April). An unknown
    // month-view column still fetches successfully, with no rows.
    const Case cases[] = {
        {"group lists its own customers only", TCustomerQuery::Group(1, root), {n1, n3}},
        {"subgroup", TCustomerQuery::Group(1, sub), {n2}},
        {"blank search lists the group", TCustomerQuery::QuickSearch(1, root, fields, QStringLiteral("  ")), {n1, n3}},
        {"search in no group: every group of this user",
         TCustomerQuery::QuickSearch(1, 0, fields, QStringLiteral("张三")), {n1}},
        {"leading blank kept in the pattern", TCustomerQuery::QuickSearch(1, 0, fields, QStringLiteral(" 张")), {n1}},
        {"quote searched as text", TCustomerQuery::QuickSearch(1, 0, fields, QStringLiteral("三'")), {n1}},
        {"percent", TCustomerQuery::QuickSearch(1, 0, fields, QStringLiteral("50%")), {n3}},
        {"by number", TCustomerQuery::QuickSearch(1, root, fields, QStringLiteral("0003")), {n3}},
        {"not in group", TCustomerQuery::QuickSearch(1, root, fields, QStringLiteral("李四")), {}},
        {"no fields", TCustomerQuery::QuickSearch(1, 0, {}, QStringLiteral("李四")), {}},
        {"advanced: sex like, current group", TCustomerQuery::Advanced(1, sex), {n1}},
        {"advanced: any of, exact, all groups", TCustomerQuery::Advanced(1, anyOf), {n2, n3}},
        {"advanced: all of", TCustomerQuery::Advanced(1, allOf), {}},
        {"advanced: nothing set", TCustomerQuery::Advanced(1, TAdSearchConditions{}), {}},
        {"month view", TCustomerQuery::MonthView(1, QStringLiteral("Birthday"), QDate(2024, 3, 31)), {n2}},
        {"month view of an unknown column", TCustomerQuery::MonthView(1, QStringLiteral("1) or (1"), QDate(2024, 3, 1)),
         {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Numbers(c.query), c.numbers) << c.name << ": " << c.query.Where().toStdString();
    // Setting any input makes the conditions non-empty; default-constructed conditions are empty.
    EXPECT_TRUE(sex.IsEmpty() == false && TAdSearchConditions{}.IsEmpty());
}

TEST_F(CustomerStoreTest, FetchesLargeListsInChunks)
{
    TCustomerStore store(*dm);
    // One transaction around the 250 inserts.
    Transaction tx(dm->Db());
    for (int i = 0; i < 250; ++i)
        AddCustomer(root, QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')));
    ASSERT_TRUE(tx.commit());
    const QStringList all = Numbers(TCustomerQuery::Group(1, root), 1000);
    ASSERT_EQ(all.size(), 250);
    EXPECT_EQ(Numbers(TCustomerQuery::Group(1, root), 100), all);
    // Chunk 1 needs 251 fetches (250 full ones and an empty one), and still yields the same list
    // in the same order.
    EXPECT_EQ(Numbers(TCustomerQuery::Group(1, root), 1), all);
}

} // namespace
