#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

/// A loopback stand-in for the number-location web service: answers GET
/// "/phonearea.php?number=<digits>" with {"data":{"province":..,"city":..,"sp":..}} from a small
/// table of number prefixes, or with a fixed reply set by a test. Serves on 127.0.0.1 at a free
/// port for the life of the object.
class TPhoneAreaSim final
{
public:
    TPhoneAreaSim();
    ~TPhoneAreaSim();
    TPhoneAreaSim(const TPhoneAreaSim &) = delete;
    TPhoneAreaSim &operator=(const TPhoneAreaSim &) = delete;

    /// "http://127.0.0.1:PORT/", the service's base address.
    QString UrlPrefix() const;

    /// Every later request gets HTTP `status` with `body` (after `delayMs`), whatever it asks.
    void SetReply(int status, const QByteArray &body, int delayMs = 0);
    /// Back to answering from the table.
    void ClearReply();

    /// The request targets received ("/phonearea.php?number=13800138000"), in order.
    QStringList Targets() const;

    /// The answer the table gives for `number`: a known prefix gives its place, any other
    /// number "data" with empty members.
    static QByteArray TableAnswer(const QString &number);

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};
