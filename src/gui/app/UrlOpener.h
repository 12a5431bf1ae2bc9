#pragma once

#include <QString>
#include <QUrl>

/// Hands a link to the desktop (browser, chat client). Tests install a recording fake so that
/// a click on a link opens nothing on the machine running them.
class TUrlOpener
{
public:
    TUrlOpener() = default;
    virtual ~TUrlOpener() = default;
    TUrlOpener(const TUrlOpener &) = delete;
    TUrlOpener &operator=(const TUrlOpener &) = delete;

    virtual void Open(const QUrl &url) = 0;

    static TUrlOpener &Instance();
    /// Installs `opener` (not owned); nullptr goes back to the desktop.
    static void Install(TUrlOpener *opener);
};

/// The chat link of the QQ desktop client for `qq`: tencent://message/?uin=…&Site=-&Menu=yes.
QUrl QQChatUrl(const QString &qq);

/// A web address as typed by the operator ("www.x.com" or "http://www.x.com").
QUrl WebSiteUrl(const QString &text);
