#include "core/gateway/ServerAddress.h"

TServerAddress ParseServerAddress(const QString &text)
{
    TServerAddress address;
    QString rest = text.trimmed();
    for (const QString &scheme : {QStringLiteral("http://"), QStringLiteral("https://")}) {
        if (rest.startsWith(scheme, Qt::CaseInsensitive)) {
            address.Protocol = scheme;
            rest = rest.mid(scheme.size());
            break;
        }
    }
    // The request address is ServerIp + "/" + the operation's path: a "/" kept here would
    // double it.
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    address.ServerIp = rest.trimmed();
    return address;
}
