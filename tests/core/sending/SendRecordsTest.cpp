// Billing units, detail rows and batches of a send, the group tree's nested-set inserts and the
// database step of signing in.
#include "OpenDatabaseTest.h"
#include "core/app/Clock.h"
#include "core/account/SignIn.h"
#include "core/customers/CustomerType.h"
#include "core/customers/FieldDefines.h"
#include "core/db/DataModule.h"
#include "core/sending/SendRecordStore.h"
#include "core/sending/SmsCost.h"

#include <gtest/gtest.h>

namespace {

// Each test runs against an open database through dm. The clock is reset afterwards because some
// tests fix it.
class SendRecords : public TOpenDatabaseTest
{
protected:
    void TearDown() override { TClock::Reset(); }

    // Binds the listed strings to positions 1, 2, … in order. Returns the first column of the
    // first row, or -1 when there is no row.
    qint64 Scalar(const QString &sql, std::initializer_list<QString> binds = {})
    {
        Statement q(dm->Db(), sql);
        int i = 1;
        for (const QString &b : binds)
            q.bind(i++, b);
        return q.step() ? q.columnInt(0) : -1;
    }
    // Returns an empty string when the query yields no row, so an empty result and a missing row
    // look the same.
    QString Text(const QString &sql)
    {
        Statement q(dm->Db(), sql);
        return q.step() ? q.columnText(0) : QString();
    }
    // Builds distinct 11-digit numbers, "13" plus a 9-digit zero-padded index: index 5 gives
    // 13000000005.
    static QStringList Numbers(int count)
    {
        QStringList list;
        list.reserve(count);
        for (int i = 0; i < count; ++i)
            list.append(QStringLiteral("13%1").arg(i, 9, 10, QLatin1Char('0')));
        return list;
    }
    /// Fills tmpCustomerExcel with `rows` rows of (number, name).
    void FillVarTable(const QStringList &fields, const QList<QStringList> &rows)
    {
        // The table gets columns field1…fieldN, one per field. The later calls that expect only
        // the new rows rely on this call leaving the table empty first.
        ASSERT_TRUE(TSendRecordStore(*dm).CreateSmsVarTempTable(QStringLiteral("tmpCustomerExcel"), fields));
        QStringList marks;
        for (int i = 0; i < fields.size(); ++i)
            marks.append(QStringLiteral("?"));
        QStringList cols;
        for (int i = 1; i <= fields.size(); ++i)
            cols.append(QStringLiteral("field%1").arg(i));
        // All rows go in one transaction through one prepared statement. The binds are reset row
        // by row and stay positional.
        Transaction tx(dm->Db());
        Statement ins(dm->Db(), QStringLiteral("insert into tmpCustomerExcel (") + cols.join(QLatin1Char(',')) +
                                    QStringLiteral(") values(") + marks.join(QLatin1Char(',')) + QStringLiteral(")"));
        for (const QStringList &r : rows) {
            for (int i = 0; i < r.size(); ++i)
                ins.bind(i + 1, r.at(i));
            ASSERT_TRUE(ins.exec()) << ins.errorText().toStdString();
        }
        ASSERT_TRUE(tx.commit());
    }
};

// The length out-parameter is the UTF-16 length. Up to 70 is one unit; beyond that it is
// ceil(len/67): 134 gives 2, 135 gives 3, and 10000 gives 150. An empty text costs nothing.
TEST(SmsCost, UnitsFollowUtf16Length)
{
    struct Case
    {
        QString text;
        int len;
        int units;
    };
    // The emoji adds 2 to the length, so 69 letters plus it make 71 and cross into two units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // outside the basic plane: 2 code units
    const Case cases[] = {
        {QString(), 0, 0},
        {QString(70, QLatin1Char('a')), 70, 1},
        {QString(71, QChar(0x4F60)), 71, 2},
        {QString(134, QLatin1Char('a')), 134, 2},
        {QString(135, QLatin1Char('a')), 135, 3},
        {QString(69, QLatin1Char('a')) + emoji, 71, 2},
        {QString(10000, QLatin1Char('x')), 10000, 150},
    };
    for (const Case &c : cases) {
        int len = -1;
        // len starts at -1 so the test proves the function always writes it, including for the
        // empty text.
        EXPECT_EQ(CalSmsCostCount(c.text, len), c.units) << c.len;
        EXPECT_EQ(len, c.len);
    }
}

// Placeholders include their braces, but the field names passed to MakeVarSmsSendNote do not. The
// row lambda maps a placeholder's index to its value.
TEST(SmsCost, FillsPlaceholdersAndBuildsSendText)
{
    const QStringList fields{QStringLiteral("手机"), QStringLiteral("姓名")};
    const QStringList placeholders{QStringLiteral("{手机}"), QStringLiteral("{姓名}")};
    const QStringList row{QStringLiteral("10000000000"), QStringLiteral("张三")};
    QStringList params;
    const QString filled =
        FillVarSmsNote(QStringLiteral("{姓名}您好{姓名}，{日期}见"), placeholders, [&](int i) { return row.value(i); }, &params);
    // A placeholder not in the list, {日期}, stays as typed. The params list gets one value per
    // replaced occurrence, in text order, repeats included.
    EXPECT_EQ(filled, QStringLiteral("张三您好张三，{日期}见"));
    EXPECT_EQ(params, (QStringList{QStringLiteral("张三"), QStringLiteral("张三")}));
    EXPECT_EQ(MakeVarSmsSendNote(QStringLiteral("{姓名}您好{姓名}，{日期}见"), fields),
              QStringLiteral("{$var}您好{$var}，{日期}见"));
    // Letter case does not matter; a brace that is never closed on its line stays as typed.
    const QStringList latin{QStringLiteral("{Name}")};
    // {NAME} matches {Name} because case is ignored. A null params pointer is accepted.
    EXPECT_EQ(FillVarSmsNote(QStringLiteral("{NAME} {na\nme} {"), latin, [](int) { return QStringLiteral("X"); }, nullptr),
              QStringLiteral("X {na\nme} {"));
    // Marks and values stay paired even when braces nest.
    QStringList nested;
    // With doubled braces nothing is replaced and no value is recorded. MakeVarSmsSendNote leaves
    // the same text alone, so the two stay in step.
    EXPECT_EQ(FillVarSmsNote(QStringLiteral("{{姓名}}"), placeholders, [&](int i) { return row.value(i); }, &nested),
              QStringLiteral("{{姓名}}"));
    EXPECT_TRUE(nested.isEmpty());
    EXPECT_EQ(MakeVarSmsSendNote(QStringLiteral("{{姓名}}"), fields), QStringLiteral("{{姓名}}"));
}

// Normal sends split into batches of at most 50000. FirstPos is the 1-based position of a batch's
// first recipient, and Text joins its numbers with commas. With "hello" at one unit each, the unit
// total equals the number count.
TEST_F(SendRecords, NormalSendSplitsIntoBatchesAndWritesOneRowPerRecipient)
{
    struct Case
    {
        int numbers;
        QList<int> batches;
    };
    const Case cases[] = {{120000, {50000, 50000, 20000}}, {50000, {50000}}, {3, {3}}, {0, {}}};
    for (const Case &c : cases) {
        QList<TSmsBatch> batches;
        int tocount = -1;
        const QStringList numbers = Numbers(c.numbers);
        EXPECT_EQ(TSendRecordStore(*dm).CalNormalSmsCostCount(QStringLiteral("hello"), numbers, batches, tocount),
                  c.numbers);
        // tocount gets the recipient count and must be set even for an empty list.
        EXPECT_EQ(tocount, c.numbers);
        ASSERT_EQ(batches.size(), c.batches.size()) << c.numbers;
        int first = 1;
        for (int i = 0; i < batches.size(); ++i) {
            EXPECT_EQ(batches[i].Count, c.batches[i]);
            EXPECT_EQ(batches[i].FirstPos, first);
            EXPECT_EQ(batches[i].Text.count(QLatin1Char(',')), c.batches[i] - 1);
            first += c.batches[i];
        }
        // tmpSmsRecordDetails ends each iteration with exactly this case's rows, so each call
        // starts the table fresh. IDs follow list order, and the last ID holds the last number.
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from tmpSmsRecordDetails")), c.numbers);
        if (c.numbers > 0) {
            EXPECT_EQ(Text(QStringLiteral("select MobileNumber from tmpSmsRecordDetails where ID=%1").arg(c.numbers)),
                      numbers.last());
            EXPECT_TRUE(batches.last().Text.endsWith(numbers.last()));
        }
    }
}

// Variable sends split into batches of 1000 recipients, so 2500 rows give 1000, 1000 and 500, and
// the second batch starts at recipient 1001.
TEST_F(SendRecords, VariableSendBatchesCarryTheirUnits)
{
    const QStringList fields{QStringLiteral("手机"), QStringLiteral("姓名")};
    QList<QStringList> rows;
    for (int i = 0; i < 2500; ++i)
        rows.append({QStringLiteral("13%1").arg(i, 9, 10, QLatin1Char('0')), QStringLiteral("张三")});
    FillVarTable(fields, rows);
    QList<TSmsBatch> batches;
    int tocount = 0;
    const int units = TSendRecordStore(*dm).CalVarSmsCostCount(
        QStringLiteral("{姓名}您好"), QStringLiteral("tmpCustomerExcel"), fields, batches, tocount);
    EXPECT_EQ(units, 2500);
    EXPECT_EQ(tocount, 2500);
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(batches[0].Count, 1000);
    EXPECT_EQ(batches[1].Count, 1000);
    EXPECT_EQ(batches[2].Count, 500);
    EXPECT_EQ(batches[0].Units, 1000);
    EXPECT_EQ(batches[1].Units, 1000);
    EXPECT_EQ(batches[2].Units, 0);
    EXPECT_EQ(batches[1].FirstPos, 1001);
}

TEST_F(SendRecords, VariableRowsFilledEmptyAndWithSeparators)
{
    // The third column is not used by the text: its separators are not counted as changed.
    const QStringList fields{QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("备注")};
    // Row two has an empty name, and row three's name holds half-width comma and semicolon. Row
    // one's comma sits in the third column, which the text does not use.
    FillVarTable(fields, {{QStringLiteral("10000000000"), QStringLiteral("张三"), QStringLiteral("a,b")},
                          {QStringLiteral("10000000001"), QString(), QString()},
                          {QStringLiteral("10000000002"), QStringLiteral("李,四;"), QStringLiteral(";")}});
    QList<TSmsBatch> batches;
    int tocount = 0;
    int changed = -1;
    const int units = TSendRecordStore(*dm).CalVarSmsCostCount(
        QStringLiteral("{姓名}"), QStringLiteral("tmpCustomerExcel"), fields, batches, tocount, &changed);
    // The empty name gives an empty text and no units; the separators become full-width.
    EXPECT_EQ(units, 2);
    // Only row three counts as changed: its name, used by the text, had separators turned into
    // full-width forms.
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(batches.size(), 1);
    // Batch text is number and values joined by ',', with recipients joined by ';'. This is why
    // separators in the values must be replaced.
    EXPECT_EQ(batches[0].Text, QStringLiteral("10000000000,张三;10000000001,;10000000002,李，四；"));
    // The empty name fills to an empty text, so its detail row costs 0 units. The two other rows
    // cost one each, giving 2.
    EXPECT_EQ(Scalar(QStringLiteral("select SmsCount from tmpSmsRecordDetails where ID=2")), 0);
    EXPECT_EQ(Text(QStringLiteral("select SmsNote from tmpSmsRecordDetails where ID=3")), QStringLiteral("李，四；"));

    // The example of one recipient: filled text, entry and the text the gateway gets.
    FillVarTable(fields, {{QStringLiteral("10000000000"), QStringLiteral("张三")}});
    batches.clear();
    TSendRecordStore(*dm).CalVarSmsCostCount(QStringLiteral("{姓名}您好{姓名}"), QStringLiteral("tmpCustomerExcel"),
                                             fields, batches, tocount);
    // The name is used twice, so its value appears twice after the number, in the same order as
    // the {$var} marks in the send text.
    EXPECT_EQ(batches[0].Text, QStringLiteral("10000000000,张三,张三"));
    EXPECT_EQ(Text(QStringLiteral("select SmsNote from tmpSmsRecordDetails where ID=1")), QStringLiteral("张三您好张三"));
    EXPECT_EQ(MakeVarSmsSendNote(QStringLiteral("{姓名}您好{姓名}"), fields), QStringLiteral("{$var}您好{$var}"));

    // A table name from outside is refused; an empty table yields nothing.
    batches.clear();
    EXPECT_EQ(TSendRecordStore(*dm).CalVarSmsCostCount(QStringLiteral("x"), QStringLiteral("SysUserInfo"), fields,
                                                       batches, tocount),
              0);
    // An empty var table yields zero units, zero recipients and no batches.
    FillVarTable(fields, {});
    EXPECT_EQ(TSendRecordStore(*dm).CalVarSmsCostCount(QStringLiteral("x"), QStringLiteral("tmpCustomerExcel"), fields,
                                                       batches, tocount),
              0);
    EXPECT_EQ(tocount, 0);
    EXPECT_TRUE(batches.isEmpty());
}

// Creating the table again with more fields adds the 47 missing columns instead of failing. A
// zero-row select is enough to read the column count.
TEST_F(SendRecords, VarTableGrowsMissingColumns)
{
    QStringList fields;
    for (int i = 0; i < 3; ++i)
        fields.append(QStringLiteral("v%1").arg(i));
    ASSERT_TRUE(TSendRecordStore(*dm).CreateSmsVarTempTable(QStringLiteral("tmpCustomerInfo"), fields));
    for (int i = 3; i < 50; ++i)
        fields.append(QStringLiteral("v%1").arg(i));
    ASSERT_TRUE(TSendRecordStore(*dm).CreateSmsVarTempTable(QStringLiteral("tmpCustomerInfo"), fields));
    Statement probe(dm->Db(), QStringLiteral("select * from tmpCustomerInfo limit 0"));
    EXPECT_EQ(probe.columnCount(), 50);
}

TEST_F(SendRecords, RecordKeepsQuotesAndTodayCountIsPerDayAndAccount)
{
    // The first record is saved on 2026-05-31 at 10:00, so it falls on the day counted later.
    TClock::SetFixed(QDateTime(QDate(2026, 5, 31), QTime(10, 0, 0)));
    TSendRecordStore(*dm).CreateTmpSmsRecordDetails();
    const QString note = QStringLiteral("it's 100% 'quoted'");
    const qint64 id =
        TSendRecordStore(*dm).SaveSmsRecord(QStringLiteral("1"), note, 6, QStringLiteral("a'b"), QString());
    ASSERT_GT(id, 0);
    // Quotes and % in the note are stored exactly as given.
    EXPECT_EQ(Text(QStringLiteral("select SmsNote from SmsRecords where ID=%1").arg(id)), note);
    TSendRecordStore(*dm).SaveSmsRecordDetails(id, 6, 1, 0);

    const qint64 other = TSendRecordStore(*dm).SaveSmsRecord(QStringLiteral("1"), note, 100, QString(), QString());
    // This record is moved to account 2 with 100 sent and gets no detail rows. Account 2's count
    // below still comes out as 100.
    dm->Db().exec(QStringLiteral("update SmsRecords set UserId=2,SendCount=100 where ID=%1").arg(other));
    TClock::SetFixed(QDateTime(QDate(2026, 5, 30), QTime(23, 59, 59)));
    // Saved one second before midnight the day before, so its 50 must not count for the 31st.
    const qint64 yesterday = TSendRecordStore(*dm).SaveSmsRecord(QStringLiteral("1"), note, 50, QString(), QString());
    TSendRecordStore(*dm).SaveSmsRecordDetails(yesterday, 50, 1, 0);

    TClock::SetFixed(QDateTime(QDate(2026, 5, 31), QTime(23, 0, 0)));
    // At 23:00 on the 31st, account 1 counts only its 6. Account 2 counts its 100, and account 3
    // has nothing.
    EXPECT_EQ(TSendRecordStore(*dm).GetTodaySendSmsCount(), 6);
    dm->UserId = 2;
    EXPECT_EQ(TSendRecordStore(*dm).GetTodaySendSmsCount(), 100);
    dm->UserId = 3;
    EXPECT_EQ(TSendRecordStore(*dm).GetTodaySendSmsCount(), 0);
}

TEST_F(SendRecords, ResendDataReadsTextAndEachNumberOnce)
{
    QList<TSmsBatch> batches;
    int tocount = 0;
    // The list holds 13000000001 twice; reading the record back must give each number once, in
    // first-seen order.
    const QStringList numbers{QStringLiteral("13000000001"), QStringLiteral("13000000002"), QStringLiteral("13000000001")};
    TSendRecordStore(*dm).CalNormalSmsCostCount(QStringLiteral("hi"), numbers, batches, tocount);
    const qint64 id =
        TSendRecordStore(*dm).SaveSmsRecord(QStringLiteral("1"), QStringLiteral("hi"), 3, QString(), QString());
    ASSERT_TRUE(TSendRecordStore(*dm).SaveSmsRecordDetails(id, 3, 1, 3));
    QString type;
    QString note;
    QStringList read;
    // ReadSmsRecord returns the send type and note of the saved record as well as its numbers.
    ASSERT_TRUE(TSendRecordStore(*dm).ReadSmsRecord(id, type, note, &read));
    EXPECT_EQ(type, QStringLiteral("1"));
    EXPECT_EQ(note, QStringLiteral("hi"));
    EXPECT_EQ(read, (QStringList{QStringLiteral("13000000001"), QStringLiteral("13000000002")}));
    dm->UserId = 9; // another account's record is not readable
    EXPECT_FALSE(TSendRecordStore(*dm).ReadSmsRecord(id, type, note, &read));
}

TEST_F(SendRecords, SignInMapsAccountsToLocalUsers)
{
    // UserId 0 means no account is signed in, so the first sign-in counts as a change.
    dm->UserId = 0;
    ASSERT_TRUE(SignInLocalUser(*dm, QStringLiteral("alice"), QStringLiteral("pw"), true));
    const int alice = dm->UserId;
    EXPECT_EQ(alice, 1);
    EXPECT_TRUE(dm->UserChanged);
    EXPECT_EQ(dm->UserName, QStringLiteral("alice"));
    // A new account gets 33 field definitions, in the same order and with the same names and
    // titles as DefaultFieldDefines, plus one customer group.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from FieldDefines where UserId=%1").arg(alice)), 33);
    // Table order: ids ascend in the order of the default rows.
    {
        Statement q(dm->Db(), QStringLiteral("select FieldName,Title from FieldDefines where UserId=? order by ID"));
        q.bind(1, alice);
        for (const TFieldDefine &d : DefaultFieldDefines()) {
            ASSERT_TRUE(q.step());
            EXPECT_EQ(q.columnText(0), d.FieldName);
            EXPECT_EQ(q.columnText(1), d.Title);
        }
    }
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CustomerTypeInfo where UserId=%1").arg(alice)), 1);
    EXPECT_EQ(Text(QStringLiteral("select Title from CustomerTypeInfo where UserId=%1").arg(alice)), QStringLiteral("客户"));

    // The same account again: nothing new, same id, not changed.
    ASSERT_TRUE(SignInLocalUser(*dm, QStringLiteral("alice"), QStringLiteral("pw"), false));
    EXPECT_EQ(dm->UserId, alice);
    EXPECT_FALSE(dm->UserChanged);
    // Counting the whole tables shows the second sign-in seeded nothing more.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from FieldDefines")), 33);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CustomerTypeInfo")), 1);
    // Without "save password" no stored form stays on disk.
    EXPECT_EQ(Text(QStringLiteral("select UserPass from SysUserInfo where ID=%1").arg(alice)), QString());
    EXPECT_EQ(Text(QStringLiteral("select SavePass from SysUserInfo where ID=%1").arg(alice)), QStringLiteral("0"));

    // Another account (quotes, 45 characters) gets the next id and sets UserChanged.
    const QString bob = QStringLiteral("o'brien-") + QString(37, QLatin1Char('b'));
    ASSERT_TRUE(SignInLocalUser(*dm, bob, QStringLiteral("pw"), true));
    EXPECT_EQ(dm->UserId, 2);
    EXPECT_TRUE(dm->UserChanged);
    EXPECT_EQ(Scalar(QStringLiteral("select ID from SysUserInfo where UserName=?"), {bob}), 2);
    // With "save password" on, this account keeps a non-empty stored form.
    EXPECT_FALSE(Text(QStringLiteral("select UserPass from SysUserInfo where ID=2")).isEmpty());
    // Back to the first: changed again.
    ASSERT_TRUE(SignInLocalUser(*dm, QStringLiteral("alice"), QStringLiteral("pw"), true));
    EXPECT_EQ(dm->UserId, alice);
    // UserChanged compares with the account signed in before, not with the first one ever.
    EXPECT_TRUE(dm->UserChanged);
}

TEST_F(SendRecords, GroupTreeInsertsWidenAncestors)
{
    struct Bounds
    {
        qint64 left, right;
        int level;
    };
    // Reads a group's left bound, right bound and depth; a failed lookup is flagged by the EXPECT
    // inside.
    auto bounds = [&](qint64 id) {
        TCustomerTypeInfo t;
        EXPECT_TRUE(TCustomerType::GetTypeInfo(*dm, id, t));
        return Bounds{t.LeftNode, t.RightNode, t.Level};
    };
    auto expect = [&](qint64 id, Bounds b) {
        const Bounds got = bounds(id);
        EXPECT_EQ(got.left, b.left) << id;
        EXPECT_EQ(got.right, b.right) << id;
        EXPECT_EQ(got.level, b.level) << id;
    };
    const qint64 root = TCustomerType::AddType(*dm, 0, QStringLiteral("客户"));
    expect(root, {1, 2, 0});
    const qint64 a = TCustomerType::AddType(*dm, root, QStringLiteral("A"));
    // A child goes in at its parent's right bound. The parent and everything to its right shift by
    // 2: root 1–2 becomes 1–4, and A takes 2–3.
    expect(root, {1, 4, 0});
    expect(a, {2, 3, 1});
    const qint64 b = TCustomerType::AddType(*dm, root, QStringLiteral("B"));
    expect(root, {1, 6, 0});
    expect(b, {4, 5, 1});
    const qint64 grand = TCustomerType::AddType(*dm, b, QStringLiteral("B1"));
    expect(grand, {5, 6, 2});
    expect(b, {4, 7, 1});
    expect(root, {1, 8, 0}); // every ancestor widens by 2
    // A top-level group starts just after the largest right bound, 8, so it takes 9–10.
    const qint64 top = TCustomerType::AddType(*dm, 0, QStringLiteral("it's top"));
    expect(top, {9, 10, 0});
    // An unknown parent makes a top-level group; another user's tree is untouched.
    dm->UserId = 2;
    // Account 2 numbers its tree from 1 on its own, so its first group is 1–2 whatever account 1
    // holds.
    const qint64 foreign = TCustomerType::AddType(*dm, 999, QStringLiteral("x"));
    expect(foreign, {1, 2, 0});
    // Another user's group as parent is no parent here: a new top-level group, nothing widened.
    const qint64 notChild = TCustomerType::AddType(*dm, root, QStringLiteral("y"));
    // With account 1's root refused as a parent, the group lands after account 2's 1–2, at 3–4 and
    // level 0.
    expect(notChild, {3, 4, 0});
    dm->UserId = 1;
    expect(root, {1, 8, 0});

    // Deleting a subtree removes its groups and their customers and leaves a gap.
    dm->Db().exec(QStringLiteral("insert into CustomerInfo (TypeId,UserId,MobileNumber) values(%1,1,'1'),(%2,1,'2'),(%3,1,'3')")
                      .arg(grand)
                      .arg(a)
                      .arg(b));
    // B spans 4–7, so its child B1 goes too. Only the customer of A survives.
    ASSERT_TRUE(TCustomerType::DeleteType(*dm, b));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CustomerInfo")), 1);
    const qint64 c = TCustomerType::AddType(*dm, root, QStringLiteral("C"));
    // Bounds are not renumbered after a delete: root's right is still 8, so C takes 8–9 and root
    // widens to 10.
    expect(c, {8, 9, 1});
    expect(root, {1, 10, 0});
    // Account 1 keeps root, A, C and the top group. The top group, at left 9, comes last after C
    // at 8, so the list follows left bounds, not creation order.
    const QList<TCustomerTypeInfo> loaded = TCustomerType::LoadTypes(*dm);
    ASSERT_EQ(loaded.size(), 4);
    EXPECT_EQ(loaded[0].Title, QStringLiteral("客户"));
    EXPECT_EQ(loaded[3].Title, QStringLiteral("it's top"));
    // Deleting a group that does not exist reports failure.
    EXPECT_FALSE(TCustomerType::DeleteType(*dm, 12345));
}

} // namespace
