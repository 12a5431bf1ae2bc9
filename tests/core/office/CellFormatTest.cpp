/*
 * Checks the static number and date helpers of TCellFormat against tables of inputs and expected
 * texts. NumberText gives the General text of a double, and FormatNumber applies a format code,
 * writing its out-parameter only when it returns true. DateText and ParseDateText convert between
 * serial days and ISO text according to a TDateKind. FormatCodeKind and BuiltInKind sort format
 * codes and built-in ids into date, time, date-time or none.
 */
#include "core/office/CellFormat.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>

namespace {

// Large integers such as 13800138000 and 999999999999999 must come out digit for digit, while 1e15
// and 1.5e20 already switch to exponent form; NaN shows as the error text #NUM!.
TEST(CellFormat, NumberTextIsWhatTheSuitesShow)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {13800138000.0, "13800138000"},   // phone numbers stored as numbers: no ".0", no exponent
        {999999999999999.0, "999999999999999"},
        {-42.0, "-42"},
        {-0.0, "0"},
        {12.5, "12.5"},
        {-0.25, "-0.25"},
        {0.1 + 0.2, "0.3"},               // 15 significant digits, as typed
        {1234.5678, "1234.5678"},
        {0.0001, "0.0001"},
        {1e15, "1e+15"},
        {1.5e20, "1.5e+20"},
        {1e-12, "1e-12"},
        {NAN, "#NUM!"},
    };
    // The value is streamed after a mismatch so the failure names the input that produced it.
    for (const auto &c : cases)
        EXPECT_EQ(TCellFormat::NumberText(c.value).toStdString(), c.text) << c.value;
}

// Number formats as office software writes them, and what the sheet shows under them.
TEST(CellFormat, FormatNumberShowsWhatTheSheetShows)
{
    // Each case pairs a code as a workbook stores it with a value and the exact shown text. A
    // negative section replaces the sign, so -1234.5 under "(#,##0.00)" gives "(1,234.50)". An
    // empty section shows nothing, so 0 under "0;-0;;@" gives "".
    const struct {
        const char *code;
        double value;
        const char *text;
    } cases[] = {
        {"General", 1234.5, "1234.5"},
        {"@", 12.5, "12.5"},
        {"0", 1234.5, "1235"},
        {"0.00", 88, "88.00"},
        {"0.00", 2.675, "2.68"},   // rounded at 15 digits, half away from zero, not in binary
        {"0.00", -1.005, "-1.01"},
        {".00", 0.5, ".50"},
        {"0.0#", 1.5, "1.5"},
        {"0.0#", 1.567, "1.57"},
        {"#,##0", 1234567.8, "1,234,568"},
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", 0.5, "0.50"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0.00", 1000000, "1,000,000.00"},
        {"#,##0.00_);(#,##0.00)", 1234.5, "1,234.50"},
        {"#,##0.00_);(#,##0.00)", -1234.5, "(1,234.50)"},
        {"#,##0.00_);[Red](#,##0.00)", -5, "(5.00)"},
        {"[Red]0.00", 1, "1.00"},
        {"[红色]0.00", 1, "1.00"},
        {"0%", 0.35, "35%"},
        {"0%", 0.125, "13%"},
        {"0.00%", 0.12345, "12.35%"},
        {"0.0%", -0.0125, "-1.3%"},
        {"\"¥\"#,##0.00", 99.9, "¥99.90"},
        {"¥#,##0.00", 1234, "¥1,234.00"},
        {"\"¥\"#,##0.00;\"¥\"\\-#,##0.00", -3.5, "¥-3.50"},
        {"[$¥-804]#,##0.00", 1234.5, "¥1,234.50"},
        {"[$¥-804]#,##0.00;[Red]-[$¥-804]#,##0.00", -1234.5, "-¥1,234.50"},
        {"[$$-409]#,##0.00", 3.5, "$3.50"},
        {"$#,##0.00", 0.005, "$0.01"},
        {"[$-804]0.00", 1.5, "1.50"},
        {"_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ ", 1234.5, "¥1,234.50"},
        {"_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ ", -1234.5, "¥-1,234.50"},
        {"_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ ", 0, "¥-"},
        {"0.00\"元\"", 12, "12.00元"},
        {"#,##0\"件\"", 1500, "1,500件"},
        {"0.0\\k\\g", 1.25, "1.3kg"},
        {"\"共\"0\"人\"", 3, "共3人"},
        {"000000", 123, "000123"},
        {"000-0000-0000", 13800138000, "138-0013-8000"},
        {"#,##0,", 1234567, "1,235"},
        {"0.0,,\"M\"", 1234567, "1.2M"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E+00", 0.000123, "1.23E-04"},
        {"0.00E+00", 99999, "1.00E+05"},
        {"##0.0E+0", 12345, "12.3E+3"},
        {"#,##0;-#,##0;\"零\"", 0, "零"},
        {"0;-0;;@", 0, ""},
        {"0.00;;0", -2, ""},
        {"General\"元\"", 8.5, "8.5元"},
    };
    for (const auto &c : cases) {
        // The sentinel shows whether FormatNumber wrote anything; on success it must be replaced
        // by exactly the case text.
        QString text = QStringLiteral("untouched");
        EXPECT_TRUE(TCellFormat::FormatNumber(c.value, c.code, text)) << c.code;
        EXPECT_EQ(text.toStdString(), c.text) << c.code << " " << c.value;
    }

    // What it cannot show faithfully it leaves to General: conditions, fractions, numerals.
    for (const char *code : {"[>100]0;0.00", "# ?/?", "[DBNum1]General", "0.0 kg", "[<0]\"负\"0"}) {
        // Each of these codes makes FormatNumber return false even for the plain value 1.5, and
        // the sentinel must survive untouched.
        QString text = QStringLiteral("untouched");
        EXPECT_FALSE(TCellFormat::FormatNumber(1.5, code, text)) << code;
        EXPECT_EQ(text, QStringLiteral("untouched")) << code;
    }
    // Id 4 has a built-in number code, while id 0 (General) and the date id 14 give an empty code.
    EXPECT_EQ(TCellFormat::BuiltInCode(4), "#,##0.00");
    EXPECT_EQ(TCellFormat::BuiltInCode(0), "");
    EXPECT_EQ(TCellFormat::BuiltInCode(14), "") << "a date id: dates have their own path";
}

// Serials count days from 0 = 1899-12-30, so 45366 is 2024-03-15, and the fraction is the time of
// day. Rounding is to the second: 0.999999999 × 86400 ≈ 86399.9999 s rounds to 86400 and carries
// into 03-16. Serials of -1 and 3e6 fall outside the shown range and keep their General number, as
// does any serial under kind None.
TEST(CellFormat, DateTextFollowsTheKindAndRoundsToTheSecond)
{
    const struct {
        double serial;
        TDateKind kind;
        const char *text;
    } cases[] = {
        {45366, TDateKind::Date, "2024-03-15"},
        {45366.5, TDateKind::Date, "2024-03-15"},
        {45293.5729166667, TDateKind::DateTime, "2024-01-02 13:45:00"},
        {45366.999999999, TDateKind::DateTime, "2024-03-16 00:00:00"}, // rounding carries into the day
        {0.354166666666667, TDateKind::Time, "08:30:00"},
        {0, TDateKind::Date, "1899-12-30"},
        {2958465, TDateKind::Date, "9999-12-31"},
        {-1, TDateKind::Date, "-1"}, // no date before the base: shown as its number
        {3e6, TDateKind::Date, "3000000"},
        {45366, TDateKind::None, "45366"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCellFormat::DateText(c.serial, c.kind).toStdString(), c.text) << c.serial;
}

// Parsing inverts DateText: "T06:00:00Z" adds 6/24 = 0.25 and ".500" adds 0.5 / 86400 of a day,
// while a bare time is a fraction of one day, 18:00 → 0.75. A non-leap 29 February, hour 25,
// trailing characters, day-first order and empty text are all rejected.
TEST(CellFormat, ParseDateTextReadsTheFormsReadersProduce)
{
    const struct {
        const char *text;
        bool ok;
        double serial;
        TDateKind kind;
    } cases[] = {
        {"2024-03-15", true, 45366, TDateKind::Date},
        {"2024-03-15 12:00:00", true, 45366.5, TDateKind::DateTime},
        {"2024-03-15T06:00:00Z", true, 45366.25, TDateKind::DateTime},
        {"2024-03-15T06:00:00.500", true, 45366.25 + 0.5 / 86400, TDateKind::DateTime},
        {"18:00:00", true, 0.75, TDateKind::Time},
        {"1899-12-30", true, 0, TDateKind::Date},
        {"2023-02-29", false, 0, TDateKind::None},
        {"2024-03-15 25:00:00", false, 0, TDateKind::None},
        {"2024-03-15x", false, 0, TDateKind::None},
        {"15/03/2024", false, 0, TDateKind::None},
        {"", false, 0, TDateKind::None},
    };
    for (const auto &c : cases) {
        // The serial starts at -1 so that a success which left it unset fails the comparison; for
        // failures only the return value is checked.
        double serial = -1;
        TDateKind kind = TDateKind::None;
        ASSERT_EQ(TCellFormat::ParseDateText(c.text, serial, kind), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(serial, c.serial, 1e-9) << c.text;
            EXPECT_EQ(kind, c.kind) << c.text;
        }
    }
}

// Date letters count only outside quotes and brackets, so the d of [Red] and the letters of "day"
// are ignored. An mm next to h or ss is minutes, which makes "h:mm" and "mm:ss" Time.
TEST(CellFormat, FormatCodesAreToldApartFromNumbers)
{
    const struct {
        const char *code;
        TDateKind kind;
    } cases[] = {
        {"General", TDateKind::None},
        {"0.00", TDateKind::None},
        {"#,##0.00_);[Red]\\(#,##0.00\\)", TDateKind::None}, // "d" of [Red] is a colour
        {"0.00E+00", TDateKind::None},
        {"\"day\"0", TDateKind::None},                       // letters in quotes are literal
        {"@", TDateKind::None},
        {"yyyy-mm-dd", TDateKind::Date},
        {"yyyy\"年\"m\"月\"d\"日\"", TDateKind::Date},
        {"[$-804]yyyy/m/d;@", TDateKind::Date},
        {"mmm-yy", TDateKind::Date},
        {"yyyy-mm-dd hh:mm:ss", TDateKind::DateTime},
        {"m/d/yy h:mm AM/PM", TDateKind::DateTime},
        {"h:mm", TDateKind::Time},                           // "mm" next to hours is minutes
        {"mm:ss", TDateKind::Time},
        {"[h]:mm:ss", TDateKind::Time},
        {"h:mm AM/PM", TDateKind::Time},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCellFormat::FormatCodeKind(c.code), c.kind) << c.code;
    // BuiltInKind sorts built-in ids the same way: 0 none, 14 date, 22 date and time, 46 time, 58
    // an East Asian date.
    EXPECT_EQ(TCellFormat::BuiltInKind(0), TDateKind::None);
    EXPECT_EQ(TCellFormat::BuiltInKind(14), TDateKind::Date);
    EXPECT_EQ(TCellFormat::BuiltInKind(22), TDateKind::DateTime);
    EXPECT_EQ(TCellFormat::BuiltInKind(46), TDateKind::Time);
    EXPECT_EQ(TCellFormat::BuiltInKind(58), TDateKind::Date); // East Asian "m月d日"
}

} // namespace
