#include "core/gateway/HttpTransport.h"

#include "core/gateway/GatewayProtocol.h"
#include "core/util/GbkCodec.h"

#include <QRegularExpression>

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

using namespace Qt::StringLiterals;

namespace
{
void EnsureCurlInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TSink
{
    QByteArray body;
    qint64 limit = 0;
};

size_t WriteBody(char *data, size_t size, size_t count, void *userdata)
{
    auto *sink = static_cast<TSink *>(userdata);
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
    EnsureCurlInit();
    THttpResult result;
    if (options.abortOnQuit && g_abortQueries.load()) {
        result.errorCode = CURLE_ABORTED_BY_CALLBACK;
        return result;
    }
    CURL *curl = curl_easy_init();
    if (!curl) {
        result.errorCode = CURLE_FAILED_INIT;
        return result;
    }
    TSink sink;
    sink.limit = options.maxResponseBytes;
    const QByteArray noProxy = NoProxyList();

    curl_slist *headers = nullptr;
    if (req.contentType)
        headers = curl_slist_append(headers, req.contentType);
    headers = curl_slist_append(headers, "Expect:"); // no 100-continue round trip for large bodies

    curl_easy_setopt(curl, CURLOPT_URL, req.url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (options.abortOnQuit) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbortWhenQuitting);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (req.method == TMethod::Post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, req.body.constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    char *contentType = nullptr;
    if (rc == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    }
    long requestBytes = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
    result.requestSent = requestBytes > 0;
    if (rc != CURLE_OK) {
        result.errorCode = static_cast<int>(rc);
    } else if (status != 200) {
        result.errorCode = static_cast<int>(status);
    } else {
        result.text = req.forceUtf8 ? QString::fromUtf8(sink.body)
                                    : GatewayProtocol::DecodeBody(sink.body, CharsetOf(contentType));
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}
} // namespace

THttpResult THttpTransport::PostQuery(const QString &url, const QString &query, const THttpOptions &options)
{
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
    g_abortQueries.store(true);
}

void THttpTransport::ResumeQueries()
{
    g_abortQueries.store(false);
}
