// The customer import on a real database: reading tab-separated text and workbooks into
// stored values (numbers checked, Sex and dates converted), storing them into one group in one
// transaction with repeated numbers removed, and the duration text of the result message.

#include "CustomerTestDb.h"

#include "core/customers/CustomerImport.h"
#include "core/office/WorkbookReader.h"

#include <QFile>

#include <sys/resource.h>

namespace {

const QString kFixtures = QStringLiteral(TELVORO_FIXTURES_DIR "/customers/");

class CustomerImportTest : public CustomerDbTest
{
protected:
    QString WriteText(const QString &name, const QString &text)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("\xEF\xBB\xBF");
        file.write(text.toUtf8());
        return path;
    }

    /// Reads `path` as a standard text file and stores it into `typeId`.
    TImportedRows ImportText(const QString &path, qint64 typeId, qint64 &imported, qint64 &duplicates)
    {
        QList<TImportField> fields;
        QString error;
        EXPECT_TRUE(LoadStdImportFields(*dm, TCustomerImportSource::StdText, fields, error)) << error.toStdString();
        TImportedRows rows = ReadImportTextFile(path, 1, fields);
        TCustomerImportWriter writer(*dm, typeId, fields, rows);
        EXPECT_TRUE(writer.Run()) << writer.LastError().toStdString();
        imported = writer.Imported();
        duplicates = writer.Duplicates();
        return rows;
    }

    /// "MobileNumber|Name|…" of the customers of `typeId` in id order.
    QStringList Customers(qint64 typeId, const QString &columns)
    {
        QStringList parts;
        for (const QString &column : columns.split(u','))
            parts << QStringLiteral("ifnull(%1,'')").arg(column);
        return Column(QStringLiteral("select %1 from CustomerInfo where TypeId=%2 order by ID")
                          .arg(parts.join(QStringLiteral("||'|'||")))
                          .arg(typeId));
    }
};

TEST_F(CustomerImportTest, StandardTextSkipsInvalidAndRepeatedNumbers)
{
    AddCustomer(root, QStringLiteral("13800000009"), QStringLiteral("老客户"));
    const QString path = WriteText(QStringLiteral("std.txt"),
                                   QStringLiteral("手机号码\t姓名\t称呼\t工作单位\t固定电话\tQQ\t生日\t地址\t备注\r\n"
                                                  "13800000001\t张三\t张先生\t\t\t\t1990-05-01\t\t\r\n"
                                                  "\r\n"
                                                  " 13800000002 \t李四\t李女士\r\n"
                                                  "1380000000\t短号\r\n"
                                                  "\t13800000005\t首字段为空\r\n"
                                                  "13800000001\t张三再来\r\n"
                                                  "13800000009\t文件里的老客户\r\n"
                                                  "13800000003\t日期乱写\t\t\t\t\t不是日期\r\n"));
    qint64 imported = 0;
    qint64 duplicates = 0;
    const TImportedRows rows = ImportText(path, root, imported, duplicates);

    EXPECT_EQ(rows.Total, 7);
    EXPECT_EQ(rows.Invalid, 2) << "the ten-digit number and the line whose first field is empty";
    EXPECT_EQ(duplicates, 2) << "a repeat within the file and the number already in the group";
    EXPECT_EQ(imported, 3);
    EXPECT_EQ(Customers(root, QStringLiteral("MobileNumber,Name,Appellation,Birthday,Sex")),
              (QStringList{
                  QStringLiteral("13800000009|老客户|||"), QStringLiteral("13800000001|张三|张先生|1990-05-01|"),
                  QStringLiteral("13800000002|李四|李女士||"), QStringLiteral("13800000003|日期乱写||1899-12-30|")}));
}

// One customer list as users have it: GBK from an old program, UTF-8 without a mark from
// most tools today, with a mark, UTF-16 either way, and CSV saved by LibreOffice (a company name
// holding a comma and quotes, a memo holding a line break). Every form stores the same
// customers with the same counts; the CSV's memo keeps its line break.
TEST_F(CustomerImportTest, StandardTextInEveryEncodingAndAsCsvStoresTheSameCustomers)
{
    const QString columns = QStringLiteral("MobileNumber,Name,Appellation,Company,Telephone,QQ,Birthday,Address,Memo");
    const QStringList expected = {
        QStringLiteral("13900000001|张三|张先生|北京星辰科技有限公司, 朝阳分公司|010-12345678|10001|1990-05-01|"
                       "北京市朝阳区|第一行备注 第二行备注"),
        QStringLiteral("13900000002|李四|李女士|上海\"好又多\"商店||||上海市浦东新区|老客户"),
        QStringLiteral("13900000003|王五|||||1985-12-30||"),
    };
    struct Case
    {
        const char *file;
        TTextEncoding encoding;
        TTextDelimiter delimiter;
    };
    const Case cases[] = {
        {"std-gbk.txt", TTextEncoding::Gbk, TTextDelimiter::Tab},
        {"std-utf8.txt", TTextEncoding::Utf8, TTextDelimiter::Tab},
        {"std-utf8-bom.txt", TTextEncoding::Utf8, TTextDelimiter::Tab},
        {"std-utf16le.txt", TTextEncoding::Utf16LE, TTextDelimiter::Tab},
        {"std-utf16be.txt", TTextEncoding::Utf16BE, TTextDelimiter::Tab},
        {"std-libreoffice.csv", TTextEncoding::Utf8, TTextDelimiter::Comma},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(Statement(dm->Db(), QStringLiteral("delete from CustomerInfo")).exec());
        const QString path = kFixtures + QLatin1String(c.file);

        const TTextPreview preview = ReadImportTextPreview(path, 2);
        EXPECT_EQ(preview.Encoding, c.encoding);
        EXPECT_EQ(preview.Delimiter, c.delimiter);
        ASSERT_EQ(preview.Records.size(), 2);
        EXPECT_EQ(preview.Records.at(1).value(1), QStringLiteral("张三"));

        qint64 imported = 0;
        qint64 duplicates = 0;
        const TImportedRows rows = ImportText(path, root, imported, duplicates);
        EXPECT_EQ(rows.Total, 5);
        EXPECT_EQ(rows.Invalid, 1);
        EXPECT_EQ(duplicates, 1);
        EXPECT_EQ(imported, 3);
        QStringList stored = Customers(root, columns);
        if (c.delimiter == TTextDelimiter::Comma) {
            ASSERT_FALSE(stored.isEmpty());
            EXPECT_TRUE(stored[0].endsWith(QStringLiteral("第一行备注\n第二行备注")));
            stored[0].replace(u'\n', u' ');
        }
        EXPECT_EQ(stored, expected);
    }

    // The user's choice wins over the file: read as GBK, the UTF-8 names are garbled.
    ASSERT_TRUE(Statement(dm->Db(), QStringLiteral("delete from CustomerInfo")).exec());
    QList<TImportField> fields;
    QString error;
    ASSERT_TRUE(LoadStdImportFields(*dm, TCustomerImportSource::StdText, fields, error));
    TTextImportOptions asGbk;
    asGbk.Encoding = TTextEncoding::Gbk;
    const TImportedRows garbled = ReadImportTextFile(kFixtures + QStringLiteral("std-utf8.txt"), 1, fields, {}, asGbk);
    ASSERT_EQ(garbled.Rows.size(), 4);
    EXPECT_EQ(garbled.Rows.at(0).at(0), QStringLiteral("13900000001"));
    EXPECT_NE(garbled.Rows.at(0).at(1), QStringLiteral("张三"));
    // Read as tab-separated, the CSV is one field per line: no valid number.
    TTextImportOptions asTab;
    asTab.Delimiter = TTextDelimiter::Tab;
    const TImportedRows tabbed =
        ReadImportTextFile(kFixtures + QStringLiteral("std-libreoffice.csv"), 1, fields, {}, asTab);
    EXPECT_TRUE(tabbed.Rows.isEmpty());
}

// A customer sheet saved by a spreadsheet as "Unicode text": cells holding a tab, line breaks
// and quotes are quoted. Every field lands in its column, the quotes are gone, the memos keep
// their lines, and only real rows are counted.
TEST_F(CustomerImportTest, SpreadsheetUnicodeTextKeepsQuotedCellsWhole)
{
    qint64 imported = 0;
    qint64 duplicates = 0;
    const TImportedRows rows = ImportText(kFixtures + QStringLiteral("std-unicode-text.txt"), root, imported, duplicates);
    EXPECT_EQ(rows.Error, QString());
    EXPECT_EQ(rows.Total, 3);
    EXPECT_EQ(rows.Invalid, 1) << "the short number, whose memo of two lines is no extra row";
    EXPECT_EQ(imported, 2);
    EXPECT_EQ(Customers(root, QStringLiteral("MobileNumber,Name,Appellation,Company,Telephone,QQ,Birthday,Address,Memo")),
              (QStringList{QStringLiteral("13900000001|孙\"五\"|孙先生|星辰\t科技|010-12345678|10001|1990-05-01|"
                                          "北京市朝阳区|第一行备注\n第二行备注"),
                           QStringLiteral("13900000002|李四|李女士|上海\"好又多\"商店||||上海市浦东新区|老客户")}));
}

// A file that does not read as it stands is refused whole, naming the line and the problem:
// none of its rows are counted or stored, not even those before the fault.
TEST_F(CustomerImportTest, MalformedTextFilesImportNothing)
{
    AddCustomer(root, QStringLiteral("13800000009"), QStringLiteral("老客户"));
    struct Case
    {
        const char *name;
        QString text;
        QString error;
    };
    const Case cases[] = {
        {"unclosed.csv",
         QStringLiteral("手机号码,姓名\r\n13900000001,张三\r\n13900000002,\"李四\r\n13900000003,王五\r\n"),
         QStringLiteral("第3行：双引号没有闭合，没有导入任何记录。")},
        {"unclosed-tab.txt", QStringLiteral("h\n13900000001\t张三\t\"张\n\n13900000003\t王五\n"),
         QStringLiteral("第2行：双引号没有闭合，没有导入任何记录。")},
        {"overlong.txt",
         QStringLiteral("h\n13900000001\t张三\n13900000002\t") + QString(TDelimitedTextReader::MaxRecordLength, u'长'),
         QStringLiteral("第3行：内容超过%1个字符，无法读取，没有导入任何记录。").arg(TDelimitedTextReader::MaxRecordLength)},
    };
    QList<TImportField> fields;
    QString error;
    ASSERT_TRUE(LoadStdImportFields(*dm, TCustomerImportSource::StdText, fields, error));
    for (const Case &c : cases) {
        const TImportedRows rows = ReadImportTextFile(WriteText(QString::fromLatin1(c.name), c.text), 1, fields);
        EXPECT_EQ(rows.Error, c.error) << c.name;
        EXPECT_EQ(rows.Total, 0) << c.name;
        EXPECT_TRUE(rows.Rows.isEmpty()) << c.name;
        TCustomerImportWriter writer(*dm, root, fields, rows);
        writer.Run();
        EXPECT_EQ(Customers(root, QStringLiteral("MobileNumber")), QStringList{QStringLiteral("13800000009")})
            << c.name;
    }
}

// The rows of a text file are read again as they are stored; a file changed in between so that
// it no longer reads fails the import, which then stores nothing.
TEST_F(CustomerImportTest, TextChangedBeforeStoringFailsWhole)
{
    const QString path = WriteText(QStringLiteral("c.txt"), QStringLiteral("h\n13900000001\t甲\n13900000002\t乙\n"));
    QList<TImportField> fields;
    QString error;
    ASSERT_TRUE(LoadStdImportFields(*dm, TCustomerImportSource::StdText, fields, error));
    const TImportedRows rows = ReadImportTextFile(path, 1, fields);
    ASSERT_EQ(rows.Rows.size(), 2);
    WriteText(QStringLiteral("c.txt"), QStringLiteral("h\n13900000001\t甲\n\"13900000002\t乙\n"));
    TCustomerImportWriter writer(*dm, root, fields, rows);
    EXPECT_FALSE(writer.Run());
    EXPECT_EQ(writer.LastError(), QStringLiteral("第3行：双引号没有闭合"));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CustomerInfo")), 0);
}

// Peak resident memory of this process in bytes.
qint64 PeakMemory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

constexpr qint64 kMB = 1 << 20;

// The import holds a bounded part of the file whatever its shape: a file of one endless line
// is refused at that line, and a file of many short lines is stored without keeping its rows.
// Each test runs in its own process, so the peak measures that test alone.
TEST_F(CustomerImportTest, TextImportOfOneEndlessLineStaysBounded)
{
    QList<TImportField> fields;
    QString error;
    ASSERT_TRUE(LoadStdImportFields(*dm, TCustomerImportSource::StdText, fields, error));
    const qint64 before = PeakMemory();
    {
        const QString path = dir.filePath(QStringLiteral("one-line.txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("h\n13900000001\t");
        const QByteArray block(kMB, 'x');
        for (int i = 0; i < 96; ++i)
            ASSERT_EQ(file.write(block), block.size());
        file.close();
        const TImportedRows rows = ReadImportTextFile(path, 1, fields);
        EXPECT_TRUE(rows.Error.startsWith(QStringLiteral("第2行：内容超过"))) << rows.Error.toStdString();
    }
    EXPECT_LT(PeakMemory() - before, 40 * kMB) << "a line of 96 MB is never held whole";
}

TEST_F(CustomerImportTest, TextImportOfManyLinesKeepsNoRows)
{
    QList<TImportField> fields;
    QString error;
    ASSERT_TRUE(LoadStdImportFields(*dm, TCustomerImportSource::StdText, fields, error));
    const QString path = dir.filePath(QStringLiteral("many.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray chunk;
        file.write("手机号码\t姓名\t称呼\t工作单位\t固定电话\tQQ\t生日\t地址\t备注\n");
        for (int i = 0; i < 300000; ++i) {
            chunk += QByteArray::number(13000000000LL + i) + "\t客户名称\t先生\t单位\t010-1234\t10001\t1990-05-01\t地址\t备注\n";
            if (chunk.size() > kMB) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
    }
    const qint64 beforeMany = PeakMemory();
    const TImportedRows rows = ReadImportTextFile(path, 1, fields);
    ASSERT_EQ(rows.Error, QString());
    EXPECT_EQ(rows.Rows.size(), 300000);
    // Kept rows would cost over 50 MB here (about 170 bytes a row).
    EXPECT_LT(PeakMemory() - beforeMany, 32 * kMB) << "the rows are counted, not kept";
    TCustomerImportWriter writer(*dm, root, fields, rows);
    ASSERT_TRUE(writer.Run()) << writer.LastError().toStdString();
    EXPECT_EQ(writer.Imported(), 300000);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CustomerInfo where Memo='备注' and Birthday='1990-05-01'")),
              300000);
}

TEST_F(CustomerImportTest, CustomWorkbookMappingWithDates)
{
    QString error;
    auto book = OpenWorkbook(kFixtures + QStringLiteral("custom-mapping.xlsx"), error);
    ASSERT_TRUE(book) << error.toStdString();
    ASSERT_TRUE(book->SelectSheet(0));
    const QList<TImportField> fields = {{QStringLiteral("MobileNumber"), 1, false},
                                        {QStringLiteral("Name"), 2, false},
                                        {QStringLiteral("Birthday"), 3, true},
                                        {QStringLiteral("Sex"), 4, false},
                                        {QStringLiteral("Memo"), 0, false}};
    const TImportedRows rows = ReadImportSheet(*book, 1, fields);
    EXPECT_EQ(rows.Total, 5);
    EXPECT_EQ(rows.Invalid, 1);
    TCustomerImportWriter writer(*dm, root, fields, rows);
    ASSERT_TRUE(writer.Run()) << writer.LastError().toStdString();
    EXPECT_EQ(writer.Imported(), 3);
    EXPECT_EQ(writer.Duplicates(), 1) << "the number given as a numeric cell repeats the first row";
    // A real date cell, a date written as text, an empty cell; 男/女 become 1/2, anything else empty;
    // the quote in a name is stored as typed.
    EXPECT_EQ(Customers(root, QStringLiteral("MobileNumber,Name,Birthday,Sex,Memo")),
              (QStringList{QStringLiteral("13800000001|张三|1990-05-01|1|老客户"),
                           QStringLiteral("13800000002|李'四|1985-12-24|2|"), QStringLiteral("13800000003|王五|||")}));
}

// The rows of a sheet are read from the workbook as they are stored: rows read through a shared
// workbook keep it, so the window may drop its own (it does when hidden) before the rows are in.
TEST_F(CustomerImportTest, SheetRowsKeepTheirWorkbookUntilTheyAreStored)
{
    QString error;
    std::shared_ptr<TWorkbookReader> book = OpenWorkbook(kFixtures + QStringLiteral("custom-mapping.xlsx"), error);
    ASSERT_TRUE(book) << error.toStdString();
    ASSERT_TRUE(book->SelectSheet(0));
    const QList<TImportField> fields = {{QStringLiteral("MobileNumber"), 1, false}, {QStringLiteral("Name"), 2, false}};
    const TImportedRows rows = ReadImportSheet(std::shared_ptr<const TWorkbookReader>(book), 1, fields);
    const std::weak_ptr<TWorkbookReader> kept = book;
    book.reset();
    ASSERT_FALSE(kept.expired());
    TCustomerImportWriter writer(*dm, root, fields, rows);
    ASSERT_TRUE(writer.Run()) << writer.LastError().toStdString();
    EXPECT_EQ(Customers(root, QStringLiteral("MobileNumber,Name")),
              (QStringList{QStringLiteral("13800000001|张三"), QStringLiteral("13800000002|李'四"),
                           QStringLiteral("13800000003|王五")}));
}

// A group may already hold one number twice (customers moved in from another group, or
// entered by an older version). An import removes only its own repeats: the customers that
// were there stay, and the counts speak of the imported rows alone.
TEST_F(CustomerImportTest, CustomersAlreadyInTheGroupStayEvenWhenTheyRepeatANumber)
{
    AddCustomer(root, QStringLiteral("13800000009"), QStringLiteral("老客户"));
    {
        // The customer dialog refuses a second customer of a number in one group: written directly.
        Statement q(dm->Db(), QStringLiteral("insert into CustomerInfo (UserId,TypeId,MobileNumber,Name) "
                                             "values(1,?,'13800000009','移来的老客户')"));
        q.bind(1, root);
        ASSERT_TRUE(q.exec()) << q.errorText().toStdString();
    }
    const QString path = WriteText(QStringLiteral("r.txt"),
                                   QStringLiteral("h\n13800000009\t文件里的老号码\n13800000001\t新客户\n"
                                                  "13800000001\t新客户再来\n"));
    qint64 imported = 0;
    qint64 duplicates = 0;
    ImportText(path, root, imported, duplicates);
    EXPECT_EQ(imported, 1);
    EXPECT_EQ(duplicates, 2);
    EXPECT_EQ(Customers(root, QStringLiteral("MobileNumber,Name")),
              (QStringList{QStringLiteral("13800000009|老客户"), QStringLiteral("13800000009|移来的老客户"),
                           QStringLiteral("13800000001|新客户")}));
}

TEST_F(CustomerImportTest, OnlyTheChosenGroupOfTheUserIsTouched)
{
    const qint64 target = TCustomerType::AddType(*dm, root, QStringLiteral("新客户"));
    AddCustomer(root, QStringLiteral("13800000001"), QStringLiteral("另一组"));
    SignIn(2);
    AddCustomer(otherRoot, QStringLiteral("13800000002"), QStringLiteral("别的账号"));
    SignIn(1);
    const QString path = WriteText(QStringLiteral("g.txt"), QStringLiteral("h\n13800000001\t甲\n13800000002\t乙\n"));
    qint64 imported = 0;
    qint64 duplicates = 0;
    ImportText(path, target, imported, duplicates);
    EXPECT_EQ(imported, 2) << "numbers of other groups and of other accounts are no repeats";
    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(Customers(target, QStringLiteral("MobileNumber,Name,UserId")),
              (QStringList{QStringLiteral("13800000001|甲|1"), QStringLiteral("13800000002|乙|1")}));
    EXPECT_EQ(Customers(root, QStringLiteral("Name")), QStringList{QStringLiteral("另一组")});
    EXPECT_EQ(Customers(otherRoot, QStringLiteral("Name")), QStringList{QStringLiteral("别的账号")});
}

TEST_F(CustomerImportTest, AnUnfinishedOrFailedImportStoresNothing)
{
    TImportedRows rows;
    for (int i = 0; i < 10; ++i)
        rows.Rows << QStringList{QStringLiteral("1380000000%1").arg(i)};
    const QList<TImportField> fields = {{QStringLiteral("MobileNumber"), 0, false}};
    {
        TCustomerImportWriter writer(*dm, root, fields, rows);
        ASSERT_TRUE(writer.Begin());
        EXPECT_EQ(writer.Step(4), TChunkedJob::TStep::More);
    } // destroyed before Finish
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CustomerInfo")), 0);

    TCustomerImportWriter cancelled(*dm, root, fields, rows);
    EXPECT_FALSE(cancelled.Run([](qint64, qint64) { return false; }));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CustomerInfo")), 0);

    // A field name that is not a customer column never reaches the SQL text.
    TCustomerImportWriter hostile(*dm, root, {{QStringLiteral("Name) values(1,1,1);--"), 0, false}}, rows);
    EXPECT_FALSE(hostile.Run());
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CustomerInfo")), 0);
}

TEST_F(CustomerImportTest, UnreadableTextFileIsReported)
{
    const TImportedRows rows = ReadImportTextFile(dir.filePath(QStringLiteral("missing.txt")), 1, {});
    EXPECT_FALSE(rows.Error.isEmpty());
    EXPECT_EQ(rows.Total, 0);
}

TEST(CustomerImportText, DurationAndColumnLetters)
{
    const std::pair<qint64, const char *> durations[] = {
        {1500, "1秒"}, {500, "500毫秒"}, {3723000, "1小时2分3秒"}, {60000, "1分"}, {0, ""}};
    for (const auto &[ms, text] : durations)
        EXPECT_EQ(ImportDurationText(ms), QString::fromUtf8(text)) << ms;
    EXPECT_EQ(ImportColumnLetter(0), QStringLiteral("A"));
    EXPECT_EQ(ImportColumnLetter(26), QStringLiteral("["));
    EXPECT_EQ(ImportColumnIndex(QStringLiteral("[")), 26);
    EXPECT_EQ(ImportColumnIndex(QString()), -1);
    EXPECT_EQ(TrimBlanks(QStringLiteral("\t a b\r\n")), QStringLiteral("a b"));
}

} // namespace
