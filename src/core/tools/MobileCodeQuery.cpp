/*
 * Looks up a mobile number's province, city and carrier. Query builds the address with Url and
 * sends it through THttpTransport as a path and a query string. It turns the transport's status
 * into NotFound or Failed and hands a status-200 body to ParseAnswer. OutcomeText gives the user's
 * message and OfflineCarrier answers from the database without a network.
 */
#include "core/tools/MobileCodeQuery.h"

#include "core/db/Database.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace {

using TResult = TMobileCodeQuery::TResult;

// Makes a Failed result whose location stays empty; detail carries the reason for the log.
TResult Failed(const QString &detail)
{
    TResult r;
    r.outcome = TResult::Outcome::Failed;
    r.detail = detail;
    return r;
}

/// A member that is a string or a number, as text; nothing for a missing member, null, a
/// boolean, an array or an object.
bool ReadText(const QJsonObject &data, const QString &key, QString &text)
{
    // A missing key gives an undefined value, which is neither string nor double, so it ends in
    // false.
    const QJsonValue v = data.value(key);
    if (v.isString()) {
        text = v.toString();
        return true;
    }
    if (v.isDouble()) {
        text = v.toVariant().toString();
        return true;
    }
    return false;
}

} // namespace

THttpOptions TMobileCodeQuery::DefaultOptions()
{
    THttpOptions options;
    // 10 s to connect, 15 s for the whole request and a response cap of 1 MiB.
    options.connectTimeoutMs = 10000;
    options.totalTimeoutMs = 15000;
    options.maxResponseBytes = 1024 * 1024;
    return options;
}

QString TMobileCodeQuery::Url(const QString &baseUrl, const QString &number)
{
    QString base = baseUrl.trimmed();
    if (!base.endsWith(u'/'))
        base += u'/';
    return base + u"phonearea.php?number="_s + number;
}

TResult TMobileCodeQuery::Query(const QString &baseUrl, const QString &number, const THttpOptions &options)
{
    const QString url = Url(baseUrl, number);
    // The address is cut at its first '?': the path goes as the address and the rest as the query
    // string.
    const qsizetype q = url.indexOf(u'?');
    const THttpResult http = THttpTransport::GetQuery(url.left(q), url.mid(q + 1), options);
    // The transport gives text only for status 200; otherwise errorCode is the HTTP status
    // (100 and above) or the HTTP layer's own code (below 100).
    if (http.errorCode >= 200 && http.errorCode < 300) {
        TResult r;
        r.outcome = TResult::Outcome::NotFound;
        r.detail = u"HTTP %1"_s.arg(http.errorCode);
        return r;
    }
    // Any other status of 100 or above, such as 404 or 500, is a failure.
    if (http.errorCode >= 100)
        return Failed(u"HTTP %1"_s.arg(http.errorCode));
    if (http.errorCode != 0)
        return Failed(u"request error %1"_s.arg(http.errorCode));
    // An errorCode of 0 means status 200 with a body to read.
    return ParseAnswer(http.text);
}

TResult TMobileCodeQuery::ParseAnswer(const QString &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return Failed(u"answer is not JSON: "_s + error.errorString());
    if (!doc.isObject())
        return Failed(u"answer is not a JSON object"_s);
    const QJsonValue data = doc.object().value(u"data"_s);
    if (!data.isObject())
        return Failed(u"answer has no object \"data\""_s);
    TResult r;
    const QJsonObject d = data.toObject();
    if (!ReadText(d, u"province"_s, r.location.province) || !ReadText(d, u"city"_s, r.location.city) ||
        !ReadText(d, u"sp"_s, r.location.sp))
        return Failed(u"answer lacks province, city or sp"_s);
    r.outcome = TResult::Outcome::Found;
    return r;
}

QString TMobileCodeQuery::OutcomeText(TResult::Outcome outcome)
{
    switch (outcome) {
    case TResult::Outcome::Found:
        return {};
    case TResult::Outcome::NotFound:
        return u"未查询到结果！"_s;
    case TResult::Outcome::Failed:
        return u"查询失败！"_s;
    }
    return {};
}

QString TMobileCodeQuery::OfflineCarrier(Database &db, const QString &number)
{
    // Empty prefixes are left out because they would match every number; with prefixes "138" and
    // "1380", 13800000000 gets "1380", and equal lengths go to the lowest ID.
    Statement q(db, u"select t.Name from MobileNetCodes c join MobileTypes t on t.ID=c.TypeId "
                    "where c.NetCode<>'' and substr(?,1,length(c.NetCode))=c.NetCode "
                    "order by length(c.NetCode) desc,c.ID limit 1"_s);
    // A failed bind or no matching row gives the empty carrier.
    if (!q.bind(1, number) || !q.step())
        return {};
    return q.columnText(0);
}
