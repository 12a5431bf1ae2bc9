// The customer export on a real database: text files (byte order mark, title line, CR LF, tab
// separated, read back by the standard import) and workbooks read back through the workbook
// reader, for one group, all groups and a search result, only ever the signed-in user's
// customers, and an existing file kept whole when an export does not finish.

#include "CustomerTestDb.h"

#include "core/customers/CustomerExport.h"
#include "core/customers/CustomerImport.h"
#include "core/customers/CustomerQuery.h"
#include "core/office/WorkbookReader.h"

#include <QFile>

#include <random>

using namespace Qt::StringLiterals;

namespace {

const QStringList kStdFields = {
    QStringLiteral("MobileNumber"), QStringLiteral("Name"),      QStringLiteral("Appellation"),
    QStringLiteral("Company"),      QStringLiteral("Telephone"), QStringLiteral("QQ"),
    QStringLiteral("Birthday"),     QStringLiteral("Address"),   QStringLiteral("Memo")};

class CustomerExportTest : public CustomerDbTest
{
protected:
    void SetUp() override
    {
        CustomerDbTest::SetUp();
        // A child of root, so an export of root alone must leave its customer out.
        sub = TCustomerType::AddType(*dm, root, QStringLiteral("子组"));
        second = TCustomerType::AddType(*dm, 0, QStringLiteral("第二组"));
        // The first customer's name holds an apostrophe and double quotes, which drive the text
        // export's quoting; "1899-12-30" and Sex "2" are stored as given.
        Save(root,
             {QStringLiteral("13800000001"), QStringLiteral("O'Brien \"老王\""), QStringLiteral("王总"),
              QStringLiteral("某某公司"), QStringLiteral("010-1234"), QStringLiteral("12345"),
              QStringLiteral("1899-12-30"), QStringLiteral("北京"), QStringLiteral("备注")},
             QStringLiteral("2"));
        Save(root, {QStringLiteral("13800000002"), QStringLiteral("李四")});
        Save(sub, {QStringLiteral("13800000003"), QStringLiteral("子组客户")});
        Save(second, {QStringLiteral("13800000004"), QStringLiteral("第二组客户")});
        // Signing in as user 2 stores a customer under the other account, and signing in as user 1
        // again makes user 1 the exporting user of every test, so that customer must appear in no
        // export.
        SignIn(2);
        Save(otherRoot, {QStringLiteral("13900000000"), QStringLiteral("别的账号")});
        SignIn(1);
    }

    // Pairs values with kStdFields by position, so a short list fills only the first fields. Sex
    // is always appended, empty unless given. A failed ASSERT here ends only this helper, not the
    // test.
    void Save(qint64 typeId, const QStringList &stdValues, const QString &sex = QString())
    {
        TCustomerStore::TFieldValues fields;
        for (int i = 0; i < stdValues.size(); ++i)
            fields.append({kStdFields.at(i), stdValues.at(i)});
        fields.append({QStringLiteral("Sex"), sex});
        qint64 id = 0;
        TCustomerStore store(*dm);
        ASSERT_EQ(store.SaveCustomer(id, typeId, fields), TCustomerStore::TSaveResult::Saved)
            << store.LastError().toStdString();
    }

    // A file that cannot be opened reads as an empty array, so a missing file fails the comparison
    // instead of this helper.
    static QByteArray Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    /// Every sheet of a workbook as its name and its rows joined by tabs.
    static QList<std::pair<QString, QStringList>> Sheets(const QString &path)
    {
        // If the workbook does not open, the loop below never runs and an empty list comes back,
        // failing the callers' size checks.
        QString error;
        auto book = OpenWorkbook(path, error);
        EXPECT_TRUE(book) << error.toStdString();
        QList<std::pair<QString, QStringList>> sheets;
        for (int s = 0; book && s < book->SheetCount(); ++s) {
            EXPECT_TRUE(book->SelectSheet(s));
            QStringList rows;
            // LastRow and LastCol are inclusive indices. Every row is padded to LastCol, so
            // trailing empty cells show as trailing tabs, as in the expected rows of nine cells.
            for (int r = 0; r <= book->LastRow(); ++r) {
                QStringList cells;
                for (int c = 0; c <= book->LastCol(); ++c)
                    cells << book->CellText(r, c);
                rows << cells.join(u'\t');
            }
            sheets.append({book->SheetName(s), rows});
        }
        return sheets;
    }

    // Names are taken as UTF-8, so Chinese file names land in the fixture's directory as written.
    QString Path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    qint64 sub = 0;
    qint64 second = 0;
};

// The title line of the nine standard columns, in kStdFields order.
const QString kStdTitles = QStringLiteral("手机号码\t姓名\t称呼\t工作单位\t固定电话\tQQ\t生日\t地址\t备注");
// The first customer as stored and as a workbook cell holds it: the quotes as typed.
const QString kFirstRow =
    QStringLiteral("13800000001\tO'Brien \"老王\"\t王总\t某某公司\t010-1234\t12345\t1899-12-30\t北京\t备注");
// The same row in a text file: the name is wrapped in quotes and each quote inside it is doubled,
// so O'Brien "老王" is written as "O'Brien ""老王""".
const QString kFirstRowWritten =
    QStringLiteral("13800000001\t\"O'Brien \"\"老王\"\"\"\t王总\t某某公司\t010-1234\t12345\t1899-12-30\t北京\t备注");

TEST_F(CustomerExportTest, StandardTextOfAGroupRoundTripsThroughTheImport)
{
    TCustomerExport exporter(*dm);
    const QString path = Path("组.txt");
    {
        // An older, longer file of the name is replaced, not appended to or overwritten in part.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // 4096 bytes is more than the export writes, so an overwrite that only covered the start
        // would leave trailing x bytes for the exact comparison below to catch.
        old.write(QByteArray(4096, 'x'));
    }
    ASSERT_TRUE(exporter.ExportGroups({{root, QStringLiteral("客户")}}, exporter.StandardColumns(TExportFormat::Text),
                                      path, TExportFormat::Text))
        << exporter.LastError().toStdString();
    const QByteArray bytes = Read(path);
    // The UTF-8 byte order mark comes first; mid(3) drops it before the text is compared.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Only the group itself, not its subgroup; a value holding quotes is quoted, its quotes
    // doubled, as the import reads it.
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)),
              kStdTitles + u"\r\n" + kFirstRowWritten + QStringLiteral("\r\n13800000002\t李四\t\t\t\t\t\t\t\r\n"));

    // Read back as a standard text file into another group: the nine standard fields return.
    QList<TImportField> fields;
    QString error;
    ASSERT_TRUE(LoadStdImportFields(*dm, TCustomerImportSource::StdText, fields, error));
    const TImportedRows rows = ReadImportTextFile(path, 1, fields);
    // The target group already holds 13800000004, which the import leaves as it is.
    TCustomerImportWriter writer(*dm, second, fields, rows);
    ASSERT_TRUE(writer.Run()) << writer.LastError().toStdString();
    QStringList values;
    TCustomerStore store(*dm);
    const qint64 id = Scalar(
        QStringLiteral("select ID from CustomerInfo where TypeId=%1 and MobileNumber='13800000001'").arg(second));
    // ReadCustomer returns values in kStdFields order, so they join into kFirstRow with the
    // doubled quotes undone.
    ASSERT_TRUE(store.ReadCustomer(id, kStdFields, values));
    EXPECT_EQ(values.join(u'\t'), kFirstRow);
}

TEST_F(CustomerExportTest, AllGroupsToAWorkbookGetOneSheetEach)
{
    TCustomerExport exporter(*dm);
    const QString path = Path("all.xlsx");
    // AllGroups gives root, its subgroup, then the second group. otherRoot belongs to user 2 and
    // is left out, so three sheets are written, each named after its group.
    ASSERT_TRUE(exporter.ExportGroups(exporter.AllGroups(), exporter.StandardColumns(TExportFormat::Xlsx), path,
                                      TExportFormat::Xlsx))
        << exporter.LastError().toStdString();
    const auto sheets = Sheets(path);
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets.at(0).first, QStringLiteral("客户"));
    EXPECT_EQ(sheets.at(0).second,
              (QStringList{kStdTitles, kFirstRow, QStringLiteral("13800000002\t李四\t\t\t\t\t\t\t")}));
    EXPECT_EQ(sheets.at(1).first, QStringLiteral("子组"));
    EXPECT_EQ(sheets.at(1).second.value(1), QStringLiteral("13800000003\t子组客户\t\t\t\t\t\t\t"));
    EXPECT_EQ(sheets.at(2).first, QStringLiteral("第二组"));
    // A title row and the one customer of that group.
    EXPECT_EQ(sheets.at(2).second.size(), 2);
}

TEST_F(CustomerExportTest, StandardWorkbookRoundTripsThroughTheImport)
{
    TCustomerExport exporter(*dm);
    const QString path = Path("std.xlsx");
    ASSERT_TRUE(exporter.ExportGroups({{root, QStringLiteral("客户")}}, exporter.StandardColumns(TExportFormat::Xlsx),
                                      path, TExportFormat::Xlsx));
    QString error;
    auto book = OpenWorkbook(path, error);
    ASSERT_TRUE(book && book->SelectSheet(0)) << error.toStdString();
    QList<TImportField> fields;
    ASSERT_TRUE(LoadStdImportFields(*dm, TCustomerImportSource::StdExcel, fields, error));
    const TImportedRows rows = ReadImportSheet(*book, 1, fields);
    TCustomerImportWriter writer(*dm, second, fields, rows);
    ASSERT_TRUE(writer.Run()) << writer.LastError().toStdString();
    // Imported counts only the rows this writer stored, not the customer the group already held.
    EXPECT_EQ(writer.Imported(), 2) << "two customers of the group join the one already there";
    QStringList values;
    const qint64 id = Scalar(
        QStringLiteral("select ID from CustomerInfo where TypeId=%1 and MobileNumber='13800000001'").arg(second));
    ASSERT_TRUE(TCustomerStore(*dm).ReadCustomer(id, kStdFields, values));
    // The 1899-12-30 birthday, written as text in the workbook, is stored again as the same date
    // string.
    EXPECT_EQ(values.join(u'\t'), kFirstRow) << "the date written as text comes back as the same date";
}

TEST_F(CustomerExportTest, AllGroupsToTextHaveOneTitleLineAndNoOtherAccount)
{
    TCustomerExport exporter(*dm);
    const QString path = Path("all.txt");
    // Chosen columns decide both the order and the titles, and may include Sex, which the standard
    // layout lacks.
    const QList<TExportColumn> columns = {{QStringLiteral("Name"), QStringLiteral("姓名")},
                                          {QStringLiteral("Sex"), QStringLiteral("性别")},
                                          {QStringLiteral("MobileNumber"), QStringLiteral("手机")}};
    ASSERT_TRUE(exporter.ExportGroups(exporter.AllGroups(), columns, path, TExportFormat::Text));
    // Three groups still give one title line. The customers follow in group order, and the final
    // CR LF leaves an empty last element after the split.
    EXPECT_EQ(QString::fromUtf8(Read(path).mid(3)).split(QStringLiteral("\r\n")),
              (QStringList{QStringLiteral("姓名\t性别\t手机"), QStringLiteral("\"O'Brien \"\"老王\"\"\"\t2\t13800000001"),
                           QStringLiteral("李四\t\t13800000002"), QStringLiteral("子组客户\t\t13800000003"),
                           QStringLiteral("第二组客户\t\t13800000004"), QString()}));

    // In steps of one customer, as the window runs it, the file is the same.
    const QString stepped = Path("stepped.txt");
    // The stepped form of ExportGroups: BeginGroups, Step until it stops returning More, then
    // Finish. steps starts at 1 to count the call that returned Done.
    ASSERT_TRUE(exporter.BeginGroups(exporter.AllGroups(), columns, stepped, TExportFormat::Text));
    int steps = 1;
    TChunkedJob::TStep step;
    while ((step = exporter.Step(1)) == TChunkedJob::TStep::More)
        ++steps;
    EXPECT_EQ(step, TChunkedJob::TStep::Done);
    ASSERT_TRUE(exporter.Finish()) << exporter.LastError().toStdString();
    EXPECT_EQ(exporter.Done(), 4);
    // Step(1) handles at most one customer per call, so four customers need at least four calls.
    EXPECT_GE(steps, 4);
    EXPECT_EQ(Read(stepped), Read(path));
}

TEST_F(CustomerExportTest, SearchResultInTheGridsColumnOrder)
{
    TCustomerExport exporter(*dm);
    const QString path = Path("grid.xlsx");
    // Name contains "组客户": the subgroup's and the second group's customers match, so with 0 the
    // result spans groups.
    const auto query = TCustomerQuery::QuickSearch(dm->UserId, 0, {QStringLiteral("Name")}, QStringLiteral("组客户"));
    const QList<TExportColumn> columns = {{QStringLiteral("Name"), QStringLiteral("姓名")},
                                          {QStringLiteral("MobileNumber"), QStringLiteral("手机")},
                                          {QStringLiteral("no such column"), QStringLiteral("x")}};
    ASSERT_TRUE(exporter.ExportQuery(query, columns, path, TExportFormat::Xlsx));
    const auto sheets = Sheets(path);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.at(0).second, (QStringList{QStringLiteral("姓名\t手机"), QStringLiteral("子组客户\t13800000003"),
                                                QStringLiteral("第二组客户\t13800000004")}));
}

TEST_F(CustomerExportTest, AnUnfinishedExportLeavesTheExistingFile)
{
    for (const TExportFormat format : {TExportFormat::Text, TExportFormat::Xlsx}) {
        const QString path = Path("keep.out");
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old content");
        }
        TCustomerExport exporter(*dm);
        // A progress callback that returns false cancels the export: it returns false, reports
        // Cancelled, and the old file keeps its bytes.
        EXPECT_FALSE(exporter.ExportGroups(exporter.AllGroups(), exporter.StandardColumns(format), path, format,
                                           [](qint64, qint64) { return false; }));
        EXPECT_TRUE(exporter.Cancelled());
        EXPECT_EQ(Read(path), QByteArray("old content"));
        // A path whose folder does not exist fails and leaves a message in LastError.
        EXPECT_FALSE(exporter.ExportGroups(exporter.AllGroups(), exporter.StandardColumns(format),
                                           Path("no-such-folder/x.out"), format));
        EXPECT_FALSE(exporter.LastError().isEmpty());
    }
}

// Export then import gives back what was stored, for customers whose values hold everything
// users put in them: tabs, line breaks, quotes, commas, emoji, leading zeros, long texts, empty
// values, dates and no dates. The nine columns of the standard layout, as text and as a
// workbook. (Values begin and end with a non-blank: the import trims surrounding blanks.)
TEST_F(CustomerExportTest, RandomCustomersRoundTripThroughExportAndImport)
{
    // The pieces are made to break a reader: separators, line breaks, single and doubled quotes,
    // an emoji, leading zeros, a backslash, a formula-like text and a 3000-character run.
    const QStringList pieces = {u"\t"_s, u"\n"_s,     u"\""_s,     u"\"\""_s, u","_s,       u" "_s,
                                u"😀"_s, u"0"_s,      u"007"_s,    u"张三"_s,  u"O'Brien"_s, u"a;b"_s,
                                u"\\"_s, u"=1+1"_s, QString(3000, u'长')};
    // A fixed seed gives every run the same 80 customers, so a failure repeats.
    std::mt19937 random(1214);
    const auto value = [&](int column) -> QString {
        // One birthday in three is empty. The rest fall within 60000 days after 1900-01-01,
        // written as yyyy-MM-dd.
        if (kStdFields.at(column) == u"Birthday") {
            if (random() % 3 == 0)
                return {};
            return QDate(1900, 1, 1).addDays(qint64(random() % 60000)).toString(u"yyyy-MM-dd"_s);
        }
        // One other value in four is empty. The rest are "x", zero to five pieces, then "y", so no
        // value begins or ends with a blank the import would trim.
        if (random() % 4 == 0)
            return {};
        QString text = u"x"_s;
        for (int p = int(random() % 6); p > 0; --p)
            text += pieces.at(qsizetype(random() % pieces.size()));
        return text + u"y"_s;
    };
    const qint64 from = TCustomerType::AddType(*dm, 0, u"来源"_s);
    for (int i = 0; i < 80; ++i) {
        // Numbers 13900000000 to 13900000079: eleven digits, all distinct, so the import removes
        // no repeats.
        QStringList values{u"1390000%1"_s.arg(i, 4, 10, QChar(u'0'))};
        for (int column = 1; column < kStdFields.size(); ++column)
            values << value(column);
        Save(from, values);
    }
    // ifnull makes NULL and empty compare alike. Ordering by ID compares customers in the order
    // they were stored, so the import must keep the file's row order.
    const auto rowsOf = [&](qint64 typeId) {
        QStringList parts;
        for (const QString &field : kStdFields)
            parts << u"ifnull(%1,'')"_s.arg(field);
        return Column(u"select %1 from CustomerInfo where TypeId=%2 order by ID"_s.arg(parts.join(u"||'|'||"_s)).arg(typeId));
    };
    const QStringList stored = rowsOf(from);
    ASSERT_EQ(stored.size(), 80);

    for (const TExportFormat format : {TExportFormat::Text, TExportFormat::Xlsx}) {
        const bool text = format == TExportFormat::Text;
        SCOPED_TRACE(text ? "text" : "workbook");
        // A fresh group for each format keeps the second import from seeing the first one's
        // numbers as repeats.
        const qint64 to = TCustomerType::AddType(*dm, 0, text ? u"文本导入"_s : u"表格导入"_s);
        TCustomerExport exporter(*dm);
        const QString path = Path(text ? "round.txt" : "round.xlsx");
        ASSERT_TRUE(exporter.ExportGroups({{from, u"来源"_s}}, exporter.StandardColumns(format), path, format))
            << exporter.LastError().toStdString();
        QList<TImportField> fields;
        QString error;
        ASSERT_TRUE(LoadStdImportFields(
            *dm, text ? TCustomerImportSource::StdText : TCustomerImportSource::StdExcel, fields, error));
        // Declared outside the branch so the workbook outlives the rows read from it through a
        // reference until writer.Run has stored them.
        std::shared_ptr<TWorkbookReader> book;
        TImportedRows rows;
        if (text) {
            rows = ReadImportTextFile(path, 1, fields);
        } else {
            book = OpenWorkbook(path, error);
            ASSERT_TRUE(book && book->SelectSheet(0)) << error.toStdString();
            rows = ReadImportSheet(*book, 1, fields);
        }
        // An empty Error means the file was read whole. Total and Invalid then confirm that all 80
        // rows were read and none was refused.
        ASSERT_EQ(rows.Error, QString());
        EXPECT_EQ(rows.Total, 80);
        EXPECT_EQ(rows.Invalid, 0);
        TCustomerImportWriter writer(*dm, to, fields, rows);
        ASSERT_TRUE(writer.Run()) << writer.LastError().toStdString();
        EXPECT_EQ(rowsOf(to), stored);
    }
}

} // namespace
