// The variable send's recipient tables (customers of groups, counting, deleting by number),
// the preview rows, and the model that reads those tables in chunks.
#include "core/sending/VarRecipients.h"
#include "core/db/DataModule.h"
#include "OpenDatabaseTest.h"
#include "core/sending/VarRecipientsModel.h"

#include "ModelWatch.h"
#include "core/sending/SendRecordStore.h"

#include <gtest/gtest.h>

namespace {

// Three distinct mobile numbers used by every test; kA and kC each turn up in more than one group
// or row, so skipping and deleting duplicates can be checked.
const QString kA = QStringLiteral("13800000001");
const QString kB = QStringLiteral("13800000002");
const QString kC = QStringLiteral("13800000003");

// Before each test, the fixture creates the customer temporary table with the fields
// TVarRecipients declares, so AddCustomerTypes, Count and DeleteNumbers have a table to write
// into.
class VarRecipients : public TOpenDatabaseTest
{
protected:
    void SetUp() override
    {
        TOpenDatabaseTest::SetUp();
        // A fatal failure in the base setup only returns from that setup, so this check is what
        // keeps the table from being created on a database that did not open.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(TSendRecordStore(*dm).CreateSmsVarTempTable(TVarRecipients::CustomerTable(),
                                                                TVarRecipients::CustomerFields()));
    }

    // Inserts one customer directly into CustomerInfo, the table that groups are read from. A null
    // QVariant binds SQL NULL, so a customer without a number can be modelled; any other value is
    // stored as its text.
    void AddCustomer(qint64 typeId, int userId, const QVariant &number, const QString &name,
                     const QString &appellation = QString())
    {
        Statement q(dm->Db(), QStringLiteral("insert into CustomerInfo (TypeId,UserId,MobileNumber,Name,Appellation) "
                                             "values(?,?,?,?,?)"));
        q.bind(1, typeId);
        q.bind(2, userId);
        if (number.isNull())
            q.bindNull(3);
        else
            q.bind(3, number.toString());
        q.bind(4, name);
        q.bind(5, appellation);
        ASSERT_TRUE(q.exec());
    }
    /// Rows of the excel table, filled directly: number, name, amount.
    void FillExcel(const QList<QStringList> &rows)
    {
        // The deletion test calls this once per case and expects the table to hold only the rows
        // given here, so each call starts from an empty excel table.
        ASSERT_TRUE(TSendRecordStore(*dm).CreateSmsVarTempTable(
            TVarRecipients::ExcelTable(), {QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("金额")}));
        Statement q(dm->Db(), QStringLiteral("insert into tmpCustomerExcel (field1,field2,field3) values(?,?,?)"));
        for (const QStringList &r : rows) {
            for (int c = 0; c < 3; ++c)
                q.bind(c + 1, r.value(c));
            ASSERT_TRUE(q.exec());
        }
    }
    // Reads the first columns of a table in rowid order and writes "<null>" for SQL NULL, so a
    // null cell and an empty text compare as different.
    QList<QStringList> Rows(const QString &table, int columns)
    {
        QList<QStringList> rows;
        Statement q(dm->Db(), QStringLiteral("select * from ") + table + QStringLiteral(" order by rowid"));
        while (q.step()) {
            QStringList row;
            for (int c = 0; c < columns; ++c)
                row.append(q.columnIsNull(c) ? QStringLiteral("<null>") : q.columnText(c));
            rows.append(row);
        }
        return rows;
    }
};

TEST_F(VarRecipients, GroupsAddTheirCustomersOnceAndOnlyThisAccounts)
{
    AddCustomer(10, 1, kA, QStringLiteral("张三"), QStringLiteral("先生"));
    AddCustomer(10, 1, kB, QStringLiteral("O'Neil"), QString());
    // UserId 2 is another account's customer, so group 10 yields only kA and kB, and kC has to
    // come from group 20.
    AddCustomer(10, 2, kC, QStringLiteral("别人的客户"));
    // Group 20 repeats kA under another name. The expected table keeps the first name "张三", so a
    // number that is already present is skipped rather than overwritten.
    AddCustomer(20, 1, kA, QStringLiteral("张三(另一组)"));
    AddCustomer(20, 1, kC, QStringLiteral("王五"));
    AddCustomer(30, 1, QVariant(), QStringLiteral("无号码"));

    // A customer without a number is not added; its group still counts as done.
    EXPECT_EQ(TVarRecipients::AddCustomerTypes(*dm, {30}), 0);
    // Worked count: group 30 adds 0 (null number), group 10 adds kA and kB (2), group 10 again
    // adds 0, and group 20 skips kA and adds kC (1), for 3 rows in total.
    EXPECT_EQ(TVarRecipients::AddCustomerTypes(*dm, {10}), 2);
    EXPECT_EQ(TVarRecipients::AddCustomerTypes(*dm, {10}), 0) << "the same group again adds nothing";
    EXPECT_EQ(TVarRecipients::AddCustomerTypes(*dm, {20}), 1) << "a number already present is skipped";
    // The columns are number, name and appellation. An empty appellation is stored as an empty
    // text, not NULL, because AddCustomer binds the empty QString.
    EXPECT_EQ(Rows(TVarRecipients::CustomerTable(), 3),
              (QList<QStringList>{{kA, QStringLiteral("张三"), QStringLiteral("先生")},
                                  {kB, QStringLiteral("O'Neil"), QString()},
                                  {kC, QStringLiteral("王五"), QString()}}));
    EXPECT_EQ(TVarRecipients::Count(*dm, TVarRecipients::CustomerTable()), 3);
}

TEST_F(VarRecipients, ARowWithoutNumberDoesNotBlockFurtherGroups)
{
    // "x not in (..., NULL)" is never true in SQL: one row without a number in the table
    // must not make every later group add nothing.
    ASSERT_TRUE(dm->Db().exec(QStringLiteral("insert into tmpCustomerInfo (field1,field2) values(NULL,'空')")));
    AddCustomer(10, 1, kA, QStringLiteral("张三"));
    // Even with a NULL-number row already in the table, kA is still added, so the duplicate check
    // does not trip over null numbers.
    EXPECT_EQ(TVarRecipients::AddCustomerTypes(*dm, {10}), 1);
    EXPECT_EQ(TVarRecipients::Count(*dm, TVarRecipients::CustomerTable()), 1) << "rows without a number do not count";
}

TEST_F(VarRecipients, DeletingANumberRemovesEveryRowWithIt)
{
    // kA appears twice (甲 and 甲2), so a single delete of kA must remove two rows.
    FillExcel({{kA, QStringLiteral("甲")}, {kB, QStringLiteral("乙")}, {kA, QStringLiteral("甲2")}, {kC}});
    QString error;
    ASSERT_TRUE(
        TVarRecipients::DeleteNumbers(*dm, TVarRecipients::ExcelTable(), {kA, QStringLiteral("1' or '1'='1")}, &error))
        << error.toStdString();
    // Only kB and kC remain. The quoted text "1' or '1'='1" removed nothing, which shows numbers
    // are matched as values rather than as SQL text.
    EXPECT_EQ(Rows(TVarRecipients::ExcelTable(), 1), (QList<QStringList>{{kB}, {kC}}));

    ASSERT_TRUE(TVarRecipients::Clear(*dm, TVarRecipients::ExcelTable(), &error));
    EXPECT_EQ(TVarRecipients::Count(*dm, TVarRecipients::ExcelTable()), 0);

    // Names outside the fixed list never reach SQL.
    EXPECT_FALSE(TVarRecipients::Clear(*dm, QStringLiteral("SmsRecords")));
    EXPECT_FALSE(TVarRecipients::DeleteNumbers(*dm, QStringLiteral("CustomerInfo"), {kA}));
    // Count also gives 0 for a table name outside the fixed list.
    EXPECT_EQ(TVarRecipients::Count(*dm, QStringLiteral("SmsRecords")), 0);
}

TEST_F(VarRecipients, PreviewFillsEachRecipientsTextAsItWillBeSent)
{
    // kB has an empty name. kC's name holds an ASCII comma and semicolon, and its amount is 80 'x'
    // characters, long enough to make that row's text cost two units.
    FillExcel({{kA, QStringLiteral("张三"), QStringLiteral("12")},
               {kB, QString(), QStringLiteral("3")},
               {kC, QStringLiteral("李,四;"), QString(80, QLatin1Char('x'))}});
    const QStringList fields{QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("金额")};

    // Each case gives a note template, the expected preview rows (number, filled text, units for
    // that row) and the total units over all rows.
    struct Case
    {
        const char *name;
        QString note;
        QList<QStringList> rows;
        int units;
    } const cases[] = {
        {"names fill; an empty name leaves an empty text of 0 units; separators become full-width",
         QStringLiteral("{姓名}"),
         {{kA, QStringLiteral("张三"), QStringLiteral("1")},
          {kB, QString(), QStringLiteral("0")},
          {kC, QStringLiteral("李，四；"), QStringLiteral("1")}},
         2},
        {"a long value costs more units; a placeholder that names no variable stays",
         QStringLiteral("{姓名}您好{日期}，欠{金额}元"),
         {{kA, QStringLiteral("张三您好{日期}，欠12元"), QStringLiteral("1")},
          {kB, QStringLiteral("您好{日期}，欠3元"), QStringLiteral("1")},
          {kC, QStringLiteral("李，四；您好{日期}，欠") + QString(80, QLatin1Char('x')) + QStringLiteral("元"),
           QStringLiteral("2")}},
         4},
    };
    // Both cases write into the same preview table, and each must match exactly three rows, so
    // BuildPreview replaces earlier rows instead of appending to them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TVarRecipients::TPreview p =
            TVarRecipients::BuildPreview(*dm, c.note, fields, TVarRecipients::ExcelTable());
        EXPECT_TRUE(p.Ok);
        EXPECT_EQ(p.Rows, 3);
        // The total is the sum of the per-row unit column: 1+0+1 = 2 in the first case and 1+1+2 =
        // 4 in the second.
        EXPECT_EQ(p.Units, c.units);
        EXPECT_EQ(Rows(TVarRecipients::PreviewTable(), 3), c.rows) << "a second preview replaces the first's rows";
    }
    EXPECT_FALSE(TVarRecipients::BuildPreview(*dm, QStringLiteral("x"), fields, QStringLiteral("SmsRecords")).Ok);
}

// More rows than the model holds at once: scrolling to the end must drop chunks, and
// scrolling back must read them again.
constexpr int kLongTable = TVarRecipientsModel::MaxChunks * TVarRecipientsModel::ChunkRows + 700;

// Each number is "138" plus i padded to eight digits, so all are unique 11-digit numbers (i=42
// gives "13800000042"); names are "名" plus i, and the amount column stays empty.
QList<QStringList> LongTable(int rows)
{
    QList<QStringList> out;
    for (int i = 0; i < rows; ++i)
        out.append({QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("名%1").arg(i)});
    return out;
}

TEST_F(VarRecipients, ModelHoldsAWindowAndReadsRowsBackWhenScrolledBack)
{
    const QList<QStringList> rows = LongTable(kLongTable);
    FillExcel(rows);
    // Gaps in the row ids: the seek follows the ids, not the row numbers.
    ASSERT_TRUE(dm->Db().exec(QStringLiteral("delete from tmpCustomerExcel where rowid % 97 = 0")));
    // The expected rows assume row i got rowid i+1, so rowid % 97 == 0 becomes (i+1) % 97 == 0;
    // for example, i=96 (rowid 97) is dropped.
    QList<QStringList> kept;
    for (int i = 0; i < rows.size(); ++i) {
        if ((i + 1) % 97 != 0)
            kept.append(rows.at(i).mid(0, 2));
    }

    TVarRecipientsModel model(*dm);
    const TModelWatch watch(&model);
    // Open refuses a table name outside the fixed list.
    EXPECT_FALSE(model.Open(QStringLiteral("SmsRecords"), {QStringLiteral("x")}));
    ASSERT_TRUE(model.Open(TVarRecipients::ExcelTable(), {QStringLiteral("手机"), QStringLiteral("姓名")}));
    // rowCount counts the surviving rows, not the highest rowid, even though the ids now have
    // gaps.
    ASSERT_EQ(model.rowCount(), kept.size());
    EXPECT_EQ(model.TotalRows(), kept.size());
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("姓名"));

    // Reading top to bottom loads chunks in order. The table is 700 rows longer than
    // MaxChunks*ChunkRows, so early chunks must be dropped before the end is reached.
    QList<QStringList> down;
    for (int r = 0; r < model.rowCount(); ++r)
        down.append({model.index(r, 0).data().toString(), model.index(r, 1).data().toString()});
    EXPECT_LE(model.HeldRows(), TVarRecipientsModel::MaxChunks * TVarRecipientsModel::ChunkRows);
    QList<QStringList> up;
    // Walking back from the last row makes the model re-read chunks it dropped; prepend keeps the
    // list in table order for the comparison.
    for (int r = model.rowCount() - 1; r >= 0; --r)
        up.prepend(model.RowValues(r));
    EXPECT_EQ(down, kept);
    EXPECT_EQ(up, kept);

    // Rows deleted behind the model's back show as empty cells until it reloads.
    ASSERT_TRUE(TVarRecipients::Clear(*dm, TVarRecipients::ExcelTable()));
    EXPECT_EQ(model.index(model.rowCount() - 1, 0).data().toString(), QString());
    // Reload counts the table again, so rowCount drops to 0 after Clear.
    model.Reload();
    EXPECT_EQ(model.rowCount(), 0);
    model.Close();
    EXPECT_FALSE(model.IsOpen());
    EXPECT_EQ(model.columnCount(), 0);
    // An empty join means the watch recorded no complaint about the model across every change
    // above.
    EXPECT_EQ(watch.Complaints().join(u'\n').toStdString(), "");
}

TEST_F(VarRecipients, DeletingSelectedRowsRemovesTheirNumbersEverywhereInTheTable)
{
    // A number that occurs in two places goes from both, also from rows never read.
    QList<QStringList> rows = LongTable(kLongTable);
    // The last row gets row 1's number. Deleting row 1's number must then also remove row
    // kLongTable-1, which sits in a chunk the model never reads.
    rows[kLongTable - 1] = rows[1];
    struct Case
    {
        const char *name;
        QList<TRowRange> selected;
        QList<int> gone; ///< rows of the table deleted
    };
    QList<int> all;
    for (int i = 0; i < kLongTable; ++i)
        all << i;
    // Ranges are inclusive at both ends: {1,1} is row 1 alone, and {0, kLongTable-1} is every row.
    // Row kLongTable-1 is in every gone list because each selection contains row 1.
    const Case cases[] = {
        {"one row whose number is also the last row's", {{1, 1}}, {1, kLongTable - 1}},
        {"two ranges", {{0, 2}, {3000, 3001}}, {0, 1, 2, 3000, 3001, kLongTable - 1}},
        {"every row", {{0, kLongTable - 1}}, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FillExcel(rows);
        TVarRecipientsModel model(*dm);
        const TModelWatch watch(&model);
        ASSERT_TRUE(model.Open(TVarRecipients::ExcelTable(), {QStringLiteral("手机"), QStringLiteral("姓名")}));
        QString error;
        ASSERT_TRUE(model.DeleteNumbersOfRows(c.selected, &error)) << error.toStdString();
        // Even when every row is selected, at most three chunks are held, so the numbers are
        // removed without reading each selected row into the model.
        EXPECT_LE(model.HeldRows(), 3 * TVarRecipientsModel::ChunkRows) << "the rows between are not read";
        // The model is reloaded first so that rowCount reflects the table after the delete and not
        // the count read at Open.
        model.Reload();
        QList<QStringList> left;
        for (int i = 0; i < kLongTable; ++i) {
            if (!c.gone.contains(i))
                left.append(rows.at(i).mid(0, 1));
        }
        EXPECT_EQ(Rows(TVarRecipients::ExcelTable(), 1), left);
        EXPECT_EQ(model.rowCount(), left.size());
        EXPECT_EQ(watch.Complaints().join(u'\n').toStdString(), "");
    }
}

} // namespace
