#include "gui/app/UrlOpener.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace {

class TDesktopUrlOpener final : public TUrlOpener
{
public:
    void Open(const QUrl &url) override { QDesktopServices::openUrl(url); }
};

TUrlOpener *g_installed = nullptr;

} // namespace

TUrlOpener &TUrlOpener::Instance()
{
    static TDesktopUrlOpener desktop;
    return g_installed ? *g_installed : desktop;
}

void TUrlOpener::Install(TUrlOpener *opener)
{
    g_installed = opener;
}

QUrl QQChatUrl(const QString &qq)
{
    QUrl url;
    url.setScheme(QStringLiteral("tencent"));
    url.setHost(QStringLiteral("message"));
    url.setPath(QStringLiteral("/"));
    // The number comes from a stored parameter; QUrlQuery encodes "&", "=" and "#" inside it,
    // so whatever it holds stays one query value.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("uin"), qq.trimmed());
    query.addQueryItem(QStringLiteral("Site"), QStringLiteral("-"));
    query.addQueryItem(QStringLiteral("Menu"), QStringLiteral("yes"));
    url.setQuery(query);
    return url;
}

QUrl WebSiteUrl(const QString &text)
{
    return QUrl::fromUserInput(text.trimmed());
}
