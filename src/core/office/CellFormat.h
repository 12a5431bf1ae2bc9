#pragma once

#include <QString>

#include <string_view>

/// How a number format shows a cell's number: as a plain number, or as a calendar date,
/// a date with a time of day, or a time of day alone.
enum class TDateKind : unsigned char { None, Date, DateTime, Time };

/// Rendering of cell values into the text a user sees, shared by the .xls and .xlsx readers
/// so both give the same text for the same workbook. Date serials count days since
/// 1899-12-30; the fraction is the time of day.
class TCellFormat final
{
public:
    /// A number as a user sees it: whole numbers below 1e15 in full ("13800138000", never
    /// "1.38E+10" or "13800138000.0"); other numbers rounded to 15 significant digits (as the
    /// spreadsheet suites show them) and written in the shortest form without an exponent
    /// where that stays readable.
    static QString NumberText(double value);

    /// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or "HH:mm:ss" for `kind`; the serial is rounded to
    /// the second. A serial outside 0 .. 9999-12-31 has no date: it is shown as a number.
    static QString DateText(double serial, TDateKind kind);

    /// Reads "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss[.fff][Z]" or "HH:mm:ss"
    /// into a serial; false for anything else.
    static bool ParseDateText(std::string_view text, double &serial, TDateKind &kind);

    /// What a number format shows: built-in format ids (14-22, 45-47 and the East Asian date
    /// and time ids 27-36, 50-58) or, for a custom format, its code.
    static TDateKind BuiltInKind(int numFmtId);
    static TDateKind FormatCodeKind(std::string_view code);

    /// The code of a built-in number format that shows a number (ids 1-13, 37-44, 48; the
    /// currency and accounting ids as the Chinese edition of the suites writes them, with "¥");
    /// empty for General, text and date ids and for ids that are not built in.
    static std::string_view BuiltInCode(int numFmtId);

    /// `value` shown by the number format `code` (UTF-8, as stored in the workbook) as a
    /// spreadsheet shows it: sections for positive, negative and zero numbers, digit
    /// placeholders 0 # ?, thousands separators and scaling commas, decimals rounded half away
    /// from zero at the 15 significant digits the suites keep, percent, scientific notation,
    /// currency and locale blocks ([$¥-804]), colours, quoted and escaped literals and General.
    /// Padding (_x) and fill (*x) become blanks that are trimmed at both ends. False, with
    /// `text` untouched, for what it cannot show faithfully: conditions ([>100]), fractions,
    /// Chinese numerals ([DBNum1]), text sections (@) and unknown letters.
    static bool FormatNumber(double value, std::string_view code, QString &text);
};
