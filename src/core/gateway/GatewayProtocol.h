#pragma once

#include "core/gateway/GatewayTypes.h"
#include "core/gateway/HttpTransport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// The gateway's wire format as pure functions: building query texts, reading answers.
/// Nothing here does I/O, so every function can be tested and fuzzed without a server.
namespace GatewayProtocol
{
/// Sections of "errmsgs.ini", one per operation family.
inline QString SectionSubmit() { return QStringLiteral("Func_BatchSendSMNormal"); }
inline QString SectionQueryBalance() { return QStringLiteral("Func_QueryBalance"); }
inline QString SectionChangePswd() { return QStringLiteral("Func_ChangePswd"); }
inline QString SectionQueryReport() { return QStringLiteral("Func_QueryReport"); }
inline QString SectionQueryReply() { return QStringLiteral("Func_QueryReply"); }
inline QString SectionAgentUserManage() { return QStringLiteral("Func_AgentUserManage"); }
inline QString SectionAgentRecharge() { return QStringLiteral("Func_AgentRecharge"); }
inline QString SectionQueryAgentReport() { return QStringLiteral("Func_QueryAgentReport"); }

/// The character set whose bytes a form's values are percent-encoded in.
enum class TFormCharset
{
    Utf8,
    Gbk, ///< code page 936: the form the gateway decodes as GBK
};

/// The bytes of `value` in `charset`, percent-encoded: A-Z a-z 0-9 and *@._-$!'() stay, a
/// space becomes "+", every other byte becomes %XX (upper case).
QString EncodeValue(const QString &value, TFormCharset charset = TFormCharset::Utf8);

/// Builds "key=value&key=value..." in the order the pairs are added; every value is encoded
/// with EncodeValue so that "&", "+" and "%" in a value reach the gateway as typed.
class TQueryText final
{
public:
    explicit TQueryText(TFormCharset charset = TFormCharset::Utf8) : m_charset(charset) {}
    TQueryText &Add(const QString &key, const QString &value);
    QString Text() const { return m_text; }
    /// The same text with the value of "pswd" (and "newPswd") replaced by "***", for logs.
    QString Masked() const { return m_masked; }

private:
    TFormCharset m_charset;
    QString m_text;
    QString m_masked;
};

/// Host, port and path of a URL, as the GBK request form connects with them.
struct TUrlParts
{
    QString host;
    int port = 80;
    QString path = QStringLiteral("/");
    bool secure = false; ///< the URL began with "https://" (port defaults to 443)
};

/// Removes a leading "http://" (any case; "https://" likewise, with port 443), takes the host
/// up to the first "/" and the path from there, then a ":port" off the host (the default port
/// when it is not a decimal number).
TUrlParts SplitUrl(const QString &url);

/// Splits at CR, LF or CR LF. A final break makes no empty last line; an empty line in
/// between is kept.
QStringList SplitLines(const QString &text);

/// The status text lookup GetErrMsg provides: (section, status) -> text.
using TErrMsgLookup = std::function<QString(const QString &section, const QString &status)>;

/// Text for a request that brought no answer: "未知错误(errno: -1)" for -1, otherwise
/// "请求服务器失败(errno: N)".
QString GetRequestErrMsg(int code);

/// Result of the common answer check.
struct TStatusCheck
{
    QString error;     ///< empty when the status field is "0"
    QStringList lines; ///< every line of the answer, the status line first
    /// The lines after the status line.
    QStringList DataLines() const { return lines.mid(1); }
};

/// Examines an answer: empty -> request failure text for `errorCode`; first line without ","
/// -> "未知错误(errno: -1)"; second comma-separated field "0" -> success; any other second
/// field is the gateway's status, looked up in `section`.
TStatusCheck CheckStatusLine(const QString &response, int errorCode, const QString &section,
                             const TErrMsgLookup &errMsg);

/// What a submission's answer says of the batch, once the request may have reached the
/// gateway. Only a well-formed status line (a time field, a comma, a whole-number status) with a
/// status other than 0 is a refusal, and a 4xx, which the web server gives before the gateway
/// sees the batch (a wrong path). Everything else after the request went out (a 5xx, an empty
/// body, a body that is no status line, an answer cut off, a time-out) leaves open whether the
/// gateway took the batch. `statusOk`: CheckStatusLine found status 0.
TSubmitOutcome JudgeSubmitAnswer(const THttpResult &answer, bool statusOk);

/// Whether `line` is a gateway status line with a refusing status.
bool IsRefusingStatusLine(const QString &line);

/// Words for an answer after which a submission's result is unknown, with what came back
/// ("服务器返回 HTTP 500", "应答无法识别：“<html>…”").
QString UnreadableAnswerText(const THttpResult &answer);

/// Product lines: at least three fields -> ID, Balance, Name (untrimmed); shorter lines skipped.
QList<TSmsProductInfo> ParseProducts(const QStringList &dataLines);

/// "Name，余量Balance条" per product, joined by "；".
QString ProductsSummary(const QList<TSmsProductInfo> &products);

/// "yyyyMMddHHmmss" -> "yyyy-MM-dd HH:mm:ss" (cut by position); any other length -> "".
QString FormatGatewayTime(const QString &text);

/// Report lines: at least five fields, an eight-character date and whole-number counts (an
/// empty count is 0). A line that is none of these is skipped and counted; the others are
/// kept. No data line at all is an empty report.
TReportLines ParseReportRows(const QStringList &dataLines);

/// Reply lines: sender, receiving number, time, text; at least four fields, numbers and text
/// trimmed. The text is everything after the third comma, so a reply that contains commas is
/// kept whole. Shorter lines are skipped and counted.
TReplyLines ParseReplyRows(const QStringList &dataLines);

/// Agent report lines of `subAccount`: at least six fields, an eight-character date, a second
/// field equal to `subAccount` and whole-number counts. Lines of other sub-accounts are left
/// out; malformed lines are skipped and counted.
TAgentReportLines ParseAgentReportRows(const QStringList &dataLines, const QString &subAccount);

/// Sub-account lines: at least four fields, each trimmed. nullopt when there is no data line.
std::optional<QList<TSubAccountInfo>> ParseSubAccounts(const QStringList &dataLines);

/// Sub-account product lines of `subAccount` only: at least four fields, each trimmed.
/// nullopt when there is no data line.
std::optional<QList<TSubAccountProductInfo>> ParseSubAccountProducts(const QStringList &dataLines,
                                                                     const QString &subAccount);

/// Reads the INI text of "errmsgs.ini" (already decoded) and returns the value of `key` in
/// `section` (both compared without regard to case), or a null string when absent.
QString IniValue(const QString &iniText, const QString &section, const QString &key);

/// Decodes "errmsgs.ini" bytes: UTF-8 when they start with a BOM or are valid UTF-8, else GBK.
QString DecodeIniBytes(const QByteArray &bytes);

/// Decodes an answer body with the charset its Content-Type declared (may be empty): UTF-8
/// and the GB family are known; without a charset it is UTF-8 when valid, else GBK.
QString DecodeBody(const QByteArray &body, const QString &charset);
} // namespace GatewayProtocol
