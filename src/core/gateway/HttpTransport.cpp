/*
 * Sends the gateway's HTTP requests through libcurl, which Curl() loads and initialises on first
 * use. Each public THttpTransport call fills a TRequest (method, URL, body, Content-Type header,
 * answer decoding) and hands it to Perform. Perform runs one blocking transfer on a fresh handle
 * and turns the outcome into a THttpResult: a curl error code, a non-200 HTTP status as errorCode,
 * or the decoded body. A process-wide flag, set by AbortQueries and cleared by ResumeQueries,
 * stops requests whose options ask for it, both before they start and while they run.
 */
#include "core/gateway/HttpTransport.h"

#include "core/gateway/GatewayProtocol.h"
#include "core/util/GbkCodec.h"

#include <QRegularExpression>

#include "core/app/LogHandler.h"

#include <QLibrary>

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

using namespace Qt::StringLiterals;

namespace
{
// libcurl, and the twenty-odd libraries it brings (TLS, Kerberos, LDAP, ...), is loaded on the
// first request rather than when the program starts: nothing needs it before the user signs in,
// and loading it with the program made every start about 30 ms slower.
struct TCurl
{
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// Casts the symbol to the pointer type `F`, which the TCurl fields take from the real libcurl
// declarations, so calls through it use the declared signatures.
template <typename F>
bool Resolve(QLibrary &library, const char *name, F &out)
{
    out = reinterpret_cast<F>(library.resolve(name));
    return out != nullptr;
}

/// The loaded and initialised library, or null when it cannot be had (logged once).
const TCurl *Curl()
{
    static TCurl curl;
    static bool loaded = false;
    static std::once_flag once;
    // call_once makes the loading happen once even when requests start on several threads. A
    // failure is final for the process: every later call gets null.
    std::call_once(once, [] {
        // libcurl.so.4 here; the names a Windows build's copy goes by after it.
        static QLibrary library;
        for (const QString &name : {u"curl"_s, u"libcurl-4"_s, u"libcurl"_s}) {
            // Version 4 for "curl" asks for the versioned file name; -1 leaves the other names
            // unversioned.
            library.setFileNameAndVersion(name, name == u"curl" ? 4 : -1);
            if (library.load())
                break;
        }
        if (!library.isLoaded()) {
            TLogHandler::Warn(u"http: libcurl cannot be loaded: "_s + library.errorString());
            return;
        }
        // The && chain stops at the first missing symbol, so curl_global_init runs only when all
        // eight functions were found.
        loaded = Resolve(library, "curl_global_init", curl.global_init) &&
                 Resolve(library, "curl_easy_init", curl.easy_init) &&
                 Resolve(library, "curl_easy_setopt", curl.easy_setopt) &&
                 Resolve(library, "curl_easy_perform", curl.easy_perform) &&
                 Resolve(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                 Resolve(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                 Resolve(library, "curl_slist_append", curl.slist_append) &&
                 Resolve(library, "curl_slist_free_all", curl.slist_free_all) &&
                 curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (!loaded)
            TLogHandler::Warn(u"http: libcurl lacks a function or did not start"_s);
    });
    return loaded ? &curl : nullptr;
}

struct TSink
{
    QByteArray body;
    qint64 limit = 0;
};

size_t WriteBody(char *data, size_t size, size_t count, void *userdata)
{
    auto *sink = static_cast<TSink *>(userdata);
    // The size is checked before appending, so the body never exceeds the limit; a limit of 0
    // refuses any non-empty body.
    const size_t n = size * count;
    if (sink->body.size() + static_cast<qint64>(n) > sink->limit)
        return 0; // curl ends the transfer with CURLE_WRITE_ERROR
    sink->body.append(data, static_cast<qsizetype>(n));
    return n;
}

// The proxy settings of the environment apply, but never to the loopback interface.
QByteArray NoProxyList()
{
    QByteArray list = qgetenv("no_proxy");
    if (list.isEmpty())
        list = qgetenv("NO_PROXY");
    if (!list.isEmpty())
        list += ',';
    return list + "localhost,127.0.0.1,::1";
}

QString CharsetOf(const char *contentType)
{
    if (!contentType)
        return {};
    // For text/plain; charset="GBK" the capture is GBK; a quote, a ";" or whitespace ends the
    // name.
    static const QRegularExpression re(u"charset\\s*=\\s*\"?([^\";\\s]+)"_s, QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(contentType));
    return m.hasMatch() ? m.captured(1) : QString();
}

enum class TMethod { Get, Post };

struct TRequest
{
    TMethod method = TMethod::Get;
    QByteArray url;
    QByteArray body;
    const char *contentType = nullptr;
    bool forceUtf8 = false; // the GBK form reads every answer as UTF-8
};

std::atomic<bool> g_abortQueries{false};

// Called by libcurl often while data moves and about once a second while it waits; a non-zero
// answer ends the transfer.
int AbortWhenQuitting(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return g_abortQueries.load() ? 1 : 0;
}

THttpResult Perform(const TRequest &req, const THttpOptions &options)
{
    THttpResult result;
    // An already set flag fails the request before any handle is made, with the same code a
    // callback abort gives.
    if (options.abortOnQuit && g_abortQueries.load()) {
        result.errorCode = CURLE_ABORTED_BY_CALLBACK;
        return result;
    }
    const TCurl *api = Curl();
    CURL *curl = api ? api->easy_init() : nullptr;
    if (!curl) {
        result.errorCode = CURLE_FAILED_INIT;
        return result;
    }
    TSink sink;
    sink.limit = options.maxResponseBytes;
    const QByteArray noProxy = NoProxyList();

    curl_slist *headers = nullptr;
    if (req.contentType)
        headers = api->slist_append(headers, req.contentType);
    headers = api->slist_append(headers, "Expect:"); // no 100-continue round trip for large bodies

    api->easy_setopt(curl, CURLOPT_URL, req.url.constData());
    api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    api->easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeoutMs));
    api->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    api->easy_setopt(curl, CURLOPT_NOPROXY, noProxy.constData());
    api->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    api->easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (options.abortOnQuit) {
        api->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbortWhenQuitting);
        api->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (req.method == TMethod::Post) {
        api->easy_setopt(curl, CURLOPT_POST, 1L);
        api->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
        // libcurl does not copy CURLOPT_POSTFIELDS, so req.body must stay alive until easy_perform
        // returns.
        api->easy_setopt(curl, CURLOPT_POSTFIELDS, req.body.constData());
    } else {
        api->easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = api->easy_perform(curl);
    long status = 0;
    char *contentType = nullptr;
    // Status and content type are read only after a finished transfer. The content-type string
    // belongs to the handle, so it is decoded before easy_cleanup below.
    if (rc == CURLE_OK) {
        api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        api->easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    }
    long requestBytes = 0;
    api->easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
    // Read even after a failure: a non-zero request size means bytes went out, which tells a
    // time-out after sending apart from a connect failure.
    result.requestSent = requestBytes > 0;
    if (rc != CURLE_OK) {
        result.errorCode = static_cast<int>(rc);
    } else if (status != 200) {
        result.errorCode = static_cast<int>(status);
    } else {
        result.text = req.forceUtf8 ? QString::fromUtf8(sink.body)
                                    : GatewayProtocol::DecodeBody(sink.body, CharsetOf(contentType));
    }
    api->slist_free_all(headers);
    api->easy_cleanup(curl);
    return result;
}
} // namespace

THttpResult THttpTransport::PostQuery(const QString &url, const QString &query, const THttpOptions &options)
{
    // The query is sent as UTF-8 bytes, matching the charset the header declares.
    return PostBody(url, query.toUtf8(), options);
}

THttpResult THttpTransport::PostBody(const QString &url, const QByteArray &body, const THttpOptions &options)
{
    TRequest req;
    req.method = TMethod::Post;
    req.url = url.toUtf8();
    req.body = body;
    req.contentType = "Content-Type: application/x-www-form-urlencoded; charset=UTF-8";
    return Perform(req, options);
}

THttpResult THttpTransport::GetQuery(const QString &url, const QString &query, const THttpOptions &options)
{
    TRequest req;
    // The query is appended unchanged after "?", so it must already be percent-encoded.
    req.url = (url + u'?' + query).toUtf8();
    return Perform(req, options);
}

THttpResult THttpTransport::PostQueryGbk(const QString &url, const QString &query, const THttpOptions &options)
{
    const GatewayProtocol::TUrlParts parts = GatewayProtocol::SplitUrl(url);
    TRequest req;
    req.method = TMethod::Post;
    req.url = ((parts.secure ? u"https://"_s : u"http://"_s) + parts.host + u':' + QString::number(parts.port) +
               parts.path)
                  .toUtf8();
    req.body = TGbkCodec::Encode(query);
    req.contentType = "Content-Type: application/x-www-form-urlencoded";
    req.forceUtf8 = true;
    return Perform(req, options);
}

void THttpTransport::AbortQueries()
{
    // Only requests whose options set abortOnQuit notice the flag, and it stays set until
    // ResumeQueries.
    g_abortQueries.store(true);
}

void THttpTransport::ResumeQueries()
{
    g_abortQueries.store(false);
}
