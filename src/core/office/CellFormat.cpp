#include "core/office/CellFormat.h"

#include <QDate>

#include <charconv>
#include <cmath>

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
