// Finding mobile numbers in import files, for the number import dialog.

#include "ImportTestFiles.h"

#include "tools/NumberImport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString S(const char *s)
{
    return QString::fromUtf8(s);
}

QStringList L(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *s : items)
        list << S(s);
    return list;
}

struct TLineCase
{
    const char *name;
    const char *line;
    QStringList expected;
};

class NumberImportLine : public ::testing::TestWithParam<TLineCase>
{
};

TEST_P(NumberImportLine, TakesWhatTheLineRuleFinds)
{
    QStringList list;
    TMobileNoSet taken;
    TNumberImport::AddLine(S(GetParam().line), list, taken);
    EXPECT_EQ(list, GetParam().expected);
    EXPECT_EQ(taken.size(), list.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberImportLine,
    ::testing::Values(TLineCase{"ElevenDigits", "13800138000", L({"13800138000"})},
                      TLineCase{"TwoSeparatedByComma", "13800138000,13900139000", L({"13800138000", "13900139000"})},
                      TLineCase{"InsideText", "电话:13800138000 张三", L({"13800138000"})},
                      TLineCase{"CountryPrefix", "+8613800138000", L({"13800138000"})},
                      TLineCase{"SameTwiceOnce", "13800138000;13800138000", L({"13800138000"})},
                      TLineCase{"TenDigits", "1380013800", {}}, TLineCase{"ElevenStartingWithTwo", "23800138000", {}},
                      // Exactly eleven characters are taken only as a whole number, not searched.
                      TLineCase{"ElevenWithLetter", "1380013800a", {}},
                      TLineCase{"FullWidthDigits", "１３８００１３８０００", {}}),
    [](const auto &info) { return std::string(info.param.name); });

class NumberImportFileTest : public ::testing::Test
{
protected:
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
};

TEST_F(NumberImportFileTest, TextAddsEachNewNumberOnceAfterTheCallersNumbers)
{
    ASSERT_TRUE(WriteBytes(Path("numbers.txt"), "13800138000\r\n  13900139000  \r\n13800138000\r\n"
                                                "客户: 15000150000, 13700137000\r\n123\r\n\r\n"));
    QStringList list = L({"13700137000"});
    TMobileNoSet taken = TNumberImport::TakenSet(list);
    EXPECT_EQ(TNumberImport::ReadText(Path("numbers.txt"), list, taken), TImportStatus::Ok);
    EXPECT_EQ(list, L({"13700137000", "13800138000", "13900139000", "15000150000"}));
}

TEST_F(NumberImportFileTest, BinaryFileGivesNoNumbersAndMissingFileCannotOpen)
{
    ASSERT_TRUE(WriteBytes(Path("binary.txt"), BinaryBytes(1 << 20)));
    QStringList list;
    TMobileNoSet taken;
    EXPECT_EQ(TNumberImport::ReadText(Path("binary.txt"), list, taken), TImportStatus::Ok);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(TNumberImport::ReadText(Path("missing.txt"), list, taken), TImportStatus::CannotOpen);
}

class NumberImportSheetTest : public NumberImportFileTest
{
protected:
    TImportFiles::TBook Open(const QList<QStringList> &rows, int firstCol = 0)
    {
        EXPECT_TRUE(WriteBook(Path("book.xlsx"), rows, firstCol));
        TImportFiles::TBook book = TImportFiles::OpenBook(Path("book.xlsx"));
        EXPECT_TRUE(book.reader) << book.error.toStdString();
        return book;
    }

    static QStringList Labels(const TWorkbookReader &reader)
    {
        QStringList labels;
        for (const TSheetColumn &c : TNumberImport::Columns(reader))
            labels << c.label;
        return labels;
    }
};

TEST_F(NumberImportSheetTest, ColumnsShowTheirTitleAndTheFirstColumnWithANumberIsFound)
{
    const TImportFiles::TBook book = Open({{S(""), S("手机号码"), S("")},
                                           {S("张三"), S("13800138000"), S("13900139000")},
                                           {S("李四"), S("13700137000"), S("")}});
    ASSERT_TRUE(book.reader);
    EXPECT_EQ(Labels(*book.reader), L({"A", "B(手机号码)", "C"}));
    EXPECT_EQ(TNumberImport::FirstNumberColumn(*book.reader), 1);
}

TEST_F(NumberImportSheetTest, ASheetStartingAtColumnCListsAndTestsCFirst)
{
    const TImportFiles::TBook book = Open({{S("号码"), S("备用")}, {S("tel 13800138000"), S("13900139000")}}, 2);
    ASSERT_TRUE(book.reader);
    EXPECT_EQ(Labels(*book.reader), L({"C(号码)", "D(备用)"}));
    EXPECT_EQ(TNumberImport::FirstNumberColumn(*book.reader), 2);

    const TImportFiles::TBook none = Open({{S("姓名")}, {S("张三")}, {S("13800138000")}}, 2);
    ASSERT_TRUE(none.reader);
    // Only the second row decides.
    EXPECT_EQ(TNumberImport::FirstNumberColumn(*none.reader), -1);
}

TEST_F(NumberImportSheetTest, SheetSkipsTheTitleRowAndGoesColumnByColumn)
{
    const TImportFiles::TBook book = Open({{S("13000130000"), S("13100131000")},
                                           {S("13800138000"), S("13900139000,13800138000")},
                                           {S(" 13700137000 "), S("")},
                                           {S("无"), S("13600136000")}});
    ASSERT_TRUE(book.reader);
    QStringList list = L({"13600136000"});
    TMobileNoSet taken = TNumberImport::TakenSet(list);
    ASSERT_TRUE(TNumberImport::ReadSheet(*book.reader, {1, 0}, list, taken));
    EXPECT_EQ(list, L({"13600136000", "13900139000", "13800138000", "13700137000"}));

    QStringList cancelled;
    TMobileNoSet none;
    EXPECT_FALSE(TNumberImport::ReadSheet(*book.reader, {0}, cancelled, none, [](qint64, qint64) { return false; }));
}

TEST_F(NumberImportSheetTest, RenamedAndWideWorkbooksGiveTheCorrectColumns)
{
    const TImportFiles::TBook renamed = TImportFiles::OpenBook(OfficeFixture("xls-renamed.xlsx"));
    ASSERT_TRUE(renamed.reader) << renamed.error.toStdString();
    const QStringList labels = Labels(*renamed.reader);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first(), S("A(手机号码)"));
    EXPECT_EQ(TNumberImport::FirstNumberColumn(*renamed.reader), 0);
    QStringList list;
    TMobileNoSet taken;
    ASSERT_TRUE(TNumberImport::ReadSheet(*renamed.reader, {0}, list, taken));
    EXPECT_FALSE(list.isEmpty());

    const TImportFiles::TBook wide = TImportFiles::OpenBook(OfficeFixture("wide.xlsx"));
    ASSERT_TRUE(wide.reader) << wide.error.toStdString();
    const QStringList wideLabels = Labels(*wide.reader);
    ASSERT_EQ(wideLabels.size(), 16384);
    EXPECT_EQ(wideLabels.last(), S("XFD(c16383)"));
}

} // namespace
