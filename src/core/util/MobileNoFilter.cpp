#include "core/util/MobileNoFilter.h"

#include "core/util/MobileNoScanner.h"

#include <QRegularExpression>

namespace {

constexpr qsizetype kMobileLength = 11;

// \d without Unicode properties: ASCII digits only, so full-width digits never count.
bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Blanks and control characters, as stripped around a typed or imported value.
bool IsBlank(char16_t c)
{
    return c <= u' ';
}

} // namespace

bool TMobileNoFilter::IsMobileNo(QStringView no)
{
    qsizetype begin = 0;
    qsizetype end = no.size();
    while (begin < end && IsBlank(no[begin].unicode()))
        ++begin;
    while (end > begin && IsBlank(no[end - 1].unicode()))
        --end;
    if (end - begin != kMobileLength || no[begin] != u'1')
        return false;
    for (qsizetype i = begin + 1; i < end; ++i) {
        if (!IsAsciiDigit(no[i].unicode()))
            return false;
    }
    return true;
}

bool TMobileNoFilter::Filter(QStringView text, QStringList &list, TMobileNoSet &taken)
{
    TMobileNoScanner(list, taken).ScanText(text);
    return false;
}

void TMobileNoFilter::AddLine(QStringView line, QStringList &list, TMobileNoSet &taken)
{
    if (line.size() == kMobileLength) {
        if (IsMobileNo(line) && taken.insert(line))
            list.append(line.toString());
    } else if (line.size() > kMobileLength) {
        Filter(line, list, taken);
    }
}

bool TMobileNoFilter::FindStr(const QString &substr, const QString &str)
{
    const QRegularExpression re(substr);
    return re.isValid() && re.match(str).hasMatch();
}

QString TMobileNoFilter::Replace(const QString &str, const QString &oldstr, const QString &repstr)
{
    const QRegularExpression re(oldstr, QRegularExpression::CaseInsensitiveOption);
    if (!re.isValid())
        return str;
    // Built by hand rather than with QString::replace, which would read "\1" in a customer's
    // field value as a back-reference.
    QString result;
    qsizetype last = 0;
    bool matched = false;
    auto it = re.globalMatch(str);
    while (it.hasNext()) {
        matched = true;
        const QRegularExpressionMatch m = it.next();
        result.append(QStringView(str).mid(last, m.capturedStart() - last));
        result.append(repstr);
        last = m.capturedEnd();
    }
    if (!matched)
        return str;
    result.append(QStringView(str).mid(last));
    return result;
}
