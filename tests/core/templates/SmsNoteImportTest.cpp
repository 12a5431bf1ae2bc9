// Reading template texts from text files and sheets, and what both import dialogs share.

#include "ImportTestFiles.h"

#include "core/templates/ImportFiles.h"
#include "core/templates/SmsNoteImport.h"

#include "core/office/WorkbookReader.h"
#include "core/util/GbkCodec.h"

#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Holds a temporary directory that is removed with the fixture; Path joins a file name onto it.
class SmsNoteImportTest : public ::testing::Test
{
protected:
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
};

// Names follow letters without a zero digit. Z is 25, so 26 is AA, 701 is ZZ (26 + 26*26 - 1), 702
// is AAA, and 16383 is XFD. A negative column gives an empty string.
TEST(ImportFilesTest, ColumnNamesFollowTheSpreadsheetSequence)
{
    const struct
    {
        int col;
        const char *name;
    } cases[] = {{0, "A"},   {1, "B"},    {25, "Z"},    {26, "AA"},     {27, "AB"}, {51, "AZ"},
                 {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}, {-1, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(TImportFiles::ColumnName(c.col), QString::fromLatin1(c.name)) << c.col;
}

// A column of templates saved by a spreadsheet as text: a template holding line breaks or
// quotes is written in quotes with its quotes doubled, and comes back whole. A file whose quote
// is never closed adds nothing and names the line.
TEST_F(SmsNoteImportTest, QuotedTemplatesKeepTheirLinesAndABrokenFileAddsNothing)
{
    // Written as UTF-16LE with a byte order mark.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
    // The first template spans a line break and has doubled quotes. A quote that does not open the
    // field, as in 5"屏幕特价, is kept as a plain character, and the tab stays inside the text.
    const QString text = QStringLiteral("\"尊敬的客户：\n双十一\"\"满减\"\"开始了\"\r\n普通一行\t带TAB\r\n5\"屏幕特价\r\n");
    ASSERT_TRUE(WriteBytes(Path("column.txt"), QByteArray(utf16(text))));
    QStringList notes{QStringLiteral("已有")};
    // The imported templates are appended after the existing entry, never replacing it.
    EXPECT_EQ(TSmsNoteImport::ReadText(Path("column.txt"), notes), TImportStatus::Ok);
    EXPECT_EQ(notes, (QStringList{QStringLiteral("已有"), QStringLiteral("尊敬的客户：\n双十一\"满减\"开始了"),
                                  QStringLiteral("普通一行\t带TAB"), QStringLiteral("5\"屏幕特价")}));

    ASSERT_TRUE(WriteBytes(Path("broken.txt"), Utf8Bom(QStringLiteral("第一条\n第二条\n\"第三条\n第四条\n"))));
    QStringList kept{QStringLiteral("已有")};
    QString error;
    EXPECT_EQ(TSmsNoteImport::ReadText(Path("broken.txt"), kept, {}, &error), TImportStatus::Malformed);
    EXPECT_EQ(error, QStringLiteral("第3行：双引号没有闭合"));
    EXPECT_EQ(kept, QStringList{QStringLiteral("已有")});
}

TEST_F(SmsNoteImportTest, TextGivesEveryNonBlankLineTrimmedInEveryEncoding)
{
    // Leading and trailing spaces are trimmed and blank or whitespace-only lines are dropped.
    // Inner spaces stay, and a last line without a break is still taken.
    const QString text = QStringLiteral("  您好，欢迎光临！ \r\n\r\n\t\r\n'特价' 今天\n最后一行");
    const QStringList expected = {QStringLiteral("您好，欢迎光临！"), QStringLiteral("'特价' 今天"),
                                  QStringLiteral("最后一行")};
    // The UTF-8 and UTF-16 cases carry a mark; the GBK case has none.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"utf8-bom.txt", Utf8Bom(text)},
        {"utf16le.txt", QByteArray(utf16(text))},
        // Without a mark the file is taken for GBK, as the text editors of the users write it.
        {"gbk.txt", TGbkCodec::Encode(text)},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteBytes(Path(c.name), c.bytes));
        QStringList notes;
        EXPECT_EQ(TSmsNoteImport::ReadText(Path(c.name), notes), TImportStatus::Ok) << c.name;
        EXPECT_EQ(notes, expected) << c.name;
    }
}

// A file of blank lines reads as Ok with nothing added.
TEST_F(SmsNoteImportTest, TextOfBlankLinesGivesNothingAndAMissingFileCannotOpen)
{
    ASSERT_TRUE(WriteBytes(Path("blank.txt"), "\r\n   \r\n\t\t\r\n\r\n"));
    QStringList notes;
    EXPECT_EQ(TSmsNoteImport::ReadText(Path("blank.txt"), notes), TImportStatus::Ok);
    EXPECT_TRUE(notes.isEmpty());

    // A missing file and a one-byte file both give CannotOpen.
    EXPECT_EQ(TSmsNoteImport::ReadText(Path("missing.txt"), notes), TImportStatus::CannotOpen);
    ASSERT_TRUE(WriteBytes(Path("one-byte.txt"), "x"));
    EXPECT_EQ(TSmsNoteImport::ReadText(Path("one-byte.txt"), notes), TImportStatus::CannotOpen);
}

// Writes 20000 lines with a UTF-8 mark, enough for at least two progress reports.
TEST_F(SmsNoteImportTest, TextReadingReportsProgressAndStopsWhenAsked)
{
    QByteArray bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += "模板 " + QByteArray::number(i) + "\n";
    ASSERT_TRUE(WriteBytes(Path("many.txt"), Utf8Bom(QString::fromUtf8(bytes))));

    QList<qint64> seen;
    QStringList notes;
    EXPECT_EQ(TSmsNoteImport::ReadText(Path("many.txt"), notes,
                                       [&](qint64 done, qint64 total) {
                                           EXPECT_LE(done, total);
                                           seen << done;
                                           return true;
                                       }),
              TImportStatus::Ok);
    EXPECT_EQ(notes.size(), 20000);
    ASSERT_GE(seen.size(), 2);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    notes.clear();
    // Returning false on the first report gives Cancelled, and fewer than all templates are added.
    EXPECT_EQ(TSmsNoteImport::ReadText(Path("many.txt"), notes, [](qint64, qint64) { return false; }),
              TImportStatus::Cancelled);
    EXPECT_LT(notes.size(), 20000);
}

class SmsNoteSheetTest : public SmsNoteImportTest
{
protected:
    // The used range spans C to E. Row 2 leaves D empty, and the cells hold padding and quotes so
    // that trimming and literal quotes are covered.
    void SetUp() override
    {
        // Titles in row 0, three data rows; the used range starts at column C.
        ASSERT_TRUE(WriteBook(Path("notes.xlsx"),
                              {{QStringLiteral("问候"), QStringLiteral("备注"), QStringLiteral("促销")},
                               {QStringLiteral(" 早上好 "), QStringLiteral("x"), QStringLiteral("满100减20")},
                               {QStringLiteral("晚上好"), QString(), QStringLiteral("买一送一")},
                               {QStringLiteral("周末愉快"), QStringLiteral("y"), QStringLiteral("'清仓'")}},
                              2));
        book = TImportFiles::OpenBook(Path("notes.xlsx"));
        ASSERT_TRUE(book.reader) << book.error.toStdString();
    }

    TImportFiles::TBook book;
};

// Here the labels are bare letters, while the number import's labels add the title in brackets.
// col carries the sheet's own index, 2 to 4.
TEST_F(SmsNoteSheetTest, ColumnsRunFromTheFirstUsedOneAndCarryTheirIndex)
{
    EXPECT_EQ(book.sheetNames, QStringList{QStringLiteral("Sheet1")});
    const QList<TSheetColumn> cols = TSmsNoteImport::Columns(*book.reader);
    ASSERT_EQ(cols.size(), 3);
    EXPECT_EQ(cols[0].col, 2);
    EXPECT_EQ(cols[0].label, QStringLiteral("C"));
    EXPECT_EQ(cols[2].col, 4);
    EXPECT_EQ(cols[2].label, QStringLiteral("E"));
}

// The padded cell comes back trimmed and the empty D cell is skipped, so column D yields three
// texts when row 0 is included. The order of cols decides the output order, not the sheet's order.
TEST_F(SmsNoteSheetTest, TickedColumnsGiveTheirCellsColumnByColumn)
{
    const struct
    {
        const char *name;
        QList<int> cols;
        int firstRow;
        QStringList expected;
    } cases[] = {
        {"TwoColumnsThreeRows",
         {2, 4},
         1,
         {QStringLiteral("早上好"), QStringLiteral("晚上好"), QStringLiteral("周末愉快"), QStringLiteral("满100减20"),
          QStringLiteral("买一送一"), QStringLiteral("'清仓'")}},
        {"ListOrderNotSheetOrder",
         {4, 2},
         1,
         {QStringLiteral("满100减20"), QStringLiteral("买一送一"), QStringLiteral("'清仓'"), QStringLiteral("早上好"),
          QStringLiteral("晚上好"), QStringLiteral("周末愉快")}},
        {"FirstRowIncludedWhenNotTitles", {3}, 0, {QStringLiteral("备注"), QStringLiteral("x"), QStringLiteral("y")}},
        {"NoColumnsNothing", {}, 1, {}},
    };
    for (const auto &c : cases) {
        QStringList notes;
        EXPECT_TRUE(TSmsNoteImport::ReadSheet(*book.reader, c.cols, c.firstRow, notes)) << c.name;
        EXPECT_EQ(notes, c.expected) << c.name;
    }
}

// A callback that returns false makes ReadSheet return false.
TEST_F(SmsNoteSheetTest, SheetReadingStopsWhenAsked)
{
    QStringList notes;
    EXPECT_FALSE(TSmsNoteImport::ReadSheet(*book.reader, {2, 4}, 1, notes, [](qint64, qint64) { return false; }));
}

// Each fixture either opens with a non-empty list of sheet names and the stated column count for
// its first sheet, or fails with a non-empty reason.
TEST(ImportFilesBookTest, WorkbooksAreKnownByContentAndBadFilesGiveAReason)
{
    const struct
    {
        const char *fixture;
        bool opens;
        int cols; // columns of the first sheet when it opens
    } cases[] = {
        {"xls-renamed.xlsx", true, 7}, // an .xls under an .xlsx name reads as what it is
        {"xlsx-renamed.xls", true, 7}, {"wide.xlsx", true, 16384}, {"binary.xls", false, 0},
        {"text.xlsx", false, 0},       {"empty.xlsx", false, 0},   {"encrypted.xls", false, 0},
        {"truncated.xlsx", false, 0},
    };
    for (const auto &c : cases) {
        const TImportFiles::TBook book = TImportFiles::OpenBook(OfficeFixture(c.fixture));
        EXPECT_EQ(book.reader != nullptr, c.opens) << c.fixture;
        if (book.reader) {
            EXPECT_FALSE(book.sheetNames.isEmpty()) << c.fixture;
            const QList<TSheetColumn> cols = TSmsNoteImport::Columns(*book.reader);
            EXPECT_EQ(cols.size(), c.cols) << c.fixture;
            if (c.cols == 16384) {
                EXPECT_EQ(cols.last().label, QStringLiteral("XFD"));
            }
        } else {
            EXPECT_FALSE(book.error.isEmpty()) << c.fixture;
        }
    }
}

} // namespace
