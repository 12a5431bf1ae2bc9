// Loading a variable send's recipients from a workbook.
#include "core/db/DataModule.h"
#include "OpenDatabaseTest.h"
#include "core/sending/VarWorkbook.h"
#include "TextWorkbook.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

class VarWorkbook : public TOpenDatabaseTest
{
protected:
    QString Write(const QList<QStringList> &rows)
    {
        const QString path = m_dir.filePath(QStringLiteral("book%1.xlsx").arg(++m_count));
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
    QFile junk(m_dir.filePath(QStringLiteral("junk.xlsx")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a workbook");
    junk.close();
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
        EXPECT_TRUE(load.Message().startsWith(c.messageStart)) << load.Message().toStdString();
    }
}

} // namespace
