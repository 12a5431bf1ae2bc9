#pragma once

#include <QByteArray>
#include <QString>

/// What one request brought back: the answer text, or an error code when no text came.
struct THttpResult
{
    QString text;
    /// When `text` is empty: the HTTP status if the server answered other than 200, else the
    /// HTTP layer's error code (curl: 7 refused, 6 unknown host, 28 time-out), else 0.
    int errorCode = 0;
    /// Whether the request went out on a connection: after that, a failure without an answer
    /// (time-out, dropped connection) leaves open whether the server acted on it.
    bool requestSent = false;
};

/// Limits applied to every request.
struct THttpOptions
{
    int connectTimeoutMs = 15000;
    int totalTimeoutMs = 120000;
    /// Answers longer than this are abandoned (curl's write error, 23) instead of filling memory.
    qint64 maxResponseBytes = 32 * 1024 * 1024;
    /// Whether THttpTransport::AbortQueries stops this request. A batch submission keeps
    /// running: the send records its answer before the program ends.
    bool abortOnQuit = true;
};

/// The three request forms of the gateway, over libcurl. Each call makes and frees its own
/// handle: nothing (connection, cookie) outlives a request, and calls from several threads
/// at once are safe. Nothing is retried. TLS certificates are verified.
class THttpTransport final
{
public:
    /// POST of `query` as a UTF-8 form body ("application/x-www-form-urlencoded; charset=UTF-8").
    static THttpResult PostQuery(const QString &url, const QString &query, const THttpOptions &options);
    /// The same with the body already in UTF-8.
    static THttpResult PostBody(const QString &url, const QByteArray &body, const THttpOptions &options);
    /// GET of `url` + "?" + `query`.
    static THttpResult GetQuery(const QString &url, const QString &query, const THttpOptions &options);
    /// POST of `query` converted to code page 936, to the host, port and path that SplitUrl
    /// reads from `url`; the answer is read as UTF-8.
    static THttpResult PostQueryGbk(const QString &url, const QString &query, const THttpOptions &options);

    /// The program is quitting and no window waits for answers any more: every request under
    /// way whose options allow it stops within about a second, and later ones fail at once,
    /// with the HTTP layer's "aborted" code (42). Without this the thread pool would keep the
    /// closed program alive until the time-out of a gateway that does not answer.
    static void AbortQueries();
    /// Lets requests run again after AbortQueries.
    static void ResumeQueries();
};
