#include "core/office/CellFormat.h"

#include <QDate>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

// Serial of 9999-12-31, the last day a workbook can show.
constexpr double kLastSerial = 2958465.0;
constexpr double kWholeLimit = 1e15;

QDate SerialBase() { return QDate(1899, 12, 30); }

QString Ascii(const char *first, const char *last)
{
    return QString::fromLatin1(first, static_cast<qsizetype>(last - first));
}

bool ReadDigits(std::string_view text, size_t pos, size_t count, int &out)
{
    if (pos + count > text.size())
        return false;
    int v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// "HH:MM:SS" with an optional fraction of a second, then the end of the text or a zone
// designator, which is ignored: a workbook's dates carry no zone of their own.
bool ReadTime(std::string_view text, size_t pos, double &seconds)
{
    int h = 0, m = 0, s = 0;
    if (!ReadDigits(text, pos, 2, h) || text.size() < pos + 8 || text[pos + 2] != ':' || !ReadDigits(text, pos + 3, 2, m)
        || text[pos + 5] != ':' || !ReadDigits(text, pos + 6, 2, s))
        return false;
    if (h > 23 || m > 59 || s > 59)
        return false;
    double frac = 0;
    size_t i = pos + 8;
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
            frac += (text[i] - '0') * scale;
    }
    if (i < text.size() && text[i] != 'Z' && text[i] != '+' && text[i] != '-')
        return false;
    seconds = h * 3600.0 + m * 60.0 + s + frac;
    return true;
}

} // namespace

QString TCellFormat::NumberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    if (std::fabs(value) < kWholeLimit && value == std::trunc(value))
        return QString::number(static_cast<qint64>(value));

    // The suites show at most 15 significant digits, so 0.1 + 0.2 reads "0.3", as typed.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    double rounded = value;
    std::from_chars(buf, res.ptr, rounded);
    const double mag = std::fabs(rounded);
    if (mag < kWholeLimit && rounded == std::trunc(rounded))
        return QString::number(static_cast<qint64>(rounded));
    if (mag >= 1e-9 && mag < kWholeLimit)
        res = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed);
    else
        res = std::to_chars(buf, buf + sizeof buf, rounded);
    return Ascii(buf, res.ptr);
}

QString TCellFormat::DateText(double serial, TDateKind kind)
{
    if (kind == TDateKind::None || !(serial >= 0 && serial < kLastSerial + 1))
        return NumberText(serial);
    const qint64 secs = std::llround(serial * 86400.0);
    const qint64 days = secs / 86400;
    const int sod = static_cast<int>(secs % 86400);
    const QString time = QString::asprintf("%02d:%02d:%02d", sod / 3600, sod / 60 % 60, sod % 60);
    if (kind == TDateKind::Time)
        return time;
    const QDate d = SerialBase().addDays(days);
    const QString date = QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
    return kind == TDateKind::Date ? date : date + QLatin1Char(' ') + time;
}

bool TCellFormat::ParseDateText(std::string_view text, double &serial, TDateKind &kind)
{
    double seconds = 0;
    if (text.size() >= 8 && text[2] == ':') {
        if (!ReadTime(text, 0, seconds))
            return false;
        serial = seconds / 86400.0;
        kind = TDateKind::Time;
        return true;
    }
    int y = 0, mo = 0, d = 0;
    if (!ReadDigits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !ReadDigits(text, 5, 2, mo) || text[7] != '-'
        || !ReadDigits(text, 8, 2, d))
        return false;
    const QDate date(y, mo, d);
    if (!date.isValid())
        return false;
    kind = TDateKind::Date;
    if (text.size() > 10) {
        if ((text[10] != ' ' && text[10] != 'T') || !ReadTime(text, 11, seconds))
            return false;
        kind = TDateKind::DateTime;
    }
    serial = static_cast<double>(SerialBase().daysTo(date)) + seconds / 86400.0;
    return true;
}

TDateKind TCellFormat::BuiltInKind(int numFmtId)
{
    if ((numFmtId >= 14 && numFmtId <= 17) || (numFmtId >= 27 && numFmtId <= 31) || numFmtId == 36
        || (numFmtId >= 50 && numFmtId <= 54) || numFmtId == 57 || numFmtId == 58)
        return TDateKind::Date;
    if (numFmtId == 22)
        return TDateKind::DateTime;
    if ((numFmtId >= 18 && numFmtId <= 21) || (numFmtId >= 32 && numFmtId <= 35) || (numFmtId >= 45 && numFmtId <= 47)
        || numFmtId == 55 || numFmtId == 56)
        return TDateKind::Time;
    return TDateKind::None;
}

TDateKind TCellFormat::FormatCodeKind(std::string_view code)
{
    bool year = false, month = false, day = false, hour = false, second = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        switch (c) {
        case '"': { // literal text
            const size_t end = code.find('"', i + 1);
            i = end == std::string_view::npos ? code.size() : end;
            break;
        }
        case '\\': // escaped character
        case '_':  // space as wide as the next character
        case '*':  // fill with the next character
            ++i;
            break;
        case '[': { // colour, condition, locale; [h] [mm] [ss] are elapsed times
            const size_t end = code.find(']', i + 1);
            const std::string_view inner = code.substr(i + 1, end == std::string_view::npos ? 0 : end - i - 1);
            if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string_view::npos) {
                hour = hour || inner.find_first_of("hH") != std::string_view::npos;
                second = true;
            }
            i = end == std::string_view::npos ? code.size() : end;
            break;
        }
        case 'A':
        case 'a': // AM/PM and A/P name no date part
            if (code.substr(i, 5) == "AM/PM" || code.substr(i, 5) == "am/pm")
                i += 4;
            else if (code.substr(i, 3) == "A/P" || code.substr(i, 3) == "a/p")
                i += 2;
            break;
        case 'y': case 'Y': year = true; break;
        case 'd': case 'D': day = true; break;
        case 'm': case 'M': month = true; break;
        case 'h': case 'H': hour = true; break;
        case 's': case 'S': second = true; break;
        default: break;
        }
    }
    // "m" is minutes next to hours or seconds ("h:mm", "mm:ss") and a month otherwise.
    const bool hasDate = year || day || (month && !hour && !second);
    const bool hasTime = hour || second;
    if (hasDate)
        return hasTime ? TDateKind::DateTime : TDateKind::Date;
    return hasTime ? TDateKind::Time : TDateKind::None;
}

std::string_view TCellFormat::BuiltInCode(int numFmtId)
{
    switch (numFmtId) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "\"¥\"#,##0;\"¥\"\\-#,##0";
    case 6: return "\"¥\"#,##0;[Red]\"¥\"\\-#,##0";
    case 7: return "\"¥\"#,##0.00;\"¥\"\\-#,##0.00";
    case 8: return "\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ??" "/??"; // two literals: "??/" would be a trigraph
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 41: return "_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ";
    case 42: return "_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ ";
    case 43: return "_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ";
    case 44: return "_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ ";
    case 48: return "##0.0E+0";
    default: return {};
    }
}

namespace {

// One piece of a number format section.
struct TToken
{
    enum Kind { Digit, Point, Comma, Percent, Exponent, Literal, General } kind;
    char ch = 0;     // the placeholder (0 # ?) or the exponent sign (+ -)
    QString literal; // Literal
};

// Length of the UTF-8 sequence that starts with `lead`.
size_t Utf8Length(unsigned char lead)
{
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The sections of a format: split at ';' outside quotes, brackets and escapes.
std::vector<std::string_view> SplitSections(std::string_view code)
{
    std::vector<std::string_view> sections;
    size_t start = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const size_t end = code.find('"', i + 1);
            i = end == std::string_view::npos ? code.size() : end;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const size_t end = code.find(']', i + 1);
            i = end == std::string_view::npos ? code.size() : end;
        } else if (c == ';') {
            sections.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(code.substr(start));
    return sections;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

void AddLiteral(std::vector<TToken> &tokens, const QString &text)
{
    if (!tokens.empty() && tokens.back().kind == TToken::Literal)
        tokens.back().literal += text;
    else
        tokens.push_back({TToken::Literal, 0, text});
}

// Breaks a section into tokens; false for what FormatNumber does not show.
bool Tokenize(std::string_view s, std::vector<TToken> &tokens)
{
    bool point = false;
    bool exponent = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const size_t n = std::min(Utf8Length(c), s.size() - i);
            AddLiteral(tokens, QString::fromUtf8(s.data() + i, static_cast<qsizetype>(n)));
            i += n - 1;
            continue;
        }
        switch (c) {
        case '"': {
            const size_t end = s.find('"', i + 1);
            const size_t stop = end == std::string_view::npos ? s.size() : end;
            AddLiteral(tokens, QString::fromUtf8(s.data() + i + 1, static_cast<qsizetype>(stop - i - 1)));
            i = stop;
            break;
        }
        case '\\':
            if (i + 1 < s.size()) {
                const size_t n = std::min(Utf8Length(static_cast<unsigned char>(s[i + 1])), s.size() - i - 1);
                AddLiteral(tokens, QString::fromUtf8(s.data() + i + 1, static_cast<qsizetype>(n)));
                i += n;
            }
            break;
        case '_': // room as wide as the next character: a blank
            AddLiteral(tokens, QStringLiteral(" "));
            if (i + 1 < s.size())
                i += std::min(Utf8Length(static_cast<unsigned char>(s[i + 1])), s.size() - i - 1);
            break;
        case '*': // fills the cell's width with the next character: nothing in a text
            if (i + 1 < s.size())
                i += std::min(Utf8Length(static_cast<unsigned char>(s[i + 1])), s.size() - i - 1);
            break;
        case '[': {
            const size_t end = s.find(']', i + 1);
            if (end == std::string_view::npos)
                return false;
            const std::string_view inner = s.substr(i + 1, end - i - 1);
            if (!inner.empty() && inner[0] == '$') {
                // A currency and locale block: the symbol before the locale id is shown.
                const size_t dash = inner.find('-');
                AddLiteral(tokens, QString::fromUtf8(inner.data() + 1,
                                                     static_cast<qsizetype>((dash == std::string_view::npos
                                                                                 ? inner.size()
                                                                                 : dash) - 1)));
            } else if (inner.empty() || inner.find_first_of("<>=") != std::string_view::npos ||
                       StartsWithNoCase(inner, "DBNum") || StartsWithNoCase(inner, "NatNum")) {
                return false; // conditions and spelled-out numerals
            }
            // Anything else names a colour, which a text has none of.
            i = end;
            break;
        }
        case '0':
        case '#':
        case '?':
            tokens.push_back({TToken::Digit, static_cast<char>(c), {}});
            break;
        case '.':
            if (point || exponent)
                AddLiteral(tokens, QStringLiteral("."));
            else
                tokens.push_back({TToken::Point, 0, {}});
            point = true;
            break;
        case ',':
            tokens.push_back({TToken::Comma, 0, {}});
            break;
        case '%':
            tokens.push_back({TToken::Percent, 0, {}});
            break;
        case 'E':
        case 'e':
            if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-') && !exponent) {
                tokens.push_back({TToken::Exponent, s[i + 1], {}});
                exponent = true;
                ++i;
                break;
            }
            return false;
        case 'G':
        case 'g':
            if (StartsWithNoCase(s.substr(i), "General")) {
                tokens.push_back({TToken::General, 0, {}});
                i += 6;
                break;
            }
            return false;
        case ' ': case '$': case '-': case '+': case '(': case ')': case ':': case '!': case '^':
        case '&': case '\'': case '~': case '{': case '}': case '<': case '>': case '=':
            AddLiteral(tokens, QString(QChar(char16_t(c))));
            break;
        default:
            return false; // fractions, text (@), letters of no number format
        }
    }
    return true;
}

// `value` (>= 0) rounded half away from zero to `decimals` places at the 15 significant
// digits a spreadsheet keeps: the integer digits without leading zeros ("" for zero) and
// exactly `decimals` fraction digits.
void RoundDigits(double value, int decimals, std::string &whole, std::string &fraction)
{
    whole.clear();
    fraction.assign(static_cast<size_t>(decimals), '0');
    if (!(value > 0))
        return;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    const size_t e = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i) {
        if (sci[i] != '.')
            digits += sci[i];
    }
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    // digits = d0 d1 d2 ..., value = d0.d1d2... * 10^exponent: the point stands after
    // exponent + 1 digits.
    int point = exponent + 1;
    if (point < 0) {
        digits.insert(0, static_cast<size_t>(-point), '0');
        point = 0;
    }
    const size_t keep = static_cast<size_t>(point + decimals);
    if (digits.size() < keep)
        digits.append(keep - digits.size(), '0');
    if (digits.size() > keep) {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            size_t i = keep;
            while (i > 0 && digits[i - 1] == '9')
                digits[--i] = '0';
            if (i == 0) {
                digits.insert(0, 1, '1');
                ++point;
            } else {
                ++digits[i - 1];
            }
        }
    }
    whole = digits.substr(0, static_cast<size_t>(point));
    fraction = digits.substr(static_cast<size_t>(point));
    const size_t first = whole.find_first_not_of('0');
    whole = first == std::string::npos ? std::string() : whole.substr(first);
}

// Fills the integer placeholders of `tokens` [begin, end) from the right with `digits`; the
// leftmost placeholder takes the digits left over. Literals stay where they stand.
QString PlaceWhole(const std::vector<TToken> &tokens, size_t begin, size_t end, const std::string &digits,
                   bool grouping)
{
    QString out;
    qsizetype next = static_cast<qsizetype>(digits.size()); // digits[next - 1] is the next to place
    size_t leftmost = end;
    for (size_t i = begin; i < end; ++i) {
        if (tokens[i].kind == TToken::Digit) {
            leftmost = i;
            break;
        }
    }
    for (size_t i = end; i-- > begin;) {
        const TToken &t = tokens[i];
        if (t.kind == TToken::Literal) {
            out.prepend(t.literal);
        } else if (t.kind == TToken::Digit) {
            if (next > 0)
                out.prepend(QChar(char16_t(digits[static_cast<size_t>(--next)])));
            else if (t.ch == '0')
                out.prepend(u'0');
            else if (t.ch == '?')
                out.prepend(u' ');
            if (i == leftmost && next > 0) {
                out.prepend(QString::fromLatin1(digits.data(), next));
                next = 0;
            }
        }
    }
    if (leftmost == end && next > 0)
        out.prepend(QString::fromLatin1(digits.data(), next)); // ".00": the digits still show
    if (grouping) {
        // Only placeholders here (checked by the caller): group the digits by three.
        QString grouped;
        int run = 0;
        for (qsizetype i = out.size(); i-- > 0;) {
            const QChar c = out.at(i);
            if (c.isDigit()) {
                if (run > 0 && run % 3 == 0)
                    grouped.prepend(u',');
                ++run;
            }
            grouped.prepend(c);
        }
        out = grouped;
    }
    return out;
}

// Fills the fraction placeholders of `tokens` [begin, end) from the left with `digits`;
// trailing zeros of # placeholders go, those of ? placeholders become blanks.
QString PlaceFraction(const std::vector<TToken> &tokens, size_t begin, size_t end, const std::string &digits)
{
    std::vector<char> shown; // per placeholder: the digit, a blank or nothing (0)
    size_t k = 0;
    for (size_t i = begin; i < end; ++i) {
        if (tokens[i].kind == TToken::Digit)
            shown.push_back(k < digits.size() ? digits[k++] : '0');
    }
    k = shown.size();
    std::vector<char> kinds;
    for (size_t i = begin; i < end; ++i) {
        if (tokens[i].kind == TToken::Digit)
            kinds.push_back(tokens[i].ch);
    }
    while (k > 0 && shown[k - 1] == '0' && kinds[k - 1] != '0') {
        shown[k - 1] = kinds[k - 1] == '?' ? ' ' : 0;
        --k;
    }
    QString out;
    k = 0;
    for (size_t i = begin; i < end; ++i) {
        if (tokens[i].kind == TToken::Literal) {
            out += tokens[i].literal;
        } else if (tokens[i].kind == TToken::Digit) {
            if (shown[k] != 0)
                out += QChar(char16_t(shown[k]));
            ++k;
        }
    }
    return out;
}

bool RenderSection(double value, bool minus, std::string_view section, QString &text)
{
    std::vector<TToken> tokens;
    if (!Tokenize(section, tokens))
        return false;
    const auto general = std::find_if(tokens.begin(), tokens.end(), [](const TToken &t) { return t.kind == TToken::General; });
    const bool hasDigits = std::any_of(tokens.begin(), tokens.end(), [](const TToken &t) { return t.kind == TToken::Digit; });
    QString out;
    if (general != tokens.end()) {
        if (hasDigits)
            return false;
        for (const TToken &t : tokens)
            out += t.kind == TToken::General ? TCellFormat::NumberText(value) : t.literal;
    } else if (!hasDigits) {
        for (const TToken &t : tokens)
            out += t.kind == TToken::Percent ? QStringLiteral("%") : t.literal;
    } else {
        // The number's part of the section runs from its first to its last placeholder.
        size_t first = tokens.size(), last = 0;
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i].kind == TToken::Digit) {
                first = std::min(first, i);
                last = i;
            }
        }
        size_t pointAt = tokens.size(), expAt = tokens.size();
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i].kind == TToken::Point && pointAt == tokens.size())
                pointAt = i;
            if (tokens[i].kind == TToken::Exponent)
                expAt = i;
        }
        const size_t mantissaEnd = std::min(expAt, last + 1);
        const size_t wholeEnd = std::min(pointAt, mantissaEnd);
        // Commas: between integer placeholders they group thousands; right after the last
        // integer placeholder each one divides by 1000; anywhere else they are text.
        bool grouping = false;
        int scale = 0;
        size_t lastWholeDigit = first;
        for (size_t i = first; i < wholeEnd; ++i) {
            if (tokens[i].kind == TToken::Digit)
                lastWholeDigit = i;
        }
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i].kind != TToken::Comma)
                continue;
            const bool afterNumber = i > first && (tokens[i - 1].kind == TToken::Digit || tokens[i - 1].kind == TToken::Comma);
            if (i > first && i < lastWholeDigit)
                grouping = true;
            else if (afterNumber && (i + 1 >= tokens.size() || tokens[i + 1].kind != TToken::Digit))
                ++scale;
            else
                tokens[i] = {TToken::Literal, 0, QStringLiteral(",")};
        }
        if (grouping) {
            for (size_t i = first; i < wholeEnd; ++i) {
                if (tokens[i].kind == TToken::Literal)
                    return false; // text between grouped digits: no faithful place for it
            }
        }
        int decimals = 0;
        for (size_t i = pointAt; i < mantissaEnd; ++i)
            decimals += tokens[i].kind == TToken::Digit ? 1 : 0;
        const int percents = static_cast<int>(std::count_if(tokens.begin(), tokens.end(),
                                                            [](const TToken &t) { return t.kind == TToken::Percent; }));
        double x = value * std::pow(100.0, percents) / std::pow(1000.0, scale);

        int exponent = 0;
        if (expAt != tokens.size()) {
            int wholePlaces = 0;
            for (size_t i = first; i < wholeEnd; ++i)
                wholePlaces += tokens[i].kind == TToken::Digit ? 1 : 0;
            wholePlaces = std::max(wholePlaces, 1);
            if (x > 0) {
                exponent = static_cast<int>(std::floor(std::log10(x)));
                if (wholePlaces > 1) // engineering: exponents in steps of the integer places
                    exponent = static_cast<int>(std::floor(double(exponent) / wholePlaces)) * wholePlaces;
                std::string w, f;
                RoundDigits(x / std::pow(10.0, exponent), decimals, w, f);
                if (static_cast<int>(w.size()) > (wholePlaces > 1 ? wholePlaces : 1))
                    exponent += wholePlaces > 1 ? wholePlaces : 1; // 9.999 rounded up to 10.00
                x /= std::pow(10.0, exponent);
            }
        }
        std::string whole, fraction;
        RoundDigits(x, decimals, whole, fraction);

        const auto shownAround = [&out](const TToken &t) {
            if (t.kind == TToken::Literal)
                out += t.literal;
            else if (t.kind == TToken::Percent)
                out += u'%';
            else if (t.kind == TToken::Point)
                out += u'.';
        };
        for (size_t i = 0; i < std::min(first, pointAt); ++i)
            shownAround(tokens[i]);
        out += PlaceWhole(tokens, first, wholeEnd, whole, grouping);
        if (pointAt < mantissaEnd) {
            out += u'.';
            out += PlaceFraction(tokens, pointAt + 1, mantissaEnd, fraction);
        }
        if (expAt != tokens.size()) {
            out += u'E';
            if (exponent < 0)
                out += u'-';
            else if (tokens[expAt].ch == '+')
                out += u'+';
            int places = 0;
            size_t i = expAt + 1;
            for (; i <= last; ++i)
                places += tokens[i].kind == TToken::Digit && tokens[i].ch == '0' ? 1 : 0;
            out += QString::number(std::abs(exponent)).rightJustified(places, u'0');
        }
        for (size_t i = last + 1; i < tokens.size(); ++i)
            shownAround(tokens[i]);
    }
    text = out.trimmed();
    if (minus)
        text.prepend(u'-');
    return true;
}

} // namespace

bool TCellFormat::FormatNumber(double value, std::string_view code, QString &text)
{
    if (!std::isfinite(value))
        return false;
    if (code == "@") { // a text format shows a number as General
        text = NumberText(value);
        return true;
    }
    const std::vector<std::string_view> sections = SplitSections(code);
    if (sections.size() > 4)
        return false;
    const size_t numeric = std::min<size_t>(sections.size(), 3);
    if (value < 0 && numeric >= 2)
        return sections[1].empty() ? (text.clear(), true) : RenderSection(-value, false, sections[1], text);
    if (value == 0 && numeric >= 3)
        return sections[2].empty() ? (text.clear(), true) : RenderSection(0, false, sections[2], text);
    if (sections[0].empty() && numeric >= 2) {
        text.clear();
        return true;
    }
    return RenderSection(std::fabs(value), value < 0, sections[0], text);
}
