#include "PhoneAreaSim.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

namespace
{
struct TPlace
{
    const char16_t *prefix;
    const char16_t *province;
    const char16_t *city;
    const char16_t *sp;
};

// A few number segments, enough for demos and tests.
const TPlace kPlaces[] = {
    {u"1380013", u"北京", u"北京", u"中国移动"},
    {u"1390139", u"广东", u"广州", u"中国移动"},
    {u"1860000", u"上海", u"上海", u"中国联通"},
    {u"1890571", u"浙江", u"杭州", u"中国电信"},
};

struct TReply
{
    int status = 200;
    QByteArray body;
    int delayMs = 0;
};
} // namespace

struct TPhoneAreaSim::TImpl
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    // When set, this answers every request, whatever its path, in place of the table lookup.
    std::optional<TReply> reply;
    QStringList targets;
};

TPhoneAreaSim::TPhoneAreaSim()
    : d(std::make_unique<TImpl>())
{
    TImpl *impl = d.get();
    d->server.Get(".*", [impl](const httplib::Request &req, httplib::Response &res) {
        std::optional<TReply> reply;
        {
            std::lock_guard lock(impl->mutex);
            impl->targets.append(QString::fromStdString(req.target));
            // The reply is copied out under the lock, so the delay sleep below holds no lock and
            // SetReply, ClearReply or Targets can run meanwhile.
            reply = impl->reply;
        }
        if (!reply) {
            reply = TReply();
            if (req.path == "/phonearea.php")
                reply->body = TableAnswer(QString::fromStdString(req.get_param_value("number")));
            else
                reply->status = 404;
        }
        if (reply->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply->delayMs));
        res.status = reply->status;
        res.set_content(reply->body.toStdString(), "application/json; charset=utf-8");
    });
    d->port = d->server.bind_to_any_port("127.0.0.1");
    httplib::Server *raw = &d->server;
    d->thread = std::thread([raw] { raw->listen_after_bind(); });
    // stop() only takes effect once the accept loop runs.
    for (int waited = 0; !raw->is_running() && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TPhoneAreaSim::~TPhoneAreaSim()
{
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

QString TPhoneAreaSim::UrlPrefix() const
{
    return u"http://127.0.0.1:"_s + QString::number(d->port) + u'/';
}

void TPhoneAreaSim::SetReply(int status, const QByteArray &body, int delayMs)
{
    std::lock_guard lock(d->mutex);
    d->reply = TReply{status, body, delayMs};
}

void TPhoneAreaSim::ClearReply()
{
    std::lock_guard lock(d->mutex);
    d->reply.reset();
}

QStringList TPhoneAreaSim::Targets() const
{
    std::lock_guard lock(d->mutex);
    return d->targets;
}

QByteArray TPhoneAreaSim::TableAnswer(const QString &number)
{
    QJsonObject data{{u"province"_s, QString()}, {u"city"_s, QString()}, {u"sp"_s, QString()}};
    // The first matching prefix wins; a number matching none, or an absent "number" parameter,
    // keeps the empty strings and still gets code 0.
    for (const TPlace &p : kPlaces) {
        if (number.startsWith(QString::fromUtf16(p.prefix))) {
            data = {{u"province"_s, QString::fromUtf16(p.province)},
                    {u"city"_s, QString::fromUtf16(p.city)},
                    {u"sp"_s, QString::fromUtf16(p.sp)}};
            break;
        }
    }
    // For "13800138000" this gives {"code":0,"data":{"city":"北京","province":"北京","sp":"中国移动"}},
    // with the keys sorted by QJsonObject.
    return QJsonDocument(QJsonObject{{u"code"_s, 0}, {u"data"_s, data}}).toJson(QJsonDocument::Compact);
}
