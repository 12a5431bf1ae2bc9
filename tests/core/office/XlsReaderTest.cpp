// The .xls reader on files LibreOffice Calc wrote, and on files built record by record for
// the layouts and damage that the suites never write.

#include "BiffFileBuilder.h"

#include "core/office/OfficeTexts.h"
#include "core/office/WorkbookReader.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Qt::StringLiterals;

// Type numbers of the BIFF records these tests write by hand; each is passed to
// TBiffStreamBuilder::Record as the record type.
constexpr unsigned kSst = 0x00FC, kLabel = 0x0204, kFilePass = 0x002F, kCodePage = 0x0042, kDateMode = 0x0022,
                   kFormat = 0x041E, kRk = 0x027E, kMulRk = 0x00BD, kBoolErr = 0x0205, kFormula = 0x0006,
                   kString = 0x0207, kShrFmla = 0x04BC;

QString Fixture(const char *name)
{
    // Fixtures resolve under the office folder of the fixtures directory given at build time.
    return QStringLiteral(TELVORO_FIXTURES_DIR "/office/") + QString::fromUtf8(name);
}

// Holds what OpenWorkbook returned: the reader, or null together with the message it put in error.
struct TOpened
{
    std::unique_ptr<TWorkbookReader> reader;
    QString error;
};

// Opens the bytes through the path of a TTempWorkbook made from them, keeping both the reader and
// the error text so a test can check either outcome.
TOpened OpenBytes(const QByteArray &file)
{
    TTempWorkbook temp(file);
    TOpened o;
    o.reader = OpenWorkbook(temp.Path(), o.error);
    return o;
}

// Wraps one BIFF stream in a compound file; "Workbook" is the stream name of BIFF8 files, and the
// BIFF5 case passes "Book" instead.
QByteArray Pack(const QByteArray &stream, const QString &name = u"Workbook"_s)
{
    TCompoundFile cf;
    cf.streams = {{name, stream}};
    return cf.Build();
}

/// A workbook with one sheet "S": `globals` adds records before the sheet list, `cells` the
/// records of the sheet.
QByteArray Book(const std::function<void(TBiffStreamBuilder &)> &globals,
                const std::function<void(TBiffStreamBuilder &)> &cells)
{
    // Globals open with Bof(0x0005) and code page 1200 (UTF-16); the caller's globals records come
    // next, then the single sheet "S" and the end of the globals. The sheet substream opens with
    // Bof(0x0010), and the caller's cell records go inside it.
    TBiffStreamBuilder b;
    b.Bof(0x0005).Record(kCodePage, TBiffBytes().U16(1200));
    globals(b);
    b.BoundSheet(u"S"_s).Eof();
    b.Bof(0x0010);
    cells(b);
    b.Eof();
    return b.Finish();
}

std::string Text(const TWorkbookReader &r, int row, int col)
{
    return r.CellText(row, col).toStdString();
}

// --- what LibreOffice writes --------------------------------------------------------------

TEST(XlsReader, LibreOfficeRecordsSheet)
{
    QString error;
    auto r = OpenWorkbook(Fixture("records.xls"), error);
    ASSERT_TRUE(r) << error.toStdString();
    ASSERT_EQ(r->SheetCount(), 3);
    EXPECT_EQ(r->SheetName(1), u"隐藏"_s); // hidden sheets are listed, as in the suites' own lists
    ASSERT_TRUE(r->SelectSheet(0)) << r->LastError().toStdString();

    QString chinese, ascii;
    // A string of 5000 characters cycling through the 8 of the phrase, and one of 9000 cycling
    // through a–z. At 2 bytes a character the first needs 10000 bytes, and the second needs 9000
    // bytes at one byte a character. Both exceed the 8224 bytes a BIFF8 record body holds, so the
    // reader must join the CONTINUE records.
    for (int i = 0; i < 5000; ++i)
        chinese += u"客户资料导入测试"_s[i % 8];
    for (int i = 0; i < 9000; ++i)
        ascii += QChar(u'a' + i % 26);
    // Both run past one record into CONTINUE records.
    EXPECT_EQ(r->CellText(0, 0), chinese);
    EXPECT_EQ(r->CellText(0, 1), ascii);

    // Row 399 lies late in the shared string table. Column 7 holds formula results of each kind,
    // and columns 9 and 10 hold formulas filled down from one another.
    const struct {
        int row, col;
        const char *text;
    } cells[] = {
        {399, 0, "客户0399号"},   // late in the shared string table
        {399, 1, "customer 0399"},
        {0, 2, "粗体 and plain"}, // rich text: runs dropped
        {0, 3, "13800138000"},    // integers side by side
        {0, 4, "1"},
        {0, 5, "-2"},
        {0, 6, "3"},
        {1, 3, "12.34"},
        {2, 3, "0.3"},
        {3, 3, "-1234567.891"},
        {0, 7, "合计"},           // formula results: text, boolean, error, empty text
        {1, 7, "TRUE"},
        {2, 7, "#DIV/0!"},
        {3, 7, ""},
        {5, 9, "12"},             // filled-down formulas
        {5, 10, "文文文文文文"},
        {0, 11, "2024-03-15"},    // custom Chinese date format
        {1, 11, "18:00:00"},
    };
    for (const auto &c : cells)
        EXPECT_EQ(Text(*r, c.row, c.col), c.text) << c.row << "," << c.col;
    // Row 399 and the date column 11 set the used range.
    EXPECT_EQ(r->LastRow(), 399);
    EXPECT_EQ(r->LastCol(), 11);

    // The hidden sheet at index 1 selects and reads like any visible one.
    ASSERT_TRUE(r->SelectSheet(1));
    EXPECT_EQ(Text(*r, 0, 0), "看不见");
    ASSERT_TRUE(r->SelectSheet(2));
    EXPECT_EQ(Text(*r, 1, 1), "7");
}

// --- shared strings cut into CONTINUE records ---------------------------------------------

struct TSstCase
{
    const char *name;
    // The first piece is the SST body starting with its counts, and each further piece becomes the
    // body of one CONTINUE record.
    std::vector<QByteArray> pieces; // SST body, then CONTINUE bodies
    std::vector<QString> texts;
};

QByteArray SstHead(unsigned count)
{
    // The SST body opens with the total and the unique string counts; here both are count.
    return TBiffBytes().U32(count).U32(count).Data();
}

class SharedStrings : public testing::TestWithParam<TSstCase>
{
};

TEST_P(SharedStrings, ReadAcrossContinueRecords)
{
    const TSstCase &c = GetParam();
    auto o = OpenBytes(Pack(Book([&](TBiffStreamBuilder &b) { b.Xfs().Continued(kSst, c.pieces); },
                                 [&](TBiffStreamBuilder &b) {
                                     // Writes one LABELSST per expected text, so row i column 0
                                     // shows string i of the table.
                                     for (unsigned i = 0; i < c.texts.size(); ++i)
                                         b.LabelSst(i, 0, i);
                                 })));
    ASSERT_TRUE(o.reader) << o.error.toStdString();
    ASSERT_TRUE(o.reader->SelectSheet(0)) << o.reader->LastError().toStdString();
    for (int i = 0; i < static_cast<int>(c.texts.size()); ++i)
        EXPECT_EQ(o.reader->CellText(i, 0), c.texts[static_cast<std::size_t>(i)]) << i;
}

// In EightBitGoesOnAsSixteen the string declares 4 characters, and the SST holds "ab" as 8-bit
// text. The CONTINUE starts with flags byte 1, so the other two characters are read as UTF-16. In
// RichTextAndPhoneticSkipped the flags byte 0x0D marks 16-bit text with formatting runs and a
// phonetic block. There are 2 runs of 4 bytes and a 10-byte block. One run stays in the SST, and
// the other run plus the 10 bytes open the CONTINUE, so 14 bytes are skipped before "x".
INSTANTIATE_TEST_SUITE_P(
    Xls, SharedStrings,
    testing::Values(
        // The flags byte at the cut decides the width of the rest.
        TSstCase{"EightBitGoesOnAsSixteen",
                 {SstHead(2) + TBiffBytes().U16(4).U8(0).Raw("ab").Data(),
                  TBiffBytes().U8(1).Wide(u"客户"_s).Str16(u"z"_s, false).Data()},
                 {u"ab客户"_s, u"z"_s}},
        TSstCase{"SixteenBitGoesOnAsEight",
                 {SstHead(1) + TBiffBytes().U16(3).U8(1).Wide(u"张"_s).Data(), TBiffBytes().U8(0).Raw("xy").Data()},
                 {u"张xy"_s}},
        TSstCase{"CharactersStartAfterTheCut",
                 {SstHead(1) + TBiffBytes().U16(2).U8(0).Data(), TBiffBytes().U8(1).Wide(u"李四"_s).Data()},
                 {u"李四"_s}},
        // A string that starts a record has its own header and no extra flags byte.
        TSstCase{"StringStartsTheNextRecord",
                 {SstHead(2) + TBiffBytes().Str16(u"a"_s, false).Data(), TBiffBytes().Str16(u"béta"_s, false).Data()},
                 {u"a"_s, u"béta"_s}},
        // Formatting runs and a phonetic block follow the characters and are no text, even
        // where they cross the cut.
        TSstCase{"RichTextAndPhoneticSkipped",
                 {SstHead(2) + TBiffBytes().U16(2).U8(0x0D).U16(2).U32(10).Wide(u"王五"_s).U32(0x00010000).Data(),
                  TBiffBytes().U32(0x00020001).Raw(QByteArray(10, '\x07')).Str16(u"x"_s, false).Data()},
                 {u"王五"_s, u"x"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- cells --------------------------------------------------------------------------------

// Numbers in an .xls show their number format, custom or built in, as in an .xlsx; the plain
// text keeps the number itself.
TEST(XlsReader, NumbersShowTheirFormat)
{
    auto o = OpenBytes(Pack(Book(
        [](TBiffStreamBuilder &b) {
            // FORMAT id 165 defines the custom currency. Ids 9 (0%) and 4 (#,##0.00) are built in
            // and need no FORMAT record.
            b.Record(kFormat, TBiffBytes().U16(165).Str16(u"\"¥\"#,##0.00"_s, true));
            b.Xfs({165, 9, 4}); // XF 16: the custom currency; XF 17: 0%; XF 18: #,##0.00
        },
        [](TBiffStreamBuilder &b) { b.Number(0, 0, 99.9, 16).Number(0, 1, 0.35, 17).Number(0, 2, 1234.5, 18).Number(0, 3, 88); })));
    ASSERT_TRUE(o.reader) << o.error.toStdString();
    ASSERT_TRUE(o.reader->SelectSheet(0)) << o.reader->LastError().toStdString();
    EXPECT_EQ(o.reader->CellText(0, 0), u"¥99.90"_s);
    EXPECT_EQ(o.reader->CellText(0, 1), u"35%"_s);
    EXPECT_EQ(o.reader->CellText(0, 2), u"1,234.50"_s);
    EXPECT_EQ(o.reader->CellText(0, 3), u"88"_s);
    // The plain text drops the format and gives the number's General text.
    EXPECT_EQ(o.reader->CellPlainText(0, 2), u"1234.5"_s);
}

TEST(XlsReader, CellRecordsAsAUserSeesThem)
{
    // Builds an RK body: row 0, the given column, XF 15, then the 32-bit RK value. Bit 1 marks an
    // integer held in the upper 30 bits, and bit 0 divides by 100, so (12345 << 2) | 3 gives
    // 123.45. Without bit 1 the upper bits are the top of an IEEE double, so 0x3FF00000 is 1.0. -7
    // shifted left keeps its sign bits.
    const auto rk = [](unsigned col, std::uint32_t v) { return TBiffBytes().U16(0).U16(col).U16(15).U32(v); };
    auto o = OpenBytes(Pack(Book(
        [](TBiffStreamBuilder &b) {
            b.Record(kFormat, TBiffBytes().U16(164).Str16(u"yyyy\"年\"m\"月\"d\"日\""_s, true));
            b.Xfs({164, 22}); // XF 16: the custom date format; XF 17: built-in date and time
        },
        [&](TBiffStreamBuilder &b) {
            // The MULRK fills row 1 from column 2 to the closing last column 4: XF 16 and 17 show
            // 45366 as a date and a date-time, and XF 15 shows 5. A BOOLERR with flag 0 is a
            // boolean, and with flag 1 it is error code 0x2A, shown as #N/A. The first FORMULA
            // ends its 8-byte result with 0xFFFF, so its text comes from the STRING record that
            // follows, and option 8 makes it refer to the SHRFMLA.
            b.Record(kRk, rk(0, (1234u << 2) | 2))                       // integer
                .Record(kRk, rk(1, (12345u << 2) | 3))                   // integer / 100
                .Record(kRk, rk(2, 0x3FF00000))                          // top bits of 1.0
                .Record(kRk, rk(3, (static_cast<std::uint32_t>(-7) << 2) | 2)) // negative
                .Record(kMulRk, TBiffBytes().U16(1).U16(2).U16(16).U32((45366u << 2) | 2)
                                    .U16(17).U32((45366u << 2) | 2).U16(15).U32((5u << 2) | 2).U16(4))
                .Record(kBoolErr, TBiffBytes().U16(2).U16(0).U16(15).U8(1).U8(0))
                .Record(kBoolErr, TBiffBytes().U16(2).U16(1).U16(15).U8(0x2A).U8(1))
                .Record(kLabel, TBiffBytes().U16(2).U16(2).U16(15).Str16(u"标签"_s, true))
                // A text formula result comes after the shared formula it refers to.
                .Record(kFormula, TBiffBytes().U16(3).U16(0).U16(15).U8(0).U8(0).U16(0).U16(0).U16(0xFFFF)
                                      .U16(8).U32(0).U16(0))
                .Record(kShrFmla, TBiffBytes().U16(3).U16(3).U8(0).U8(0).U16(0))
                .Record(kString, TBiffBytes().Str16(u"公式"_s, true))
                .Record(kFormula, TBiffBytes().U16(3).U16(1).U16(16).F64(45366).U16(0).U32(0).U16(0));
        })));
    ASSERT_TRUE(o.reader) << o.error.toStdString();
    ASSERT_TRUE(o.reader->SelectSheet(0)) << o.reader->LastError().toStdString();
    // XF 16 carries the custom "年月日" code, yet its date shows in ISO form, because the date text
    // follows the kind and not the letters of the code.
    const struct {
        int row, col;
        const char *text;
    } cells[] = {
        {0, 0, "1234"}, {0, 1, "123.45"}, {0, 2, "1"}, {0, 3, "-7"},
        {1, 2, "2024-03-15"}, {1, 3, "2024-03-15 00:00:00"}, {1, 4, "5"},
        {2, 0, "TRUE"}, {2, 1, "#N/A"}, {2, 2, "标签"},
        {3, 0, "公式"}, {3, 1, "2024-03-15"},
    };
    for (const auto &c : cells)
        EXPECT_EQ(Text(*o.reader, c.row, c.col), c.text) << c.row << "," << c.col;
    // The used range ends at the MULRK's last column, 4.
    EXPECT_EQ(o.reader->LastCol(), 4);
}

TEST(XlsReader, CodePageOfEightBitText)
{
    // GBK for "客户" and "张三".
    const QByteArray kehu("\xBF\xCD\xBB\xA7"), zhangsan("\xD5\xC5\xC8\xFD");
    const struct {
        const char *name;
        unsigned version, codePage;
        QString sheet, a1, b1;
    } cases[] = {
        // Excel 97 and later: 8-bit strings are Latin-1 whatever other code page is named...
        {"Biff8Latin1", 0x0600, 1200, u"S"_s, u"é"_s, u"ab"_s},
        // ...but writers on Chinese systems put GBK there and say so.
        {"Biff8Gbk", 0x0600, 936, u"S"_s, u"客户"_s, u"张三"_s},
        // Excel 95 files keep all text in the code page.
        {"Biff5Gbk", 0x0500, 936, u"客户"_s, u"客户"_s, u"张三"_s},
    };
    for (const auto &c : cases) {
        // Versions differ in four ways. BIFF8 (0x0600) keeps the sheet name as UTF-16 and reads B1
        // through an SST. BIFF5 (0x0500) writes the sheet name as raw code-page bytes through
        // BoundSheet5 and has no SST. Its LABEL has no flags byte, and its stream is named "Book".
        const bool biff8 = c.version == 0x0600;
        // Raw 8-bit bytes: the GBK pairs for code page 936, otherwise the single byte 0xE9 for A1
        // and "ab" for B1.
        const QByteArray a1 = c.codePage == 936 ? kehu : QByteArray("\xE9"), b1 = c.codePage == 936 ? zhangsan : "ab";
        TBiffStreamBuilder b;
        b.Bof(0x0005, c.version).Record(kCodePage, TBiffBytes().U16(c.codePage)).Xfs();
        if (biff8) {
            b.BoundSheet(u"S"_s);
            b.Continued(kSst, {SstHead(1) + TBiffBytes().U16(static_cast<unsigned>(b1.size())).U8(0).Raw(b1).Data()});
        } else {
            b.BoundSheet5(kehu);
        }
        b.Eof().Bof(0x0010, c.version);
        TBiffBytes label;
        // LABEL body: row 0, column 0, XF 15 and the byte count, followed in BIFF8 by flags byte 0
        // for 8-bit characters.
        label.U16(0).U16(0).U16(15).U16(static_cast<unsigned>(a1.size()));
        if (biff8)
            label.U8(0);
        b.Record(kLabel, label.Raw(a1));
        // BIFF5 has no shared strings, so B1 becomes a second LABEL of 4 bytes.
        if (biff8)
            b.LabelSst(0, 1, 0);
        else
            b.Record(kLabel, TBiffBytes().U16(0).U16(1).U16(15).U16(4).Raw(b1));
        auto o = OpenBytes(Pack(b.Eof().Finish(), biff8 ? u"Workbook"_s : u"Book"_s));
        ASSERT_TRUE(o.reader) << c.name << ": " << o.error.toStdString();
        EXPECT_EQ(o.reader->SheetName(0), c.sheet) << c.name;
        ASSERT_TRUE(o.reader->SelectSheet(0)) << c.name << ": " << o.reader->LastError().toStdString();
        EXPECT_EQ(o.reader->CellText(0, 0), c.a1) << c.name;
        EXPECT_EQ(o.reader->CellText(0, 1), c.b1) << c.name;
    }
}

TEST(XlsReader, EverySheetIsListedAndOnlyCellSheetsHoldCells)
{
    // As FreeXL did: hidden, very hidden, macro, chart and module sheets all keep their place.
    const struct {
        const char *name;
        unsigned state, type, bof;
        const char *a1;
    } sheets[] = {
        {"visible", 0, 0, 0x10, "1"}, {"hidden", 1, 0, 0x10, "2"},   {"veryhidden", 2, 0, 0x10, "3"},
        {"macro", 0, 1, 0x40, "4"},   {"chart", 0, 2, 0x20, ""},     {"last", 0, 0, 0x10, "6"},
    };
    // The globals list six sheets with their state (0 visible, 1 hidden, 2 very hidden) and type
    // (0 worksheet, 1 macro, 2 chart). Each sheet then gets its own substream, opened with the BOF
    // type of its row and holding a Number in A1 valued 1 to 6.
    TBiffStreamBuilder b;
    b.Bof(0x0005).Xfs();
    for (const auto &s : sheets)
        b.BoundSheet(QString::fromLatin1(s.name), s.state, s.type);
    b.Eof();
    double v = 1;
    for (const auto &s : sheets)
        b.Bof(s.bof).Number(0, 0, v++).Eof();
    auto o = OpenBytes(Pack(b.Finish()));
    ASSERT_TRUE(o.reader) << o.error.toStdString();
    ASSERT_EQ(o.reader->SheetCount(), 6);
    // Every index selects, chart included, but the chart's A1 is expected empty although a Number
    // was written into its substream.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(o.reader->SheetName(i), QString::fromLatin1(sheets[i].name));
        ASSERT_TRUE(o.reader->SelectSheet(i)) << sheets[i].name;
        EXPECT_EQ(Text(*o.reader, 0, 0), sheets[i].a1) << sheets[i].name;
    }
}

TEST(XlsReader, ChartInsideASheetIsSkipped)
{
    auto o = OpenBytes(Pack(Book([](TBiffStreamBuilder &b) { b.Xfs(); },
                                 [](TBiffStreamBuilder &b) {
                                     // After A1, a record of type 0x0809 carries the substream
                                     // type 0x0020, the chart BOF type from the sheets table
                                     // above. The Number at (5,5) and the following Eof fall
                                     // inside that embedded substream, and Number(1,0) is back in
                                     // the sheet. So the used range stops at row 1, column 0.
                                     b.Number(0, 0, 1).Record(0x0809, TBiffBytes().U16(0x0600).U16(0x0020).U32(0).U32(0).U32(0));
                                     b.Number(5, 5, 99).Eof().Number(1, 0, 2);
                                 })));
    ASSERT_TRUE(o.reader && o.reader->SelectSheet(0));
    EXPECT_EQ(o.reader->LastRow(), 1);
    EXPECT_EQ(o.reader->LastCol(), 0);
    EXPECT_EQ(Text(*o.reader, 1, 0), "2");
}

// --- the compound file ----------------------------------------------------------------------

TEST(XlsReader, LargeWorkbookNeedsDifatSectors)
{
    // More than 109 FAT sectors (7 MB of sectors) are listed in DIFAT sectors.
    const QByteArray filler(8000, 'x');
    // 1000 records of 8000 bytes plus their 4-byte headers make about 8 MB, some 15,600 sectors of
    // 512 bytes. At 128 entries per FAT sector that takes about 123 FAT sectors, more than the 109
    // the header can list, so the build must write DIFAT sectors.
    TBiffStreamBuilder b;
    b.Bof(0x0005).Xfs();
    for (int i = 0; i < 1000; ++i)
        b.Record(0x00EB, filler); // drawing group data, no cells
    b.BoundSheet(u"S"_s).Eof().Bof(0x0010).Number(0, 0, 42).Eof();
    TCompoundFile cf;
    cf.streams = {{u"Workbook"_s, b.Finish()}};
    const QByteArray file = cf.Build();
    ASSERT_GT(cf.difatSectors, 0);
    auto o = OpenBytes(file);
    ASSERT_TRUE(o.reader) << o.error.toStdString();
    ASSERT_TRUE(o.reader->SelectSheet(0));
    EXPECT_EQ(Text(*o.reader, 0, 0), "42");
}

// --- damaged and refused files ------------------------------------------------------------

struct TDamage
{
    // The damaged bytes are built when the case runs. opens tells whether OpenWorkbook or
    // SelectSheet must be the step that fails.
    const char *name;
    std::function<QByteArray()> file;
    bool opens; // the workbook opens, selecting the sheet fails
    QString (*error)();
};

class XlsDamage : public testing::TestWithParam<TDamage>
{
};

TEST_P(XlsDamage, GivesAnErrorNeverACrash)
{
    const TDamage &d = GetParam();
    auto o = OpenBytes(d.file());
    if (!d.opens) {
        EXPECT_FALSE(o.reader);
        EXPECT_EQ(o.error, d.error()) << o.error.toStdString();
        return;
    }
    ASSERT_TRUE(o.reader) << o.error.toStdString();
    EXPECT_FALSE(o.reader->SelectSheet(0));
    EXPECT_EQ(o.reader->LastError(), d.error()) << o.reader->LastError().toStdString();
    // A LastRow of -1 after the failed selection shows that no sheet was left selected.
    EXPECT_EQ(o.reader->LastRow(), -1);
}

QByteArray Cells(const std::function<void(TBiffStreamBuilder &)> &cells)
{
    // A workbook with the builder's default XFs and the given records as its only sheet.
    return Pack(Book([](TBiffStreamBuilder &b) { b.Xfs(); }, cells));
}

QByteArray WithSst(const std::vector<QByteArray> &pieces)
{
    // A workbook whose SST is cut into the given pieces and whose A1 refers to string 0.
    return Pack(Book([&](TBiffStreamBuilder &b) { b.Xfs().Continued(kSst, pieces); },
                     [](TBiffStreamBuilder &b) { b.LabelSst(0, 0, 0); }));
}

// A large workbook whose FAT is then changed by `patch` (entry of sector n at fat(n)).
QByteArray LargeWith(const std::function<void(QByteArray &, const TCompoundFile &)> &patch)
{
    TBiffStreamBuilder b;
    // The 6000-byte record keeps the Workbook stream above 4096 bytes, so it lies in regular
    // sectors chained through the FAT, which patch then edits. The sheet itself is empty.
    b.Bof(0x0005).Xfs().Record(0x00EB, QByteArray(6000, 'x')).BoundSheet(u"S"_s).Eof().Bof(0x0010).Eof();
    TCompoundFile cf;
    cf.streams = {{u"Workbook"_s, b.Finish()}};
    QByteArray file = cf.Build();
    patch(file, cf);
    return file;
}

void Put32(QByteArray &b, std::uint32_t at, std::uint32_t v)
{
    // Writes v little-endian at byte offset at, the byte order of compound file fields.
    for (int k = 0; k < 4; ++k)
        b[static_cast<qsizetype>(at) + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

std::uint32_t FatEntry(const TCompoundFile &cf, std::uint32_t sector)
{
    // Each 512-byte FAT sector holds 128 four-byte entries, so the entry of sector 130 lies at
    // fatSectorOffsets[1] + 8.
    return cf.fatSectorOffsets[sector / 128] + 4 * (sector % 128);
}

INSTANTIATE_TEST_SUITE_P(
    Xls, XlsDamage,
    testing::Values(
        TDamage{"StreamChainLoops",
                [] {
                    return LargeWith([](QByteArray &f, const TCompoundFile &cf) {
                        // The fourth sector of the stream points back to the first, closing a
                        // loop.
                        Put32(f, FatEntry(cf, cf.streamStart[0] + 3), cf.streamStart[0]);
                    });
                },
                false, &TOfficeTexts::Damaged},
        TDamage{"StreamChainLeavesTheFile",
                [] {
                    return LargeWith([](QByteArray &f, const TCompoundFile &cf) {
                        // The third sector of the stream points to sector 0x00FFFFFF, far past the
                        // file's end.
                        Put32(f, FatEntry(cf, cf.streamStart[0] + 2), 0x00FFFFFF);
                    });
                },
                false, &TOfficeTexts::Damaged},
        TDamage{"StreamChainEndsEarly",
                [] {
                    return LargeWith([](QByteArray &f, const TCompoundFile &cf) {
                        // 0xFFFFFFFE ends the chain after three sectors, fewer than the stream's
                        // recorded size needs.
                        Put32(f, FatEntry(cf, cf.streamStart[0] + 2), 0xFFFFFFFE);
                    });
                },
                false, &TOfficeTexts::Damaged},
        TDamage{"DirectoryChainLoops",
                [] {
                    return LargeWith([](QByteArray &f, const TCompoundFile &cf) {
                        // The directory sector's FAT entry names the same sector.
                        Put32(f, FatEntry(cf, cf.directorySector), cf.directorySector);
                    });
                },
                false, &TOfficeTexts::Damaged},
        TDamage{"FatSectorPastTheFile",
                [] { return LargeWith([](QByteArray &f, const TCompoundFile &) { Put32(f, 0x4C, 0x7FFFFFFF); }); },
                false, &TOfficeTexts::Damaged},
        TDamage{"DifatChainLoops",
                [] {
                    return LargeWith([](QByteArray &f, const TCompoundFile &) {
                        // More FAT sectors than the header lists, the rest to be found in a
                        // DIFAT sector that lists none and names itself as the next.
                        Put32(f, 0x2C, 3);
                        // Header offset 0x2C now claims 3 FAT sectors, and 0x44 makes sector 0 the
                        // first DIFAT sector.
                        Put32(f, 0x44, 0);
                        // Offset 0x48, the DIFAT sector count, becomes huge.
                        Put32(f, 0x48, 0xFFFFFFF0);
                        // Sector 0 starts at file offset 512; its 127 entries become 0xFFFFFFFF,
                        // so it lists no FAT sector.
                        f.replace(512, 508, QByteArray(508, '\xFF'));
                        // The last four bytes of sector 0, its next DIFAT sector, point back to
                        // sector 0.
                        Put32(f, 512 + 508, 0);
                    });
                },
                false, &TOfficeTexts::Damaged},
        TDamage{"MiniFatChainBroken",
                [] {
                    TCompoundFile cf;
                    // This one-cell workbook stays below 4096 bytes, so it lives in the mini
                    // stream and is reached through the mini FAT.
                    cf.streams = {{u"Workbook"_s, Book([](TBiffStreamBuilder &b) { b.Xfs(); },
                                                        [](TBiffStreamBuilder &b) { b.Number(0, 0, 1); })}};
                    QByteArray f = cf.Build();
                    Put32(f, 0x3C, 0x00FFFFFF); // the mini FAT's first sector
                    return f;
                },
                false, &TOfficeTexts::Damaged},
        TDamage{"RecordPastTheStream",
                [] {
                    TBiffStreamBuilder b;
                    b.Bof(0x0005).Record(0x00EB, QByteArray(100, 'x'));
                    // The stream ends with the 100-byte body, so 101 bytes from the end is the
                    // length's high byte. 0x0064 becomes 0x7F64, 32612 bytes, more than the stream
                    // holds.
                    QByteArray s = b.Finish();
                    s[s.size() - 101] = '\x7F'; // the length's high byte
                    return Pack(s);
                },
                false, &TOfficeTexts::Damaged},
        TDamage{"GlobalsWithoutEof",
                [] {
                    TBiffStreamBuilder b;
                    // A sheet is listed, but no Eof closes the globals.
                    b.Bof(0x0005).Xfs().BoundSheet(u"S"_s);
                    return Pack(b.Finish());
                },
                false, &TOfficeTexts::Damaged},
        TDamage{"StringPastItsRecords",
                [] { return WithSst({SstHead(1) + TBiffBytes().U16(50).U8(0).Raw("short").Data()}); }, false,
                &TOfficeTexts::Damaged},
        TDamage{"CharacterCutInHalf",
                [] {
                    // Two UTF-16 characters are declared, but the SST ends after one byte of the
                    // first, so that character is split between two records.
                    return WithSst({SstHead(1) + TBiffBytes().U16(2).U8(1).U8(0x41).Data(),
                                    TBiffBytes().U8(0).U8(1).Wide(u"b"_s).Data()});
                },
                false, &TOfficeTexts::Damaged},
        TDamage{"PhoneticBlockPastItsRecords",
                [] { return WithSst({SstHead(1) + TBiffBytes().U16(1).U8(0x04).U32(500).Raw("a").Data()}); },
                false, &TOfficeTexts::Damaged},
        TDamage{"SheetNamePastItsRecord",
                [] {
                    TBiffStreamBuilder b;
                    // BOUNDSHEET body: offset 0, state 0, type 0, then a name length of 40 with
                    // flags 0, followed only by "S".
                    b.Bof(0x0005).Record(0x0085, TBiffBytes().U32(0).U8(0).U8(0).U8(40).U8(0).Raw("S")).Eof();
                    return Pack(b.Finish());
                },
                false, &TOfficeTexts::Damaged},
        TDamage{"FilePass",
                [] {
                    // A FILEPASS record in the globals makes the open fail as Encrypted before any
                    // sheet is reached.
                    return Pack(Book([](TBiffStreamBuilder &b) { b.Record(kFilePass, TBiffBytes().U16(1).U32(0)); },
                                     [](TBiffStreamBuilder &) {}));
                },
                false, &TOfficeTexts::Encrypted},
        TDamage{"EncryptedPackage",
                [] {
                    // A compound file with EncryptionInfo and EncryptedPackage, as an encrypted
                    // .xlsx is stored, must be reported as Encrypted rather than as having no
                    // Workbook stream.
                    TCompoundFile cf;
                    cf.streams = {{u"EncryptionInfo"_s, QByteArray(200, 'e')},
                                  {u"EncryptedPackage"_s, QByteArray(5000, 'p')}};
                    return cf.Build();
                },
                false, &TOfficeTexts::Encrypted},
        TDamage{"NoWorkbookStream", [] { return Pack(QByteArray(600, 'w'), u"WordDocument"_s); }, false,
                &TOfficeTexts::NotWorkbook},
        // Damage inside a sheet shows when the sheet is read.
        TDamage{"SharedStringIndexPastTheTable",
                [] { return WithSst({SstHead(0)}); }, true, &TOfficeTexts::Damaged},
        TDamage{"MulRkLastColumnWrong",
                [] {
                    return Cells([](TBiffStreamBuilder &b) {
                        // The MULRK starts at column 0 and holds two values, so its last column
                        // would be 1, yet the record gives 7.
                        b.Record(kMulRk, TBiffBytes().U16(0).U16(0).U16(15).U32(2).U16(15).U32(6).U16(7));
                    });
                },
                true, &TOfficeTexts::Damaged},
        TDamage{"CellRecordCutShort",
                [] { return Cells([](TBiffStreamBuilder &b) { b.Record(0x0203, TBiffBytes().U16(0).U16(0).U16(15).U32(0)); }); },
                true, &TOfficeTexts::Damaged},
        TDamage{"ColumnPastTheLastOne",
                [] { return Cells([](TBiffStreamBuilder &b) { b.Number(0, 0xFFFF, 1); }); }, true,
                &TOfficeTexts::Damaged},
        TDamage{"SheetWithoutEof",
                [] {
                    TBiffStreamBuilder b;
                    // The sheet substream ends without its Eof.
                    b.Bof(0x0005).Xfs().BoundSheet(u"S"_s).Eof().Bof(0x0010).Number(0, 0, 1);
                    return Pack(b.Finish());
                },
                true, &TOfficeTexts::Damaged},
        TDamage{"SheetOffsetNotAtItsStart",
                [] {
                    TBiffStreamBuilder b; // offset 4 is inside the first BOF's body
                    b.Bof(0x0005).Xfs().Record(0x0085, TBiffBytes().U32(4).U8(0).U8(0).Str8(u"S"_s, false)).Eof();
                    return Pack(b.Finish());
                },
                true, &TOfficeTexts::Damaged},
        TDamage{"SheetOffsetPastTheStream",
                [] {
                    TBiffStreamBuilder b;
                    // Offset 0x00FFFFFF lies past the stream. The workbook still opens, and only
                    // selecting the sheet fails.
                    b.Bof(0x0005).Xfs().Record(0x0085, TBiffBytes().U32(0x00FFFFFF).U8(0).U8(0).Str8(u"S"_s, false)).Eof();
                    return Pack(b.Finish());
                },
                true, &TOfficeTexts::Damaged}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
