#include "core/office/WorkbookReader.h"

#include "core/office/OfficeTexts.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString Fixture(const char *name)
{
    return QStringLiteral(TELVORO_FIXTURES_DIR "/office/") + QString::fromUtf8(name);
}

std::unique_ptr<TWorkbookReader> Open(const char *name)
{
    QString error;
    auto reader = OpenWorkbook(Fixture(name), error);
    EXPECT_TRUE(reader) << name << ": " << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    return reader;
}

std::string Text(const TWorkbookReader &r, int row, int col)
{
    return r.CellText(row, col).toStdString();
}

// --- number formats -------------------------------------------------------------------------

// Numbers show their format, as the sheet shows them; a format a text cannot show faithfully
// (a condition, a fraction) leaves the number in General rather than guessing.
TEST(NumberFormats, CellsShowTheirFormatOrFallBackToGeneral)
{
    const auto reader = Open("number-formats.xlsx");
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->SelectSheet(0));
    EXPECT_EQ(Text(*reader, 1, 1), "1,234.50");
    EXPECT_EQ(reader->CellPlainText(1, 1).toStdString(), "1234.5");
    EXPECT_EQ(Text(*reader, 1, 8), "000123");
    EXPECT_EQ(reader->CellPlainText(1, 8).toStdString(), "123");
    ASSERT_TRUE(reader->SelectSheet(1));
    EXPECT_EQ(Text(*reader, 0, 0), "1234.5");
    EXPECT_EQ(Text(*reader, 0, 1), "0.75");
}

// --- the customer workbook, as written by openpyxl, by the suite, and as .xls -------------------

struct TTwin
{
    const char *file;
    bool formulaValues; // openpyxl stores formulas without a computed value
};

class CustomerTwins : public testing::TestWithParam<TTwin>
{
};

TEST_P(CustomerTwins, SheetsAndUsedRange)
{
    auto r = Open(GetParam().file);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->SheetCount(), 3);
    EXPECT_EQ(r->SheetName(0), QStringLiteral("客户资料"));
    EXPECT_EQ(r->SheetName(1), QStringLiteral("第二页"));
    EXPECT_EQ(r->SheetName(2), QStringLiteral("只有标题"));
    EXPECT_EQ(r->SheetName(3), QString());
    EXPECT_EQ(r->LastRow(), -1); // nothing selected yet

    ASSERT_TRUE(r->SelectSheet(0)) << r->LastError().toStdString();
    EXPECT_EQ(r->FirstCol(), 0);
    EXPECT_EQ(r->LastCol(), 6);
    EXPECT_EQ(r->LastRow(), 4);

    ASSERT_TRUE(r->SelectSheet(2));
    EXPECT_EQ(r->LastRow(), 0); // header only
    EXPECT_EQ(r->LastCol(), 1);
    EXPECT_EQ(Text(*r, 0, 1), "姓名");
    EXPECT_EQ(Text(*r, 1, 0), ""); // nothing left over from the first sheet
}

TEST_P(CustomerTwins, CellTextIsWhatAUserSees)
{
    auto r = Open(GetParam().file);
    ASSERT_TRUE(r && r->SelectSheet(0));
    const struct {
        int row, col;
        const char *text;
    } cells[] = {
        {0, 0, "手机号码"},
        {1, 0, "13800138000"},         // numeric phone cell
        {1, 1, "张三"},
        {1, 3, "1990-05-17"},          // date format
        {1, 4, "2024-01-02 13:45:00"}, // date and time format
        {1, 5, "12.5"},
        {1, 6, "O'Brien;含'引号"},
        {2, 0, "13900139000"},         // the same number stored as text
        {2, 3, "1985-03-15"},          // a date typed as text stays that text
        {2, 4, ""},
        {2, 5, "100"},
        {2, 6, "TRUE"},
        {3, 0, ""},                    // the empty row
        {3, 6, ""},
        {4, 0, "15012345678"},
        {4, 2, ""},
        {4, 4, "08:30:00"},            // time format
        {4, 5, "-0.25"},
        {4, 6, "  前后空格  "},
        {5, 0, ""},                    // past the last row
        {0, 7, ""},                    // past the last column
        {-1, -1, ""},
    };
    for (const auto &c : cells)
        EXPECT_EQ(Text(*r, c.row, c.col), c.text) << c.row << "," << c.col;
}

TEST_P(CustomerTwins, DateSerialsFollowTheCellKind)
{
    auto r = Open(GetParam().file);
    ASSERT_TRUE(r && r->SelectSheet(0));
    const struct {
        int row, col;
        TCellDateStatus status;
        double serial;
    } cells[] = {
        {1, 3, TCellDateStatus::Ok, 33010},                      // 1990-05-17
        {1, 4, TCellDateStatus::Ok, 45293 + 13.75 / 24},         // 2024-01-02 13:45
        {1, 0, TCellDateStatus::Ok, 13800138000.0},              // any number is a serial
        {2, 0, TCellDateStatus::Ok, 13900139000.0},              // text holding a number
        {2, 3, TCellDateStatus::TextNotNumber, 0},               // a date typed as text
        {1, 1, TCellDateStatus::TextNotNumber, 0},
        {4, 3, TCellDateStatus::Empty, 0},
        {3, 0, TCellDateStatus::Empty, 0},
    };
    for (const auto &c : cells) {
        double serial = -1;
        EXPECT_EQ(r->CellDateSerial(c.row, c.col, serial), c.status) << c.row << "," << c.col;
        EXPECT_NEAR(serial, c.serial, 1e-6) << c.row << "," << c.col;
    }
}

TEST_P(CustomerTwins, SecondSheetHoldsNumbersAndFormulaResults)
{
    auto r = Open(GetParam().file);
    ASSERT_TRUE(r && r->SelectSheet(1));
    EXPECT_EQ(r->LastRow(), 3);
    EXPECT_EQ(Text(*r, 0, 2), "合计");
    EXPECT_EQ(Text(*r, 3, 0), "3");
    EXPECT_EQ(Text(*r, 3, 1), "30");
    if (GetParam().formulaValues) {
        EXPECT_EQ(r->LastCol(), 2);
        EXPECT_EQ(Text(*r, 3, 2), "90");
    }
}

INSTANTIATE_TEST_SUITE_P(Office, CustomerTwins,
                         testing::Values(TTwin{"customers.xlsx", false}, TTwin{"customers-suite.xlsx", true},
                                         TTwin{"customers.xls", true}, TTwin{"xls-renamed.xlsx", true},
                                         TTwin{"xlsx-renamed.xls", true}),
                         [](const auto &info) {
                             std::string name = info.param.file;
                             for (char &c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// --- package layouts that the common writers do not produce, but others do ------------------

class PackageLayouts : public testing::TestWithParam<const char *>
{
};

// Wrong recorded dimension, rows out of order, cells without references, prefixed elements,
// rich-text runs with phonetic guides, escapes, and every cell type.
TEST_P(PackageLayouts, ReadAsTheSuitesDo)
{
    auto r = Open(GetParam());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->SheetCount(), 1);
    EXPECT_EQ(r->SheetName(0), QStringLiteral("数据"));
    ASSERT_TRUE(r->SelectSheet(0)) << r->LastError().toStdString();
    EXPECT_EQ(r->FirstCol(), 0);
    EXPECT_EQ(r->LastCol(), 3);
    EXPECT_EQ(r->LastRow(), 9);
    const struct {
        int row, col;
        const char *text;
    } cells[] = {
        {0, 0, "张三 "},          // runs joined, phonetic guide left out, trailing blank kept
        {0, 1, "第一行\r第二行"}, // _x000D_
        {0, 2, "a_x0041_b"},      // an escaped "_x" is literal
        {1, 0, "2024-03-15"},     // custom Chinese date format
        {1, 1, "1234.50"},        // "[Red]" is not a date: the number in its format, 0.00
        {1, 2, "2024-03-15"},     // built-in East Asian date format 31
        {2, 0, "#N/A"},
        {2, 1, "2024-03-15 08:30:00"},
        {2, 2, "FALSE"},
        {2, 3, "1"},              // cached value of a text formula
        {2, 4, ""},               // styled but empty
        {2, 5, ""},               // empty inline string
        {9, 3, "末行"},
    };
    for (const auto &c : cells)
        EXPECT_EQ(Text(*r, c.row, c.col), c.text) << c.row << "," << c.col;
    double serial = 0;
    EXPECT_EQ(r->CellDateSerial(2, 0, serial), TCellDateStatus::WrongKind);
    EXPECT_EQ(r->CellDateSerial(2, 2, serial), TCellDateStatus::WrongKind);
    EXPECT_EQ(r->CellDateSerial(2, 1, serial), TCellDateStatus::Ok);
    EXPECT_NEAR(serial, 45366 + 8.5 / 24, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Office, PackageLayouts, testing::Values("structure.xlsx", "structure-absolute.xlsx"));

// A workbook in the 1904 date system shows the same dates as one in the 1900 system, in both
// formats: the serial is moved to the 1900 epoch, plain numbers are not.
class Date1904 : public testing::TestWithParam<const char *>
{
};

TEST_P(Date1904, GivesTheSameDates)
{
    auto r = Open(GetParam());
    ASSERT_TRUE(r && r->SelectSheet(0));
    EXPECT_EQ(Text(*r, 0, 0), "2024-03-15");
    EXPECT_EQ(Text(*r, 0, 1), "13800138000");
    double serial = 0;
    ASSERT_EQ(r->CellDateSerial(0, 0, serial), TCellDateStatus::Ok);
    EXPECT_EQ(serial, 45366);
}

INSTANTIATE_TEST_SUITE_P(Office, Date1904, testing::Values("date1904.xlsx", "date1904.xls"));

TEST(WorkbookReader, SheetWithAllColumns)
{
    auto r = Open("wide.xlsx");
    ASSERT_TRUE(r && r->SelectSheet(0));
    EXPECT_EQ(r->FirstCol(), 0);
    EXPECT_EQ(r->LastCol(), 16383);
    EXPECT_EQ(r->LastRow(), 0);
    EXPECT_EQ(Text(*r, 0, 16383), "c16383");
    EXPECT_EQ(Text(*r, 0, 702), "c702");
}

// --- bad input: a clear error, never a crash ----------------------------------------------------

struct TBadFile
{
    const char *file;
    bool opens; // the package opens, selecting the sheet fails
    QString (*error)();
};

class BadFiles : public testing::TestWithParam<TBadFile>
{
};

TEST_P(BadFiles, GiveAClearError)
{
    const TBadFile &bad = GetParam();
    QString error;
    auto r = OpenWorkbook(Fixture(bad.file), error);
    if (!bad.opens) {
        EXPECT_FALSE(r);
        EXPECT_EQ(error, bad.error()) << error.toStdString();
        return;
    }
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_FALSE(r->SelectSheet(0));
    EXPECT_EQ(r->LastError(), bad.error()) << r->LastError().toStdString();
    EXPECT_EQ(r->SelectedSheet(), -1);
    EXPECT_EQ(r->LastRow(), -1);
    EXPECT_EQ(r->CellText(0, 0), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Office, BadFiles,
    testing::Values(TBadFile{"missing.xlsx", false, &TOfficeTexts::CannotRead},
                    TBadFile{"empty.xlsx", false, &TOfficeTexts::EmptyFile},
                    TBadFile{"text.xlsx", false, &TOfficeTexts::NotWorkbook},
                    TBadFile{"binary.xls", false, &TOfficeTexts::NotWorkbook},
                    TBadFile{"zip-empty.xlsx", false, &TOfficeTexts::NotWorkbook},
                    TBadFile{"not-workbook.xlsx", false, &TOfficeTexts::NotWorkbook},
                    TBadFile{"truncated.xlsx", false, &TOfficeTexts::Damaged},
                    TBadFile{"truncated.xls", false, &TOfficeTexts::Damaged},
                    // Found by fuzzing: a string length past its record, which FreeXL reads beyond.
                    TBadFile{"damaged-strings.xls", false, &TOfficeTexts::Damaged},
                    // Found by fuzzing: FreeXL read past a heap buffer while opening it.
                    TBadFile{"fuzz-heap-overread.xls", false, &TOfficeTexts::Damaged},
                    TBadFile{"encrypted.xls", false, &TOfficeTexts::Encrypted},
                    TBadFile{"bad-column.xlsx", true, &TOfficeTexts::Damaged},
                    TBadFile{"bad-shared-index.xlsx", true, &TOfficeTexts::Damaged},
                    TBadFile{"doctype.xlsx", true, &TOfficeTexts::Damaged},
                    TBadFile{"truncated-xml.xlsx", true, &TOfficeTexts::Damaged}),
    [](const auto &info) {
        std::string name = info.param.file;
        for (char &c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// --- selection, progress and cancelling ---------------------------------------------------------

class Selection : public testing::TestWithParam<const char *>
{
};

TEST_P(Selection, CancelAndBadIndexLeaveNoSheetSelected)
{
    auto r = Open(GetParam());
    ASSERT_TRUE(r && r->SelectSheet(0));
    ASSERT_EQ(r->LastRow(), 4);

    EXPECT_FALSE(r->SelectSheet(3));
    EXPECT_EQ(r->LastError(), TOfficeTexts::NoSheet());
    EXPECT_EQ(r->LastRow(), -1);
    EXPECT_EQ(r->CellText(1, 0), QString());

    EXPECT_FALSE(r->SelectSheet(0, [](qint64, qint64) { return false; }));
    EXPECT_EQ(r->LastError(), TOfficeTexts::Cancelled());
    EXPECT_EQ(r->SelectedSheet(), -1);
    EXPECT_EQ(r->LastRow(), -1);

    qint64 lastDone = -1, lastTotal = 0;
    bool monotonic = true;
    ASSERT_TRUE(r->SelectSheet(0, [&](qint64 done, qint64 total) {
        monotonic = monotonic && done >= lastDone && done <= total;
        lastDone = done;
        lastTotal = total;
        return true;
    }));
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(lastDone, lastTotal);
    EXPECT_EQ(r->SelectedSheet(), 0);
    EXPECT_EQ(Text(*r, 1, 0), "13800138000");
}

INSTANTIATE_TEST_SUITE_P(Office, Selection, testing::Values("customers.xlsx", "customers.xls"));

} // namespace
