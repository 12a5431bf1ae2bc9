// Exporting a records list to a workbook and reading it back with the workbook reader.
#include "RecordsTestDb.h"

#include "core/office/WorkbookReader.h"
#include "core/records/RecordsExport.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

class RecordsExportTest : public RecordsDb
{
protected:
    // The file name is not ASCII, so every export and read-back in this fixture goes through such
    // a path.
    QString Target() const { return QDir(m_dir.path()).filePath(u"短信记录.xlsx"_s); }

    /// Every row of sheet 0 of `path`, each as its cells' texts.
    QList<QStringList> ReadBack(const QString &path)
    {
        // A workbook that cannot be opened fails the test here and returns no rows. The caller
        // then fails on a row count or a comparison instead of reading a null book.
        QString error;
        auto book = OpenWorkbook(path, error);
        EXPECT_TRUE(book) << error.toStdString();
        if (!book || !book->SelectSheet(0))
            return {};
        QList<QStringList> rows;
        // LastRow and LastCol are inclusive, so a sheet with a title row and one data row of six
        // cells gives two lists of six texts each.
        for (int r = 0; r <= book->LastRow(); ++r) {
            QStringList cells;
            for (int c = 0; c <= book->LastCol(); ++c)
                cells << book->CellText(r, c);
            rows << cells;
        }
        return rows;
    }
};

TEST_F(RecordsExportTest, WritesTheShownColumnsOfEveryRowInListOrder)
{
    // The note holds an apostrophe, double quotes and a percent sign, so the written cell must
    // keep characters that quoting or formatting could alter. An empty timer keeps the send
    // untimed.
    const qint64 id = AddRecord(1, u"1"_s, u"2024-03-01 08:00:00"_s, u""_s, 3, 2, u"它's \"新品\" 100%"_s);
    {
        Transaction tx(dm->Db());
        // Success alternates with i % 2. Row 1 (i = 0) is a failure, and the last row (i = 4999,
        // odd) is a success. Each number is 138 followed by i padded to eight digits, so i = 4999
        // gives 13800004999.
        for (int i = 0; i < 5000; ++i)
            AddDetail(id, QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')), i % 2);
        ASSERT_TRUE(tx.commit());
    }
    // The customer's number is the one given to i = 0, so only the first data row gets a name.
    AddCustomer(1, u"13800000000"_s, u"张三"_s);

    TSmsRecordsStore store(dm->Db(), 1);
    TRecordsExport exporter(dm->Db(), store.DetailsQuery(id, QString(), false, QDateTime::currentDateTime()),
                            TSmsRecordsStore::DetailColumns(false));
    // Open counts all 5000 rows. The first Step(4000) writes 4000 of them and reports More. The
    // second writes the remaining 1000 and reports Done, after which Done() is 5000.
    ASSERT_TRUE(exporter.Open(Target())) << exporter.LastError().toStdString();
    EXPECT_EQ(exporter.Total(), 5000);
    EXPECT_EQ(exporter.Step(4000), TRecordsExport::TStep::More);
    EXPECT_EQ(exporter.Step(4000), TRecordsExport::TStep::Done);
    ASSERT_TRUE(exporter.Finish()) << exporter.LastError().toStdString();
    EXPECT_EQ(exporter.Done(), 5000);

    const QList<QStringList> rows = ReadBack(Target());
    // 5001 is the title row plus the 5000 details.
    ASSERT_EQ(rows.size(), 5001);
    // The hidden timed-moment column is not written.
    EXPECT_EQ(rows.at(0), (QStringList{u"发送状态"_s, u"发送时间"_s, u"拆分条数"_s, u"姓名"_s, u"手机号码"_s,
                                       u"短信内容"_s}));
    // The time is the detail's own send time (AddDetail's default 10:00:00), not the send's
    // 08:00:00. The split count 1 comes from the detail's SmsCount.
    EXPECT_EQ(rows.at(1), (QStringList{u"发送失败"_s, u"2024-03-01 10:00:00"_s, u"1"_s, u"张三"_s,
                                       u"13800000000"_s, u"它's \"新品\" 100%"_s}));
    EXPECT_EQ(rows.at(5000).at(4), u"13800004999"_s);
    EXPECT_EQ(rows.at(5000).at(0), u"发送成功"_s);
}

TEST_F(RecordsExportTest, ReplacesAnOldFileOnlyWhenFinished)
{
    // AddReply sends the reply to the access number 106900001001, which the expected row shows as
    // 接入号.
    AddReply(u"13800000003"_s, u"2024-03-01 09:30:00"_s, u"好的"_s);
    {
        QFile old(Target());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    const TBoundQuery replies = TSmsRecordsStore(dm->Db(), 1).RecordsQuery(TRecordsTab::Reply, {});
    const auto columns = TSmsRecordsStore::Columns(TRecordsTab::Reply);

    // Cancelled half-way: the old file stays as it was.
    {
        // Open followed by Abort, with no step taken, must not touch the existing target.
        TRecordsExport exporter(dm->Db(), replies, columns);
        ASSERT_TRUE(exporter.Open(Target()));
        exporter.Abort();
    }
    {
        QFile old(Target());
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old contents"));
    }

    TRecordsExport exporter(dm->Db(), replies, columns);
    // Run opens, steps and finishes in a single call.
    ASSERT_TRUE(exporter.Run(Target())) << exporter.LastError().toStdString();
    // The tick column has no title and is left out.
    EXPECT_EQ(ReadBack(Target()),
              (QList<QStringList>{{u"手机号码"_s, u"接入号"_s, u"接收时间"_s, u"接收内容"_s},
                                  {u"13800000003"_s, u"106900001001"_s, u"2024-03-01 09:30:00"_s, u"好的"_s}}));
    // No temporary file is left beside the target.
    EXPECT_EQ(QDir(m_dir.path()).entryList({u"*.xlsx*"_s}, QDir::Files), QStringList{u"短信记录.xlsx"_s});

    // A folder that does not exist fails without a file.
    TRecordsExport bad(dm->Db(), replies, columns);
    EXPECT_FALSE(bad.Run(QDir(m_dir.path()).filePath(u"missing/x.xlsx"_s)));
}

} // namespace
