// Finding mobile numbers in import files, for the number import dialog.

#include "ImportTestFiles.h"

#include "core/tools/NumberImport.h"
#include "core/util/GbkCodec.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Converts a UTF-8 literal to QString; the literals in these tests hold Chinese text, so a Latin-1
// conversion would garble them.
QString S(const char *s)
{
    return QString::fromUtf8(s);
}

// Builds a QStringList from UTF-8 literals so that expected lists can be written inline; an empty
// brace list gives an empty list.
QStringList L(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *s : items)
        list << S(s);
    return list;
}

// One AddLine case; name becomes the gtest parameter name through the lambda at the end of the
// instantiation, so it must consist of letters, digits or underscores only.
struct TLineCase
{
    const char *name;
    const char *line;
    QStringList expected;
};

class NumberImportLine : public ::testing::TestWithParam<TLineCase>
{
};

// Every case starts from an empty list and an empty taken set, so the expected list is exactly
// what one line yields.
TEST_P(NumberImportLine, TakesWhatTheLineRuleFinds)
{
    QStringList list;
    TMobileNoSet taken;
    TNumberImport::AddLine(S(GetParam().line), list, taken);
    EXPECT_EQ(list, GetParam().expected);
    // Equal sizes show that taken records each added number once and nothing more. In
    // SameTwiceOnce the second copy adds to neither.
    EXPECT_EQ(taken.size(), list.size());
}

// Worked cases: "+8613800138000" gives 13800138000 with the +86 dropped; ten digits, a leading 2
// or full-width digits give nothing.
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

// The temporary directory lives as long as the fixture, and Path joins a file name onto it.
class NumberImportFileTest : public ::testing::Test
{
protected:
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
};

// The file mixes CRLF endings, padding spaces, a repeated number, a number inside text, a short
// digit run and a blank line. Only new numbers are appended, in file order, after what the list
// already held.
TEST_F(NumberImportFileTest, TextAddsEachNewNumberOnceAfterTheCallersNumbers)
{
    ASSERT_TRUE(WriteBytes(Path("numbers.txt"), "13800138000\r\n  13900139000  \r\n13800138000\r\n"
                                                "客户: 15000150000, 13700137000\r\n123\r\n\r\n"));
    QStringList list = L({"13700137000"});
    // taken must be built from the list before reading. Because of that, the file's 13700137000 is
    // recognised as already present and is not appended a second time.
    TMobileNoSet taken = TNumberImport::TakenSet(list);
    EXPECT_EQ(TNumberImport::ReadText(Path("numbers.txt"), list, taken), TImportStatus::Ok);
    EXPECT_EQ(list, L({"13700137000", "13800138000", "13900139000", "15000150000"}));
}

TEST_F(NumberImportFileTest, BinaryFileGivesNoNumbersAndMissingFileCannotOpen)
{
    // 1 << 20 is 1,048,576 bytes of binary data. Reading it still reports Ok and simply finds no
    // numbers.
    ASSERT_TRUE(WriteBytes(Path("binary.txt"), BinaryBytes(1 << 20)));
    QStringList list;
    TMobileNoSet taken;
    EXPECT_EQ(TNumberImport::ReadText(Path("binary.txt"), list, taken), TImportStatus::Ok);
    EXPECT_TRUE(list.isEmpty());
    // A missing file is reported as CannotOpen, not as Ok with an empty result; list and taken are
    // reused here.
    EXPECT_EQ(TNumberImport::ReadText(Path("missing.txt"), list, taken), TImportStatus::CannotOpen);
}

// Open writes the rows to book.xlsx with the first used column at firstCol, then opens it. Its
// checks are non-fatal EXPECTs, so each test still asserts book.reader before using it.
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

    // Collects the label of each column that TNumberImport::Columns reports, in the order
    // reported.
    static QStringList Labels(const TWorkbookReader &reader)
    {
        QStringList labels;
        for (const TSheetColumn &c : TNumberImport::Columns(reader))
            labels << c.label;
        return labels;
    }
};

// An empty title gives a bare letter, and a title is added in brackets. Both B and C hold a number
// in row 1; the leftmost one, index 1 (B), is returned.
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
    // With firstCol 2 the data sits in C and D. Labels and the returned index follow the sheet's
    // own columns, so the result is 2, not 0. "tel 13800138000" counts because a number inside
    // text is found.
    const TImportFiles::TBook book = Open({{S("号码"), S("备用")}, {S("tel 13800138000"), S("13900139000")}}, 2);
    ASSERT_TRUE(book.reader);
    EXPECT_EQ(Labels(*book.reader), L({"C(号码)", "D(备用)"}));
    EXPECT_EQ(TNumberImport::FirstNumberColumn(*book.reader), 2);

    // The only number here is in row 2. Row 1 holds no number in this column, so the result is -1.
    const TImportFiles::TBook none = Open({{S("姓名")}, {S("张三")}, {S("13800138000")}}, 2);
    ASSERT_TRUE(none.reader);
    // Only the second row decides.
    EXPECT_EQ(TNumberImport::FirstNumberColumn(*none.reader), -1);
}

// Row 0 is skipped as titles even though it holds numbers.
TEST_F(NumberImportSheetTest, SheetSkipsTheTitleRowAndGoesColumnByColumn)
{
    const TImportFiles::TBook book = Open({{S("13000130000"), S("13100131000")},
                                           {S("13800138000"), S("13900139000,13800138000")},
                                           {S(" 13700137000 "), S("")},
                                           {S("无"), S("13600136000")}});
    ASSERT_TRUE(book.reader);
    QStringList list = L({"13600136000"});
    TMobileNoSet taken = TNumberImport::TakenSet(list);
    // Columns go in list order, B then A. B gives 13900139000 and then 13800138000 from the comma
    // cell; 13600136000 is already taken. A gives 13800138000, which is taken, then the trimmed
    // 13700137000, and "无" gives nothing.
    ASSERT_TRUE(TNumberImport::ReadSheet(*book.reader, {1, 0}, list, taken));
    EXPECT_EQ(list, L({"13600136000", "13900139000", "13800138000", "13700137000"}));

    QStringList cancelled;
    TMobileNoSet none;
    // A progress callback that returns false cancels the read, and ReadSheet then returns false.
    EXPECT_FALSE(TNumberImport::ReadSheet(*book.reader, {0}, cancelled, none, [](qint64, qint64) { return false; }));
}

// The first fixture is a workbook of one format saved under the other format's extension, and it
// is still opened and read.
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
    // The wide fixture fills all 16384 columns; the last label joins the column name XFD with that
    // column's title.
    ASSERT_EQ(wideLabels.size(), 16384);
    EXPECT_EQ(wideLabels.last(), S("XFD(c16383)"));
}

// The bytes of a text file: GBK without a mark, or the text in a Unicode form with its mark.
QByteArray Gbk(const char *utf8)
{
    // Encodes through TGbkCodec and writes no byte order mark, which is how the GBK cases are
    // meant to look on disk.
    return TGbkCodec::Encode(S(utf8));
}

// Writes each 16-bit QChar unit as two bytes, low byte first when littleEndian is set. For
// example, '1' (U+0031) becomes 31 00 in little-endian and 00 31 in big-endian. With mark false no
// byte order mark is written.
QByteArray Utf16(const QString &text, bool littleEndian, bool mark = true)
{
    // FF FE is the little-endian byte order mark and FE FF the big-endian one.
    QByteArray bytes = mark ? (littleEndian ? QByteArrayLiteral("\xFF\xFE") : QByteArrayLiteral("\xFE\xFF"))
                            : QByteArray();
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xFF);
        bytes.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return bytes;
}

// bytes are the raw file contents, and expected is the list that reading them must produce.
struct TTextFileCase
{
    const char *name;
    QByteArray bytes;
    QStringList expected;
};

class NumberImportTextFile : public ::testing::TestWithParam<TTextFileCase>
{
protected:
    QTemporaryDir dir;
};

// The file is read in blocks and its digits found without decoding; every block size, down to
// one byte, must find what reading whole lines finds, so numbers cut by a block's end and
// UTF-16 units cut in half are tested at every place.
TEST_P(NumberImportTextFile, FindsTheSameNumbersWhateverTheBlockSize)
{
    const QString path = dir.filePath(QStringLiteral("numbers.txt"));
    ASSERT_TRUE(WriteBytes(path, GetParam().bytes));
    // Sizes 1 and 2 split every number and every UTF-16 unit. Size 11 equals a number's length and
    // 12 and 13 sit just past it. 1 << 20 exceeds every case, so each file is read in one block.
    for (const qsizetype blockSize : {1, 2, 3, 5, 11, 12, 13, 64, 1 << 20}) {
        QStringList list;
        TMobileNoSet taken;
        // {} passes no progress callback; the fifth argument is the block size.
        EXPECT_EQ(TNumberImport::ReadText(path, list, taken, {}, blockSize), TImportStatus::Ok);
        EXPECT_EQ(list, GetParam().expected) << "block size " << blockSize;
        EXPECT_EQ(taken.size(), list.size());
    }
}

// In the Prefixes case, +86, 86, 0086 and "+86 " followed by a space all yield the bare
// eleven-digit number.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberImportTextFile,
    ::testing::Values(
        TTextFileCase{"GbkTextAround", Gbk("电话：13800138000；备注：老客户，欢迎光临\r\n王五13900139000号"),
                      L({"13800138000", "13900139000"})},
        // A lead byte before a digit is no character: the decoder gives U+FFFD and the digit.
        TTextFileCase{"BrokenGbkPairBeforeDigits", QByteArray("\x81" "13800138000\xFE" "13900139000", 24),
                      L({"13800138000", "13900139000"})},
        // Four-byte GB18030 forms hold digit bytes; the decoder gives them as digits too.
        TTextFileCase{"FourByteFormEndingInADigit", QByteArray("\x81\x30\x81\x31" "0000000000", 14),
                      L({"10000000000"})},
        TTextFileCase{"LongRuns", QByteArray("12345678901234567890 110000000001 2000000000013800138000\n"),
                      L({"12345678901", "11000000000", "13800138000"})},
        TTextFileCase{"Prefixes", QByteArray("+8613800138000\n8613900139000\n008615000150000\n+86 13700137000"),
                      L({"13800138000", "13900139000", "15000150000", "13700137000"})},
        // A line break ends a run of digits, whichever break it is.
        TTextFileCase{"LineBreaksSplitRuns", QByteArray("138001\r\n38000\n1390013\r9000\r\n13600136000\r\n"),
                      L({"13600136000"})},
        TTextFileCase{"TenDigitsAndDuplicates", QByteArray("1380013800\n13800138000\n13800138000,13800138000"),
                      L({"13800138000"})},
        TTextFileCase{"Utf8WithMark", Utf8Bom(S("张三 13800138000\r\n李四，13900139000")),
                      L({"13800138000", "13900139000"})},
        TTextFileCase{"Utf16LittleEndian", Utf16(S("张三 13800138000\r\n李四，13900139000"), true),
                      L({"13800138000", "13900139000"})},
        TTextFileCase{"Utf16BigEndian", Utf16(S("电话:+8613800138000\r\n13900139000"), false),
                      L({"13800138000", "13900139000"})},
        // U+3131 is the bytes 31 31: as UTF-16 it is no digit.
        TTextFileCase{"Utf16UnitsOfDigitBytes", Utf16(S("ㄱㄱㄱㄱㄱㄱ 13800138000"), true), L({"13800138000"})},
        // Without a mark a UTF-16 file is read as GBK, where its digits are cut apart by zero bytes.
        TTextFileCase{"Utf16WithoutMark", Utf16(S("13800138000"), true, false), {}},
        TTextFileCase{"TwoBytes", QByteArray("13"), {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A mixed GBK list as users have them: the block reader gives exactly what the line reader
// with the line rule gives, in the same order.
TEST_F(NumberImportFileTest, BlockReadingMatchesReadingLineByLine)
{
    // The line kinds include plain numbers, numbers inside text, tab-separated pairs, a +86
    // prefix, an order number and an amount, digits around a number, text with no digits at all,
    // and a ten-digit run.
    const char *const kinds[] = {"{1}", "张三,{1},北京市朝阳区", "{1}\t李四\t{2}", "+86{1} 新客户，周末联系",
                                 "备注：已付款 电话:{1}；{2}", "订单号：20240315，金额：88.00元", "123456{1}789",
                                 "客户王五（深圳市南山区）", "  {1}  ", "1380013800"};
    QByteArray bytes;
    // A fixed seed makes the generated file identical on every run, so any failure repeats.
    quint32 seed = 20261214;
    // quint32 arithmetic wraps modulo 2^32, which makes this a linear congruential sequence.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // Builds "1", then a digit from 3 to 9, then nine zero-padded digits. For example, a remainder
    // of 0 and then 123456 gives "13000123456". Each call consumes two values.
    auto number = [&next]() -> QString { return QStringLiteral("1%1").arg(3 + next() % 7) + QString::number(next() % 1000000000).rightJustified(9, u'0'); };
    for (int i = 0; i < 3000; ++i) {
        // Each placeholder gets a fresh number, so lines with both placeholders carry two
        // different values.
        const QString line = QString::fromUtf8(kinds[next() % std::size(kinds)])
                                 .replace(QStringLiteral("{1}"), number())
                                 .replace(QStringLiteral("{2}"), number());
        // Every third line ends in LF and the rest in CRLF, so both kinds of break occur.
        bytes += TGbkCodec::Encode(line) + (i % 3 == 0 ? "\n" : "\r\n");
    }
    ASSERT_TRUE(WriteBytes(Path("mixed.txt"), bytes));

    QStringList byLines;
    TMobileNoSet takenByLines;
    // ReadLines decodes the file and passes each line to AddLine; the result is the reference that
    // block reading must equal exactly.
    ASSERT_EQ(TImportFiles::ReadLines(Path("mixed.txt"),
                                      [&](const QString &line) { TNumberImport::AddLine(line, byLines, takenByLines); }),
              TImportStatus::Ok);
    // More than 2000 numbers ensures that the comparison cannot pass on two nearly empty lists.
    ASSERT_GT(byLines.size(), 2000);
    for (const qsizetype blockSize : {7, 4096, 1 << 20}) {
        QStringList byBlocks;
        TMobileNoSet taken;
        ASSERT_EQ(TNumberImport::ReadText(Path("mixed.txt"), byBlocks, taken, {}, blockSize), TImportStatus::Ok);
        EXPECT_EQ(byBlocks, byLines) << "block size " << blockSize;
    }
}

// Each line is 11 digits plus CRLF, so the file is 13000 bytes. With a block size of 4096 it is
// read in four blocks.
TEST_F(NumberImportFileTest, ProgressCountsBytesAndCancelStops)
{
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += QByteArray::number(13800000000LL + i) + "\r\n";
    ASSERT_TRUE(WriteBytes(Path("list.txt"), bytes));

    QList<qint64> reports;
    QStringList list;
    TMobileNoSet taken;
    ASSERT_EQ(TNumberImport::ReadText(
                  Path("list.txt"), list, taken,
                  [&](qint64 done, qint64 total) {
                      // total is the file size in bytes on every call.
                      EXPECT_EQ(total, bytes.size());
                      reports << done;
                      return true;
                  },
                  4096),
              TImportStatus::Ok);
    EXPECT_EQ(list.size(), 1000);
    ASSERT_GE(reports.size(), 3);
    // done never decreases, and the last report equals the size, so the final report comes once
    // the whole file has been read.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.last(), bytes.size());

    int calls = 0;
    QStringList cancelled;
    TMobileNoSet none;
    // ++calls reaches 3 on the third callback, which returns false and cancels the read. That
    // happens before all four blocks are read, so fewer than 1000 numbers are added.
    EXPECT_EQ(TNumberImport::ReadText(
                  Path("list.txt"), cancelled, none, [&](qint64, qint64) { return ++calls < 3; }, 4096),
              TImportStatus::Cancelled);
    EXPECT_LT(cancelled.size(), 1000);

    // A one-byte file gives CannotOpen even though list and taken are reused.
    ASSERT_TRUE(WriteBytes(Path("one-byte.txt"), "1"));
    EXPECT_EQ(TNumberImport::ReadText(Path("one-byte.txt"), list, taken), TImportStatus::CannotOpen);
}

} // namespace
