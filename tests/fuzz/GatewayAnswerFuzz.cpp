// libFuzzer target: arbitrary bytes as a gateway answer, through the body decoding, the status
// check and every answer parser; the same bytes as a URL and as an "errmsgs.ini" file.

#include "core/gateway/GatewayProtocol.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;
using namespace GatewayProtocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString text = DecodeBody(bytes, QString());
    const TStatusCheck check =
        CheckStatusLine(text, 0, u"Func_QueryBalance"_s, [](const QString &, const QString &) { return QString(); });
    const QStringList lines = check.DataLines();
    ProductsSummary(ParseProducts(lines));
    ParseReportRows(lines);
    ParseReplyRows(lines);
    ParseAgentReportRows(lines, lines.value(0).section(u',', 1, 1));
    ParseSubAccounts(lines);
    ParseSubAccountProducts(lines, lines.value(0).section(u',', 0, 0));
    FormatGatewayTime(text.left(14));
    SplitUrl(text);
    IniValue(DecodeIniBytes(bytes), u"Func_QueryBalance"_s, u"101"_s);
    EncodeValue(text);
    DecodeBody(bytes, u"gbk"_s);
    return 0;
}
