#pragma once

#include "core/gateway/HttpTransport.h"

#include <QString>

class Database;

/// Asks the outside number-location web service for the province, city and carrier of a
/// mobile number: one GET of "<base address>phonearea.php?number=<digits>" whose JSON answer
/// holds the object "data" with the strings "province", "city" and "sp".
///
/// Query() blocks for the whole request: call it off the user-interface thread.
class TMobileCodeQuery final
{
public:
    TMobileCodeQuery() = delete;

    /// The system parameter holding the service's base address (a setting of the settings
    /// dialog). There is no built-in service: empty until the user names one.
    static QString ParamName() { return QStringLiteral("MobileCodeUrl"); }
    static QString DefaultBaseUrl() { return QString(); }
    /// The service answers quickly or not at all; a dead address must not keep the user waiting.
    static THttpOptions DefaultOptions();

    struct TLocation
    {
        QString province;
        QString city;
        QString sp; ///< the carrier
    };

    struct TResult
    {
        enum class Outcome {
            Found,    ///< `location` holds the answer
            NotFound, ///< the service answered with a success status other than 200
            Failed,   ///< no usable answer; `detail` says why (for the log)
        };
        Outcome outcome = Outcome::Failed;
        TLocation location;
        QString detail;
    };

    /// The request URL for `number` (the base address gets a "/" when it lacks one).
    static QString Url(const QString &baseUrl, const QString &number);
    /// Runs the request and reads its answer.
    static TResult Query(const QString &baseUrl, const QString &number, const THttpOptions &options = DefaultOptions());
    /// Reads an answer of HTTP status 200: Found when the body is a JSON object whose "data"
    /// object has the three members as strings or numbers, else Failed.
    static TResult ParseAnswer(const QString &body);
    /// The message for a result that is not Found ("未查询到结果！" or "查询失败！").
    static QString OutcomeText(TResult::Outcome outcome);

    /// The carrier of `number` (移动, 联通, 电信, ...) by the longest number prefix of
    /// MobileNetCodes that begins it, named by MobileTypes; empty when no prefix matches or the
    /// tables cannot be read. Needs no network: the answer when no service is set or it fails.
    static QString OfflineCarrier(Database &db, const QString &number);
};
