#pragma once

#include <QString>

/// The gateway address as a user types it, in its stored form.
struct TServerAddress
{
    QString Protocol; ///< "http://" or "https://" when the text began with one, else empty
    QString ServerIp; ///< host, optionally ":port" (and a path), without scheme or final "/"
};

/// Reads the forms users type for the gateway address, the same in the sign-in dialog and the
/// command-line tool: "host", "host:port", each with or without "http://" or "https://" in
/// front (any letter case), one or more "/" after and blanks around. ServerIp is empty when
/// nothing is left of the address.
TServerAddress ParseServerAddress(const QString &text);
