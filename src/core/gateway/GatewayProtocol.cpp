/*
 * Handles the text side of the gateway protocol. Request values are percent-encoded in GBK or
 * UTF-8 into a query string that keeps a masked copy, server URLs are split into host, port and
 * path, and answers are split into lines whose first line carries the status. CheckStatusLine and
 * JudgeSubmitAnswer turn that status, or the HTTP layer's code, into text or a submit outcome, and
 * the Parse functions read the comma-separated data lines after it, counting unreadable ones.
 * Bodies and INI bytes are decoded by their declared charset, otherwise as UTF-8 when valid,
 * otherwise as GBK.
 */
#include "core/gateway/GatewayProtocol.h"

#include "core/util/GbkCodec.h"
#include "core/gateway/GatewayTexts.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QVarLengthArray>

using namespace Qt::StringLiterals;

namespace GatewayProtocol
{
namespace
{
using TFields = QVarLengthArray<QStringView, 8>;

// The first `n` comma-separated fields of `line` (fewer when the line has fewer). Stops
// scanning after the n-th field, so a huge line with many commas costs no memory.
TFields FirstFields(QStringView line, int n)
{
    // "a,b,c" with n=2 gives "a" and "b". A line without a comma gives one field, the whole line,
    // so an empty line gives one empty field.
    TFields fields;
    qsizetype start = 0;
    while (fields.size() < n) {
        const qsizetype comma = line.indexOf(u',', start);
        if (comma < 0) {
            fields.append(line.mid(start));
            break;
        }
        fields.append(line.mid(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

// Everything after the (n-1)-th comma: the n-th field together with any commas that follow.
QStringView FieldsFrom(QStringView line, int n)
{
    // With n=4, "a,b,c,d,e" gives "d,e"; a line with fewer than three commas gives an empty view.
    qsizetype start = 0;
    for (int i = 1; i < n; ++i) {
        const qsizetype comma = line.indexOf(u',', start);
        if (comma < 0)
            return {};
        start = comma + 1;
    }
    return line.mid(start);
}

// An empty count is 0; otherwise a whole decimal number (spaces around it allowed).
std::optional<qint64> ParseCount(QStringView field)
{
    // Only a truly empty field reads as 0. A field of spaces alone trims to empty, fails
    // toLongLong and is unreadable.
    if (field.isEmpty())
        return 0;
    bool ok = false;
    const qint64 value = field.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// "yyyyMMdd" -> "yyyy-MM-dd", cut by position.
QString DashedDate(QStringView d)
{
    // Nothing here checks length or digits, so callers test for eight characters first.
    return d.mid(0, 4).toString() + u'-' + d.mid(4, 2) + u'-' + d.mid(6, 2);
}

// Reads the four counts of a report line starting at field `first` (0-based); false when one
// is not a whole number.
bool ReadCounts(const TFields &f, int first, qint64 *out[4])
{
    // Stops at the first bad count; the counts before it are already written into the row, which
    // the caller then drops.
    for (int i = 0; i < 4; ++i) {
        const auto v = ParseCount(f[first + i]);
        if (!v)
            return false;
        *out[i] = *v;
    }
    return true;
}

// Notes a data line that could not be read.
template <typename TRow>
void Skip(TParsedLines<TRow> &out, const QString &line)
{
    // skipped counts every bad line, but only the first one is kept, cut to 200 characters.
    if (out.skipped++ == 0)
        out.firstSkipped = line.left(200);
}

bool IsValidUtf8(const QByteArray &bytes)
{
    // The stateless decoder's hasError reports any malformed sequence once the bytes are decoded;
    // the decoded text itself is not needed.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    Q_UNUSED(ignored);
    return !decoder.hasError();
}

bool IsKept(uchar c)
{
    // These bytes go into the query unchanged: letters, digits and * @ . _ - $ ! ' ( ). Every
    // other byte is escaped.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '@' ||
           c == '.' || c == '_' || c == '-' || c == '$' || c == '!' || c == '\'' || c == '(' || c == ')';
}
} // namespace

QString EncodeValue(const QString &value, TFormCharset charset)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    // The value is encoded to bytes in the form's charset first, so one Chinese character becomes
    // several %XX escapes. "a b&" gives "a+b%26".
    const QByteArray bytes = charset == TFormCharset::Gbk ? TGbkCodec::Encode(value) : value.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<uchar>(ch);
        if (IsKept(c)) {
            out.append(QLatin1Char(ch));
        } else if (c == ' ') {
            out.append(u'+');
        } else {
            out.append(u'%');
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 0x0F]));
        }
    }
    return out;
}

TQueryText &TQueryText::Add(const QString &key, const QString &value)
{
    // Builds the real query and, alongside it, a copy whose pswd, newPswd and subPassword values
    // read "***". The key is added unencoded, and every pair after the first is preceded by "&".
    const QString sep = m_text.isEmpty() ? QString() : u"&"_s;
    const QString encoded = EncodeValue(value, m_charset);
    const bool secret = key == u"pswd" || key == u"newPswd" || key == u"subPassword";
    m_text += sep + key + u'=' + encoded;
    m_masked += sep + key + u'=' + (secret ? u"***"_s : encoded);
    return *this;
}

TUrlParts SplitUrl(const QString &url)
{
    TUrlParts parts;
    QString rest = url;
    if (rest.left(7).compare(u"http://", Qt::CaseInsensitive) == 0) {
        rest = rest.mid(7);
    } else if (rest.left(8).compare(u"https://", Qt::CaseInsensitive) == 0) {
        rest = rest.mid(8);
        parts.secure = true;
        parts.port = 443;
    }
    const qsizetype slash = rest.indexOf(u'/');
    if (slash >= 0) {
        parts.host = rest.left(slash);
        parts.path = rest.mid(slash);
    } else {
        parts.host = rest;
    }
    // A bracketed IPv6 address keeps its colons; the port follows the "]".
    const qsizetype bracket = parts.host.startsWith(u'[') ? parts.host.indexOf(u']') : -1;
    // For "[::1]:81" the search starts at the "]" (index 4), finds the colon at 5, reads port 81
    // and leaves the host as "[::1]".
    const qsizetype colon = parts.host.indexOf(u':', bracket < 0 ? 0 : bracket);
    if (colon >= 0) {
        bool ok = false;
        const int port = parts.host.mid(colon + 1).toInt(&ok, 10);
        parts.port = ok ? port : (parts.secure ? 443 : 80);
        parts.host.truncate(colon);
    }
    return parts;
}

QStringList SplitLines(const QString &text)
{
    // "\r", "\n" and "\r\n" each end a line: "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps
    // the empty line between. A final terminator adds no empty line, and empty text gives no
    // lines.
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

namespace {

// Words for an HTTP layer failure code ("连接超时" for 28); empty when there are none.
QString TransportFailureWords(int code)
{
    // The HTTP layer's codes (libcurl's numbering) that users meet, in words; HTTP statuses
    // (100 and above) and rarer codes keep the number alone.
    switch (code) {
    case 0: // a status 200 with nothing in it
    case 52:
        return u"服务器无应答"_s;
    case 1:
        return u"服务器地址的协议不受支持，请在登录窗口的“高级”中把地址改为 http:// 或 https:// 开头"_s;
    case 3:
        return u"服务器地址格式不正确，请在登录窗口的“高级”中检查服务器地址（如 sms.example.com:8080）"_s;
    case 5:
        return u"找不到代理服务器"_s;
    case 6:
        return u"找不到服务器，请检查服务器地址"_s;
    case 7:
        return u"无法连接服务器"_s;
    case 18:
    case 56:
        return u"连接中断"_s;
    case 23:
        return u"应答过大"_s;
    case 28:
        return S(GatewayTexts::ConnectTimeout);
    case 35:
    case 60:
        return u"安全连接失败"_s;
    default:
        return QString();
    }
}

} // namespace

// "请求服务器失败(errno: N)", with words for the common failures of the HTTP layer put before
// the code ("请求服务器失败：连接超时(errno: 28)"), so that a user can tell them apart.
QString GetRequestErrMsg(int code)
{
    // For 28 the result is the RequestFailed text, then "：" and the timeout words, then "(errno:
    // 28)". A code without words gets only the number.
    if (code == -1)
        return S(GatewayTexts::NoAnswer);
    const QString words = TransportFailureWords(code);
    return S(GatewayTexts::RequestFailed) + (words.isEmpty() ? QString() : u"："_s + words) + u"(errno: "_s + QString::number(code) +
           u')';
}

TStatusCheck CheckStatusLine(const QString &response, int errorCode, const QString &section,
                             const TErrMsgLookup &errMsg)
{
    // An empty response is described by errorCode alone. Otherwise lines holds every line of the
    // response, status line first, whatever the outcome, and a first line without a comma has no
    // status field.
    TStatusCheck result;
    if (response.isEmpty()) {
        result.error = GetRequestErrMsg(errorCode);
        return result;
    }
    result.lines = SplitLines(response);
    const QString first = result.lines.value(0);
    if (!first.contains(u',')) {
        result.error = S(GatewayTexts::NoAnswer);
        return result;
    }
    const TFields fields = FirstFields(first, 2);
    if (fields.size() < 2) {
        result.error = GetRequestErrMsg(-2);
        return result;
    }
    const QString status = fields[1].toString();
    if (status == u"0")
        return result;
    // A status other than "0" is looked up under section through errMsg, which may be empty. When
    // there is no text, the unknown-error text is used, and the status number is always appended.
    QString text = errMsg ? errMsg(section, status) : QString();
    if (text.isEmpty())
        text = S(GatewayTexts::UnknownError);
    result.error = text + u"(errno: "_s + status + u')';
    return result;
}

bool IsRefusingStatusLine(const QString &line)
{
    // The gateway writes "yyyyMMddHHmmss,status[,...]"; a status that is not a whole number, or
    // a first field that is no time, is not an answer we can read as a refusal.
    static const QRegularExpression re(u"^\\d*,(-?\\d+)(,.*)?$"_s);
    // "123,5" and ",-1" are refusals; "123,0", "abc,5" and "123,x" are not.
    const QRegularExpressionMatch m = re.match(line);
    return m.hasMatch() && m.captured(1) != u"0";
}

TSubmitOutcome JudgeSubmitAnswer(const THttpResult &answer, bool statusOk)
{
    // A passed status check wins, and a request never sent is refused. An empty answer is refused
    // only for HTTP 4xx; with text, only a readable nonzero status line refuses. Anything else
    // that may have reached the gateway stays Unknown.
    if (statusOk)
        return TSubmitOutcome::Accepted;
    if (!answer.requestSent)
        return TSubmitOutcome::Refused; // nothing reached the gateway
    if (answer.text.isEmpty())
        return answer.errorCode >= 400 && answer.errorCode < 500 ? TSubmitOutcome::Refused : TSubmitOutcome::Unknown;
    return IsRefusingStatusLine(SplitLines(answer.text).value(0)) ? TSubmitOutcome::Refused
                                                                   : TSubmitOutcome::Unknown;
}

QString UnreadableAnswerText(const THttpResult &answer)
{
    // The answer's own first line comes first, cut to 60 characters plus "…". Without text, a code
    // of 100 or more is an HTTP status, 0 is an empty answer, and anything else is an HTTP layer
    // failure.
    if (!answer.text.isEmpty()) {
        constexpr int kShown = 60;
        const QString first = SplitLines(answer.text).value(0);
        const QString shown = first.size() > kShown ? first.left(kShown) + u"…"_s : first;
        return S(GatewayTexts::UnreadableAnswer).arg(shown);
    }
    if (answer.errorCode >= 100)
        return S(GatewayTexts::HttpStatusAnswer).arg(answer.errorCode);
    if (answer.errorCode == 0)
        return S(GatewayTexts::EmptyAnswer);
    return GetRequestErrMsg(answer.errorCode);
}

QList<TSmsProductInfo> ParseProducts(const QStringList &dataLines)
{
    // A line with fewer than three fields is dropped without being counted; fields after the third
    // are ignored.
    QList<TSmsProductInfo> products;
    for (const QString &line : dataLines) {
        const TFields f = FirstFields(line, 3);
        if (f.size() < 3)
            continue;
        products.append({f[0].toString(), f[1].toString(), f[2].toString()});
    }
    return products;
}

QString ProductsSummary(const QList<TSmsProductInfo> &products)
{
    // A with balance 10 and B with 5 give "A，余量10条；B，余量5条"; no products give empty text.
    QString text;
    for (const TSmsProductInfo &p : products) {
        if (!text.isEmpty())
            text += u"；"_s;
        text += p.Name + u"，余量"_s + p.Balance + u"条"_s;
    }
    return text;
}

QString FormatGatewayTime(const QString &text)
{
    // Only exactly 14 characters are formatted, "yyyyMMddHHmmss" into "yyyy-MM-dd HH:mm:ss". Any
    // other length gives empty text, and digits are not checked.
    if (text.size() != 14)
        return {};
    return DashedDate(text) + u' ' + QStringView(text).mid(8, 2) + u':' + QStringView(text).mid(10, 2) + u':' +
           QStringView(text).mid(12, 2);
}

TReportLines ParseReportRows(const QStringList &dataLines)
{
    // Blank lines are passed over uncounted. A line needs five fields, an eight-character first
    // field and four whole counts, or it is counted as skipped.
    TReportLines out;
    for (const QString &line : dataLines) {
        if (line.trimmed().isEmpty())
            continue;
        const TFields f = FirstFields(line, 5);
        TQueryReportRow row;
        qint64 *counts[4] = {&row.TotalCount, &row.SendCount, &row.FailCount, &row.UnknownCount};
        if (f.size() < 5 || f[0].size() != 8 || !ReadCounts(f, 1, counts)) {
            Skip(out, line);
            continue;
        }
        row.SumDate = DashedDate(f[0]);
        out.rows.append(row);
    }
    return out;
}

TReplyLines ParseReplyRows(const QStringList &dataLines)
{
    // The fourth field comes from FieldsFrom, so commas after the third comma stay inside it. The
    // time is empty unless it has 14 characters.
    TReplyLines out;
    for (const QString &line : dataLines) {
        if (line.trimmed().isEmpty())
            continue;
        const TFields f = FirstFields(line, 4);
        if (f.size() < 4) {
            Skip(out, line);
            continue;
        }
        out.rows.append({f[0].trimmed().toString(), f[1].trimmed().toString(), FormatGatewayTime(f[2].toString()),
                         FieldsFrom(line, 4).trimmed().toString()});
    }
    return out;
}

TAgentReportLines ParseAgentReportRows(const QStringList &dataLines, const QString &subAccount)
{
    // Lines of another sub-account are left out before validation and are not counted as skipped;
    // the comparison is exact, with no trimming. Counts start at field 2, after the date and the
    // sub-account.
    TAgentReportLines out;
    for (const QString &line : dataLines) {
        if (line.trimmed().isEmpty())
            continue;
        const TFields f = FirstFields(line, 6);
        if (f.size() >= 2 && f[1] != subAccount)
            continue; // another sub-account's day
        TQueryAgentReportRow row;
        qint64 *counts[4] = {&row.TotalCount, &row.SendCount, &row.FailCount, &row.UnknownCount};
        if (f.size() < 6 || f[0].size() != 8 || !ReadCounts(f, 2, counts)) {
            Skip(out, line);
            continue;
        }
        row.SumDate = DashedDate(f[0]);
        row.SubAccount = f[1].toString();
        out.rows.append(row);
    }
    return out;
}

std::optional<QList<TSubAccountInfo>> ParseSubAccounts(const QStringList &dataLines)
{
    // No data lines at all give nullopt, while lines of which none has four fields give an empty
    // list, so the two cases stay apart.
    if (dataLines.isEmpty())
        return std::nullopt;
    QList<TSubAccountInfo> list;
    for (const QString &line : dataLines) {
        const TFields f = FirstFields(line, 4);
        if (f.size() < 4)
            continue;
        list.append({f[0].trimmed().toString(), f[1].trimmed().toString(), f[2].trimmed().toString(),
                     f[3].trimmed().toString()});
    }
    return list;
}

std::optional<QList<TSubAccountProductInfo>> ParseSubAccountProducts(const QStringList &dataLines,
                                                                     const QString &subAccount)
{
    // Works like ParseSubAccounts, then keeps only the rows whose trimmed subAccount equals
    // subAccount exactly.
    if (dataLines.isEmpty())
        return std::nullopt;
    QList<TSubAccountProductInfo> list;
    for (const QString &line : dataLines) {
        const TFields f = FirstFields(line, 4);
        if (f.size() < 4)
            continue;
        TSubAccountProductInfo info{f[0].trimmed().toString(), f[1].trimmed().toString(), f[2].trimmed().toString(),
                                    f[3].trimmed().toString()};
        if (info.subAccount == subAccount)
            list.append(info);
    }
    return list;
}

QString IniValue(const QString &iniText, const QString &section, const QString &key)
{
    // Section and key match in any case, and the first match wins. Keys before any header are
    // never read, and a header without "]" takes the rest of the line as its name. Matching quotes
    // around a value are removed, and a missing key gives the same empty text as an empty value.
    bool inSection = false;
    for (const QString &raw : SplitLines(iniText)) {
        const QStringView line = QStringView(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            const QStringView name = close < 0 ? line.mid(1) : line.mid(1, close - 1);
            inSection = name.trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QStringView value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value.toString();
    }
    return {};
}

QString DecodeIniBytes(const QByteArray &bytes)
{
    // A UTF-8 byte-order mark decides at once and is dropped. Otherwise bytes that decode as UTF-8
    // without error, plain ASCII included, are read as UTF-8, and the rest as GBK.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return TGbkCodec::Decode(bytes);
}

QString DecodeBody(const QByteArray &body, const QString &charset)
{
    // The declared charset wins: the UTF-8 names and the GBK-family names go straight to their
    // decoders, and any other name goes to QStringDecoder if it knows it. With no name, or an
    // unknown one, the body is sniffed as in DecodeIniBytes.
    const QString cs = charset.trimmed().toLower();
    if (cs == u"utf-8" || cs == u"utf8")
        return QString::fromUtf8(body);
    if (cs == u"gbk" || cs == u"gb2312" || cs == u"gb18030" || cs == u"cp936")
        return TGbkCodec::Decode(body);
    if (!cs.isEmpty()) {
        QStringDecoder decoder(cs.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    if (IsValidUtf8(body))
        return QString::fromUtf8(body);
    return TGbkCodec::Decode(body);
}
} // namespace GatewayProtocol
