// Loading a variable send's recipients from a workbook.
#include "core/db/DataModule.h"
#include "OpenDatabaseTest.h"
#include "core/sending/SendRecordStore.h"
#include "core/sending/VarWorkbook.h"
#include "TextWorkbook.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The fixture writes uniquely named workbooks into the base fixture's directory m_dir and reads
// tmpCustomerExcel back with every column as text.
class VarWorkbook : public TOpenDatabaseTest
{
protected:
    QString Write(const QList<QStringList> &rows)
    {
        // Incrementing m_count gives each workbook its own name (book1.xlsx, book2.xlsx, …), so
        // the cases of one test never overwrite each other's files.
        const QString path = m_dir.filePath(QStringLiteral("book%1.xlsx").arg(++m_count));
        // EXPECT rather than ASSERT, because gtest's ASSERT needs a void function. The path is
        // returned even after a failed write.
        EXPECT_TRUE(WriteTextWorkbook(path, rows));
        return path;
    }
    QList<QStringList> Table()
    {
        QList<QStringList> rows;
        Statement q(dm->Db(), QStringLiteral("select * from tmpCustomerExcel order by rowid"));
        while (q.step()) {
            QStringList row;
            for (int c = 0; c < q.columnCount(); ++c)
                row.append(q.columnText(c));
            rows.append(row);
        }
        return rows;
    }

    int m_count = 0;
};

TEST_F(VarWorkbook, TitlesBecomeVariablesAndOnlyMobileRowsLoad)
{
    // The title " 手机\r\n" comes back as the variable 手机, so titles are trimmed. The non-number row
    // and the empty row are not loaded, which gives Rows = 2, and the short last row gets an empty
    // amount.
    const QString path = Write({{QStringLiteral(" 手机\r\n"), QStringLiteral("姓名"), QStringLiteral("金额")},
                                {QStringLiteral("13800000001"), QStringLiteral("O'Neil"), QStringLiteral("12")},
                                {QStringLiteral("not a number"), QStringLiteral("x"), QStringLiteral("1")},
                                {},
                                {QStringLiteral("13800000002"), QStringLiteral("李四")}});
    const TVarWorkbookLoad load = LoadVarWorkbook(*dm, path);
    ASSERT_EQ(load.Result, TVarWorkbookLoad::Status::Ok) << load.Message().toStdString();
    EXPECT_EQ(load.Variables, (QStringList{QStringLiteral("手机"), QStringLiteral("姓名"), QStringLiteral("金额")}));
    EXPECT_EQ(load.Rows, 2);
    EXPECT_EQ(Table(), (QList<QStringList>{{QStringLiteral("13800000001"), QStringLiteral("O'Neil"), QStringLiteral("12")},
                                           {QStringLiteral("13800000002"), QStringLiteral("李四"), QString()}}));
}

TEST_F(VarWorkbook, RefusalsCarryTheirMessages)
{
    struct Case
    {
        QString path;
        TVarWorkbookLoad::Status status;
        QString messageStart;
    };
    // A file with an .xlsx name whose content is plain text.
    QFile junk(m_dir.filePath(QStringLiteral("junk.xlsx")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a workbook");
    junk.close();
    // A damaged file and a missing file both give OpenFailed with the same message start, so the
    // status does not tell them apart.
    const Case cases[] = {
        {Write({{QStringLiteral("手机")}, {QStringLiteral("手机号码")}, {QStringLiteral("13800000001")}}),
         TVarWorkbookLoad::Status::NotMobileFirst, QStringLiteral("文件的第一列必须为手机号码！")},
        {junk.fileName(), TVarWorkbookLoad::Status::OpenFailed, QStringLiteral("无法打开文件>>")},
        {m_dir.filePath(QStringLiteral("missing.xlsx")), TVarWorkbookLoad::Status::OpenFailed,
         QStringLiteral("无法打开文件>>")},
    };
    for (const Case &c : cases) {
        const TVarWorkbookLoad load = LoadVarWorkbook(*dm, c.path);
        EXPECT_EQ(load.Result, c.status) << c.path.toStdString();
        // Only the start of the message is compared; whatever follows it is not checked.
        EXPECT_TRUE(load.Message().startsWith(c.messageStart)) << load.Message().toStdString();
    }
}

// A sheet of amounts, rates and dates under their number formats: every recipient reads them
// as the sheet shows them, while the number column stays the number however it is formatted.
TEST_F(VarWorkbook, ValuesAreTheTextsTheSheetShows)
{
    const TVarWorkbookLoad load = LoadVarWorkbook(*dm, QStringLiteral(TELVORO_FIXTURES_DIR "/office/number-formats.xlsx"));
    ASSERT_EQ(load.Result, TVarWorkbookLoad::Status::Ok) << load.Message().toStdString();
    // Each value is the sheet's displayed text: thousands separators, percent, currency signs and
    // the negative sign. Codes keep their leading zeros (000123), and dates become yyyy-MM-dd
    // text.
    EXPECT_EQ(Table(),
              (QList<QStringList>{{u"13800138000"_s, u"1,234.50"_s, u"35%"_s, u"88.00"_s, u"¥99.90"_s, u"-¥1,234.50"_s,
                                   u"12.00元"_s, u"2026-12-14"_s, u"000123"_s},
                                  {u"13900139000"_s, u"1,000,000.00"_s, u"13%"_s, u"0.50"_s, u"¥0.00"_s, u"¥0.01"_s,
                                   u"0.00元"_s, u"2027-01-02"_s, u"000045"_s}}));
    const QStringList first = Table().value(0);
    // MakeVarSmsNote fills each {name} from the value at that name's position in load.Variables;
    // the expected text implies that 金额, 折扣 and 日期 title the second, third and eighth columns.
    EXPECT_EQ(TSendRecordStore::MakeVarSmsNote(u"您的订单{金额}元，折扣{折扣}，{日期}到期"_s, load.Variables, first),
              u"您的订单1,234.50元，折扣35%，2026-12-14到期"_s);
}

} // namespace
