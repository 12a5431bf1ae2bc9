/*
 * Runs an HTTP server that stands in for an SMS gateway: each request is logged, decoded into form
 * parameters, matched against queued or standing faults, and answered from an in-memory set of
 * accounts loaded from JSON. Handle receives every GET and POST from the server thread, records
 * the request and picks a fault under the shared mutex, then either fakes a broken reply or calls
 * Answer, which reads and changes the account state under the same mutex. Every public accessor
 * also takes that mutex, so tests can inspect balances, passwords, requests and accepted numbers
 * while the server runs. Start binds and launches the listener thread; Stop wakes any delayed
 * handler, stops the server and joins the thread, and the destructor calls Stop.
 */
#include "GatewaySim.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <httplib.h>
#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

// Kept outside the anonymous namespace because Q_INIT_RESOURCE has to be used at global scope;
// ReadResource calls it before every resource read.
static void InitGatewaySimResources()
{
    Q_INIT_RESOURCE(gatewaysim);
}

namespace
{
// Status codes of this gateway (texts in the sample errmsgs.ini).
enum TStatus {
    Ok = 0,
    NoAccount = 101,
    BadPassword = 102,
    BadLength = 106,
    BadMobile = 107,
    BadMobileCount = 108,
    NoBalance = 109,
    NoProduct = 111,
    NotAgent = 112,
    SubExists = 113,
    NoSub = 114,
    BadParam = 115,
    BadNewPassword = 116,
};

struct TProduct
{
    QString id;
    QString name;
    qint64 balance = 0;
};

struct TSubProduct
{
    QString productId;
    QString productName;
    qint64 sendNum = 0;
};

struct TSub
{
    QString name, password, trueName, contactMobile, extno, signature;
    QList<TSubProduct> products;
};

struct TReport
{
    QString date, subAccount;
    qint64 total = 0, send = 0, fail = 0, unknown = 0;
};

struct TReply
{
    QString from, to, time, text;
};

struct TAccount
{
    QString name, password;
    bool agent = false;
    QList<TProduct> products;
    QList<TSub> subs;
    QList<TReport> reports;
    QList<TReport> agentReports;
    QList<TReply> replies;
};

// Contents of a file under ":/gatewaysim/", or an empty array when the resource cannot be opened,
// so a missing demo state simply fails to parse in LoadState.
QByteArray ReadResource(const QString &name)
{
    InitGatewaySimResources();
    QFile f(u":/gatewaysim/"_s + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Value 0 to 15 of one hexadecimal digit in either case; -1 for any other character, which
// DecodeFormPart uses to leave a malformed escape as literal text.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// GBK bytes as text through the C library's converter (the simulator does not use the
// client's own codec); a byte that does not convert becomes U+FFFD.
QString FromGbk(const QByteArray &bytes)
{
    // When the C library has no GBK converter, the bytes are read as Latin-1, one character per
    // byte.
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(bytes);
    QByteArray in = bytes;
    // Three output bytes per input byte is enough: a two-byte GBK character becomes at most three
    // UTF-8 bytes and an ASCII byte one, and the extra four cover a short input.
    QByteArray out(in.size() * 3 + 4, Qt::Uninitialized);
    char *src = in.data();
    size_t srcLeft = static_cast<size_t>(in.size());
    char *dst = out.data();
    size_t dstLeft = static_cast<size_t>(out.size());
    QByteArray utf8;
    // iconv returns (size_t)-1 on an unconvertible or cut-off sequence; the loop then keeps the
    // converted part, skips a single byte and restarts on an empty output buffer, so for example
    // the input 41 FF 42 gives "A", U+FFFD, "B".
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
            break;
        // An invalid or cut-off sequence: keep what converted, mark the byte, go on after it.
        utf8 += QByteArray(out.data(), dst - out.data()) + "\xEF\xBF\xBD";
        dst = out.data();
        dstLeft = static_cast<size_t>(out.size());
        ++src;
        --srcLeft;
    }
    // Flushes what the last, successful iconv call wrote; without this the text after the last bad
    // byte would be lost.
    utf8 += QByteArray(out.data(), dst - out.data());
    iconv_close(cd);
    return QString::fromUtf8(utf8);
}

// A form's %XX bytes are UTF-8, or GBK for the form sent without a charset (the one a
// gateway decodes as code page 936).
QString DecodeFormPart(const QByteArray &part, bool gbk)
{
    QByteArray out;
    out.reserve(part.size());
    // '+' becomes a space and %XX becomes one raw byte only when both digits are hex; bytes are
    // collected first and decoded as a whole, so a multi-byte character split over several escapes
    // decodes correctly.
    for (qsizetype i = 0; i < part.size(); ++i) {
        const char c = part.at(i);
        if (c == '+') {
            out.append(' ');
        } else if (c == '%' && i + 2 < part.size() && HexValue(part.at(i + 1)) >= 0 &&
                   HexValue(part.at(i + 2)) >= 0) {
            out.append(static_cast<char>(HexValue(part.at(i + 1)) * 16 + HexValue(part.at(i + 2))));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return gbk ? FromGbk(out) : QString::fromUtf8(out);
}

// Splits on '&' and then at the first '=' only, so "a=b=c" gives key "a" and value "b=c"; an item
// without '=' gives an empty value, and an empty text gives no pairs at all.
QList<QPair<QString, QString>> DecodeForm(const QByteArray &text, bool gbk)
{
    QList<QPair<QString, QString>> pairs;
    if (text.isEmpty())
        return pairs;
    for (const QByteArray &item : text.split('&')) {
        const qsizetype eq = item.indexOf('=');
        if (eq < 0)
            pairs.append({DecodeFormPart(item, gbk), QString()});
        else
            pairs.append({DecodeFormPart(item.left(eq), gbk), DecodeFormPart(item.mid(eq + 1), gbk)});
    }
    return pairs;
}

// Eleven ASCII digits starting with '1'; anything else, including spaces or a leading '+', fails.
bool IsMobile(const QString &s)
{
    if (s.size() != 11 || s.at(0) != u'1')
        return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Exactly `length` ASCII digits; used for eight-digit dates and the fourteen-digit sendTime.
bool IsDigits(const QString &s, int length)
{
    if (s.size() != length)
        return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Billing units of one text: 1 up to 70 UTF-16 units, else one per 67 begun.
qint64 Units(const QString &text)
{
    // Worked numbers: 70 units give 1, 71 give (71+66)/67 = 2, 134 give 2, 135 give 3; an empty
    // text costs nothing.
    if (text.isEmpty())
        return 0;
    if (text.size() <= 70)
        return 1;
    return (text.size() + 66) / 67;
}

// First line of every gateway answer: the local time as yyyyMMddHHmmss, a comma, and the status
// code.
QString StatusLine(int status)
{
    return QDateTime::currentDateTime().toString(u"yyyyMMddHHmmss"_s) + u',' + QString::number(status);
}

// The subAccount field is written only for agent reports, which is how State keeps plain reports
// in the shape LoadState reads.
QJsonArray ToJson(const QList<TReport> &reports, bool agent)
{
    QJsonArray a;
    for (const TReport &r : reports) {
        QJsonObject o{{u"date"_s, r.date},       {u"total"_s, r.total}, {u"send"_s, r.send},
                      {u"fail"_s, r.fail},       {u"unknown"_s, r.unknown}};
        if (agent)
            o.insert(u"subAccount"_s, r.subAccount);
        a.append(o);
    }
    return a;
}
} // namespace

// First parameter with this key; a missing key and an empty value both give an empty string.
QString TSimRequest::Param(const QString &key) const
{
    for (const auto &p : params)
        if (p.first == key)
            return p.second;
    return {};
}

// Reads "name=argument" with the name trimmed and case-insensitive; the argument is everything
// after the first '=', so an acceptraw body may itself contain '='.
std::optional<TSimFault> TSimFault::Parse(const QString &text)
{
    const QString name = text.section(u'=', 0, 0).trimmed().toLower();
    const QString arg = text.section(u'=', 1);
    bool ok = true;
    TSimFault f;
    if (name == u"status") {
        f.kind = Kind::Status;
        // Numeric kinds need a whole-number argument: "delay=abc" or a bare "delay" fails toInt
        // and the whole text is rejected below.
        f.value = arg.toInt(&ok);
    } else if (name == u"http") {
        f.kind = Kind::HttpStatus;
        f.value = arg.toInt(&ok);
    } else if (name == u"delay") {
        f.kind = Kind::Delay;
        f.value = arg.toInt(&ok);
    } else if (name == u"close") {
        f.kind = Kind::Close;
    } else if (name == u"nocomma") {
        f.kind = Kind::NoComma;
    } else if (name == u"late") {
        f.kind = Kind::Late;
        f.value = arg.toInt(&ok);
    } else if (name == u"acceptdrop") {
        f.kind = Kind::AcceptDrop;
    } else if (name == u"accepthttp") {
        f.kind = Kind::AcceptHttp;
        f.value = arg.toInt(&ok);
    } else if (name == u"acceptempty") {
        f.kind = Kind::AcceptEmpty;
    } else if (name == u"acceptraw") {
        f.kind = Kind::AcceptRaw;
        f.body = arg.toUtf8();
    } else if (name == u"acceptcut") {
        f.kind = Kind::AcceptCut;
    } else {
        // An unknown name gives no fault rather than a default one.
        return std::nullopt;
    }
    if (!ok)
        return std::nullopt;
    return f;
}

// Shared state of one simulator; every field below is read and written only while holding `mutex`,
// from the server thread as well as from the test thread.
struct TGatewaySim::TImpl
{
    mutable std::mutex mutex;
    // Signalled by Stop so that handlers sleeping for a Delay or Late fault return at once instead
    // of holding up the join.
    std::condition_variable wake;
    bool stopping = false;
    QList<TAccount> accounts;
    QList<TSimRequest> requests;
    int keepRequests = -1;   ///< negative: every one
    qint64 requestCount = 0; ///< received since made or ClearRequests, kept or not
    // Submissions (both send paths) since Start or ClearFaults; FailSubmission numbers count from
    // 1 against it.
    int submissions = 0;
    // One-shot faults, used front first, one per request of any path, ahead of all the standing
    // faults below.
    std::deque<TSimFault> nextFaults;
    std::optional<TSimFault> allFault;
    QMap<int, TSimFault> submissionFaults;
    std::optional<TSimFault> everySubmissionFault;
    // Accepted submissions and their total recipients, counted whether or not the numbers
    // themselves are kept.
    int accepted = 0;
    qint64 acceptedRecipients = 0;
    bool keepAcceptedNumbers = true;
    QStringList acceptedNumbers;
    // When set, accepted submissions are appended to this file instead of their numbers being kept
    // in acceptedNumbers.
    QString acceptedLog;

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    QString host;
    int port = 0;

    // First account with that name, or null; the pointer points into `accounts` and is only valid
    // while the lock is held and LoadState does not replace the list.
    TAccount *Find(const QString &name)
    {
        for (TAccount &a : accounts)
            if (a.name == name)
                return &a;
        return nullptr;
    }

    void Handle(const httplib::Request &req, httplib::Response &res);
    QString Answer(const QString &path, const TSimRequest &r);
};

namespace
{
// The answer to one protocol request, under the state lock. `r` has decoded params.
struct TAnswer
{
    int status = Ok;
    QStringList lines;
};
} // namespace

QString TGatewaySim::TImpl::Answer(const QString &path, const TSimRequest &r)
{
    TAnswer a;
    TAccount *acc = Find(r.Param(u"account"_s));
    // Builds the reply: the status line, then the collected lines only when the status is still
    // Ok, then a final newline, so data gathered before a late error is dropped.
    const auto finish = [&]() -> QString {
        QString text = StatusLine(a.status);
        if (a.status == Ok)
            for (const QString &l : std::as_const(a.lines))
                text += u'\n' + l;
        return text + u'\n';
    };
    // The account is checked before the password, so an unknown account answers NoAccount whatever
    // password was sent.
    if (!acc) {
        a.status = NoAccount;
        return finish();
    }
    // The password change checks the current password it is given; everything else the stored one.
    if (r.Param(u"pswd"_s) != acc->password) {
        a.status = BadPassword;
        return finish();
    }

    const QString startDate = r.Param(u"startDate"_s);
    const QString endDate = r.Param(u"endDate"_s);
    // Compares strings, which for eight-digit yyyyMMdd dates matches calendar order; both ends are
    // inclusive.
    const auto inRange = [&](const QString &day) { return day >= startDate && day <= endDate; };
    const bool datesOk = IsDigits(startDate, 8) && IsDigits(endDate, 8);

    if (path == u"/msg/QueryBalanceNew") {
        for (const TProduct &p : std::as_const(acc->products))
            a.lines << p.id + u',' + QString::number(p.balance) + u',' + p.name;
    } else if (path == u"/msg/HttpBatchSendSM" || path == u"/msg/HttpVarSM") {
        const bool variable = path == u"/msg/HttpVarSM";
        const QString msg = r.Param(u"msg"_s);
        const QString sendTime = r.Param(u"sendTime"_s);
        const QString productId = r.Param(u"product"_s);
        TProduct *product = nullptr;
        // An empty product parameter picks the account's first product; with no products at all,
        // product stays null and the send fails with NoProduct.
        for (TProduct &p : acc->products)
            if (productId.isEmpty() ? true : p.id == productId) {
                product = &p;
                break;
            }
        qint64 cost = 0;
        QStringList mobiles;
        if (variable) {
            // Each ';'-separated entry is "mobile,value1,value2...": each value replaces the next
            // {$var} in order, extra values are ignored, and each recipient is billed for its own
            // text, so "Hi {$var}" with value "Tom" costs one unit for "Hi Tom".
            for (const QString &entry : r.Param(u"params"_s).split(u';', Qt::SkipEmptyParts)) {
                QStringList values = entry.split(u',');
                mobiles << values.takeFirst();
                QString text = msg;
                for (const QString &v : std::as_const(values)) {
                    const qsizetype at = text.indexOf(u"{$var}"_s);
                    if (at < 0)
                        break;
                    text.replace(at, 6, v);
                }
                cost += Units(text);
            }
        } else {
            mobiles = r.Param(u"mobile"_s).split(u',', Qt::SkipEmptyParts);
            cost = Units(msg) * mobiles.size();
        }
        // Checks run in this order and the first failure wins; cost is computed beforehand but
        // only charged when every check passed.
        if (msg.isEmpty() || msg.size() > 1000)
            a.status = BadLength;
        else if (mobiles.isEmpty() || mobiles.size() > 50000)
            a.status = BadMobileCount;
        else if (!std::all_of(mobiles.cbegin(), mobiles.cend(), IsMobile))
            a.status = BadMobile;
        else if (!sendTime.isEmpty() && !IsDigits(sendTime, 14))
            a.status = BadParam;
        else if (!product)
            a.status = NoProduct;
        else if (product->balance < cost)
            a.status = NoBalance;
        if (a.status == Ok) {
            product->balance -= cost;
            // The reply line of an accepted send is the current time in milliseconds, which serves
            // as its message id.
            a.lines << QString::number(QDateTime::currentMSecsSinceEpoch());
            ++accepted;
            acceptedRecipients += mobiles.size();
            // Numbers are kept in memory only without a log file, and only when
            // KeepAcceptedNumbers has not turned keeping off.
            if (acceptedLog.isEmpty()) {
                if (keepAcceptedNumbers)
                    acceptedNumbers += mobiles;
            } else {
                // One line per accepted submission: account, count, first and last number.
                QFile log(acceptedLog);
                if (log.open(QIODevice::Append | QIODevice::Text))
                    log.write(QStringLiteral("%1\t%2\t%3\t%4\n")
                                  .arg(acc->name)
                                  .arg(mobiles.size())
                                  .arg(mobiles.value(0), mobiles.value(mobiles.size() - 1))
                                  .toUtf8());
            }
        }
    } else if (path == u"/msg/ChangePswd") {
        const QString newPswd = r.Param(u"newPswd"_s);
        // Any non-empty new password is taken; the next request must then send it as pswd.
        if (newPswd.isEmpty())
            a.status = BadNewPassword;
        else
            acc->password = newPswd;
    } else if (path == u"/msg/QueryReport") {
        // A bad date range still scans the reports, but finish drops the lines because the status
        // is no longer Ok.
        if (!datesOk)
            a.status = BadParam;
        for (const TReport &rep : std::as_const(acc->reports))
            if (inRange(rep.date))
                a.lines << rep.date + u',' + QString::number(rep.total) + u',' + QString::number(rep.send) + u',' +
                               QString::number(rep.fail) + u',' + QString::number(rep.unknown);
    } else if (path == u"/msg/QueryMo") {
        if (!datesOk)
            a.status = BadParam;
        for (const TReply &rep : std::as_const(acc->replies))
            if (inRange(rep.time.left(8)))
                a.lines << rep.from + u',' + rep.to + u',' + rep.time + u',' + rep.text;
    } else if (path == u"/msg/QueryAgentReport") {
        // A non-agent account answers NotAgent even when the dates are also bad, since the agent
        // check comes first.
        if (!acc->agent)
            a.status = NotAgent;
        else if (!datesOk)
            a.status = BadParam;
        for (const TReport &rep : std::as_const(acc->agentReports))
            if (inRange(rep.date))
                a.lines << rep.date + u',' + rep.subAccount + u',' + QString::number(rep.total) + u',' +
                               QString::number(rep.send) + u',' + QString::number(rep.fail) + u',' +
                               QString::number(rep.unknown);
    } else if (path == u"/msg/AgentUserManage") {
        const QString action = r.Param(u"action"_s);
        const QString name = r.Param(u"subAccount"_s);
        // Looked up before the agent and action checks so that each action below can use it.
        auto sub = std::find_if(acc->subs.begin(), acc->subs.end(), [&](const TSub &s) { return s.name == name; });
        if (!acc->agent) {
            a.status = NotAgent;
        } else if (action == u"0") {
            // Action 0 adds a sub-account; a name already used by one of this agent's sub-accounts
            // or by any top-level account is refused.
            if (name.isEmpty() || r.Param(u"subPassword"_s).isEmpty())
                a.status = BadParam;
            else if (sub != acc->subs.end() || Find(name))
                a.status = SubExists;
            else
                acc->subs.append({name, r.Param(u"subPassword"_s), r.Param(u"trueName"_s),
                                  r.Param(u"contactMobile"_s), r.Param(u"extno"_s), r.Param(u"signature"_s), {}});
        } else if (action == u"1") {
            if (sub == acc->subs.end())
                a.status = NoSub;
            else
                acc->subs.erase(sub);
        } else if (action == u"2") {
            for (const TSub &s : std::as_const(acc->subs))
                a.lines << s.name + u',' + s.trueName + u',' + s.extno + u',' + s.signature;
        } else {
            a.status = BadParam;
        }
    } else if (path == u"/msg/AgentRecharge") {
        const QString type = r.Param(u"type"_s);
        const QString name = r.Param(u"subAccount"_s);
        const QString productId = r.Param(u"productId"_s);
        auto sub = std::find_if(acc->subs.begin(), acc->subs.end(), [&](const TSub &s) { return s.name == name; });
        // The agent's own product with the given id, needed by both recharge and take-back.
        auto own = std::find_if(acc->products.begin(), acc->products.end(),
                                [&](const TProduct &p) { return p.id == productId; });
        if (!acc->agent) {
            a.status = NotAgent;
        } else if (type == u"3") {
            // Lists the products of the named sub-account, or of every one when none is named.
            for (const TSub &s : std::as_const(acc->subs)) {
                // An empty subAccount lists every sub-account's products; a name that matches none
                // gives an empty list with status Ok.
                if (!name.isEmpty() && s.name != name)
                    continue;
                for (const TSubProduct &p : s.products)
                    a.lines << s.name + u',' + p.productId + u',' + QString::number(p.sendNum) + u',' +
                                   p.productName;
            }
        } else if (sub == acc->subs.end()) {
            a.status = NoSub;
        } else if (type == u"1") {
            // A positive number moves balance to the sub-account, a negative one takes it back.
            bool ok = false;
            const qint64 n = r.Param(u"sendNum"_s).toLongLong(&ok);
            auto held = std::find_if(sub->products.begin(), sub->products.end(),
                                     [&](const TSubProduct &p) { return p.productId == productId; });
            // Moving 5 takes 5 from the agent's balance and adds it to the sub-account; moving -5
            // needs at least 5 held by the sub-account and gives it back.
            if (!ok || n == 0)
                a.status = BadParam;
            else if (own == acc->products.end())
                a.status = NoProduct;
            else if (n > 0 && own->balance < n)
                a.status = NoBalance;
            else if (n < 0 && (held == sub->products.end() || held->sendNum < -n))
                a.status = NoBalance;
            if (a.status == Ok) {
                // Subtracting a negative n returns balance to the agent; a holding is created only
                // on a positive move, since a negative one without a holding was refused above.
                own->balance -= n;
                if (held == sub->products.end())
                    sub->products.append({productId, own->name, n});
                else
                    held->sendNum += n;
            }
        } else if (type == u"2") {
            // Type 2 removes the sub-account's whole holding of the product and returns its count
            // to the agent, or drops it when the agent no longer owns that product.
            auto held = std::find_if(sub->products.begin(), sub->products.end(),
                                     [&](const TSubProduct &p) { return p.productId == productId; });
            if (held == sub->products.end()) {
                a.status = NoProduct;
            } else {
                if (own != acc->products.end())
                    own->balance += held->sendNum;
                sub->products.erase(held);
            }
        } else {
            a.status = BadParam;
        }
    }
    return finish();
}

void TGatewaySim::TImpl::Handle(const httplib::Request &req, httplib::Response &res)
{
    TSimRequest r;
    r.method = QString::fromStdString(req.method);
    r.path = QString::fromStdString(req.path);
    // The query string is taken from the raw target, so it is kept undecoded for FormText
    // alongside the decoded parameters.
    const auto q = req.target.find('?');
    if (q != std::string::npos)
        r.query = QByteArray::fromStdString(req.target.substr(q + 1));
    r.body = QByteArray::fromStdString(req.body);
    r.contentType = QString::fromStdString(req.get_header_value("Content-Type"));
    // A POST whose Content-Type names no charset is decoded as GBK; GET queries and POSTs with a
    // charset are decoded as UTF-8.
    const bool gbkForm = r.method == u"POST" && !r.contentType.contains(u"charset"_s, Qt::CaseInsensitive);
    r.params = DecodeForm(r.FormText(), gbkForm);
    const bool submission = r.path == u"/msg/HttpBatchSendSM" || r.path == u"/msg/HttpVarSM";
    static const QStringList known = {u"/msg/QueryBalanceNew"_s, u"/msg/HttpBatchSendSM"_s, u"/msg/HttpVarSM"_s,
                                      u"/msg/ChangePswd"_s,      u"/msg/QueryReport"_s,     u"/msg/QueryMo"_s,
                                      u"/msg/QueryAgentReport"_s, u"/msg/AgentUserManage"_s,
                                      u"/msg/AgentRecharge"_s};

    std::optional<TSimFault> fault;
    {
        std::lock_guard lock(mutex);
        // Every request is counted and recorded, including unknown paths and ones answered with a
        // fault.
        ++requestCount;
        requests.append(r);
        // A long run keeps only the latest requests: a submission's body can be megabytes.
        if (keepRequests >= 0 && requests.size() > keepRequests)
            requests.remove(0, requests.size() - keepRequests);
        // The submission number is raised before the fault lookup, so FailSubmission(1, ...) hits
        // the first submission after Start or ClearFaults.
        if (submission)
            ++submissions;
        // Fault precedence: a queued one-shot fault, then FailAll, then a fault for this
        // submission number, then the one for every submission.
        if (!nextFaults.empty()) {
            fault = nextFaults.front();
            nextFaults.pop_front();
        } else if (allFault) {
            fault = allFault;
        } else if (submission && submissionFaults.contains(submissions)) {
            fault = submissionFaults.value(submissions);
        } else if (submission && everySubmissionFault) {
            fault = everySubmissionFault;
        }
    }

    const auto answer = [&](const QString &text) {
        res.status = 200;
        res.set_content(text.toStdString(), "text/plain; charset=utf-8");
    };
    // Faults after the gateway acted: the state changes as for a normal answer.
    const bool actsFirst =
        fault && (fault->kind == TSimFault::Kind::Late || fault->kind == TSimFault::Kind::AcceptDrop ||
                  fault->kind == TSimFault::Kind::AcceptHttp || fault->kind == TSimFault::Kind::AcceptEmpty ||
                  fault->kind == TSimFault::Kind::AcceptRaw || fault->kind == TSimFault::Kind::AcceptCut);
    // These faults let the gateway act first: a send is charged and counted, a password is
    // changed, and only the reply is then withheld, broken or delayed.
    if (actsFirst) {
        if (!known.contains(r.path)) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        QString text;
        {
            std::lock_guard lock(mutex);
            // Answer needs the lock because it changes account state; the lock is released before
            // the reply is built.
            text = Answer(r.path, r);
        }
        switch (fault->kind) {
        case TSimFault::Kind::AcceptDrop:
            res.status = 200;
            // Promises 1024 bytes and sends none, so the client sees the connection end although
            // the state has already changed.
            res.set_content_provider(
                1024, "text/plain", [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        case TSimFault::Kind::AcceptHttp:
            res.status = fault->value;
            res.set_content("Internal Server Error", "text/plain");
            return;
        case TSimFault::Kind::AcceptEmpty:
            res.status = 200;
            res.set_content(std::string(), "text/plain; charset=utf-8");
            return;
        case TSimFault::Kind::AcceptRaw:
            res.status = 200;
            res.set_content(fault->body.toStdString(), "text/plain; charset=utf-8");
            return;
        case TSimFault::Kind::AcceptCut: {
            // Promises the whole answer, sends its first half, then ends the connection.
            const std::string whole = text.toStdString();
            const size_t half = whole.size() / 2;
            res.status = 200;
            res.set_content_provider(whole.size(), "text/plain; charset=utf-8",
                                     [whole, half](size_t offset, size_t, httplib::DataSink &sink) {
                                         if (offset >= half)
                                             return false;
                                         sink.write(whole.data() + offset, half - offset);
                                         return true;
                                     });
            return;
        }
        default:
            break;
        }
        std::unique_lock lock(mutex);
        // Late waits fault->value milliseconds, or until Stop sets stopping, then sends the answer
        // that was already computed.
        wake.wait_for(lock, std::chrono::milliseconds(fault->value), [this] { return stopping; });
        answer(text);
        return;
    }
    // Faults here replace the answer without touching the state; an unknown path is answered by
    // the fault, not with 404.
    if (fault) {
        switch (fault->kind) {
        case TSimFault::Kind::Late:
        case TSimFault::Kind::AcceptDrop:
        case TSimFault::Kind::AcceptHttp:
        case TSimFault::Kind::AcceptEmpty:
        case TSimFault::Kind::AcceptRaw:
        case TSimFault::Kind::AcceptCut:
            break;
        case TSimFault::Kind::Status:
            // A status-only reply such as "20240101120000,109" without data lines, whatever the
            // path.
            answer(StatusLine(fault->value) + u'\n');
            return;
        case TSimFault::Kind::HttpStatus:
            res.status = fault->value;
            res.set_content("gateway failure", "text/plain");
            return;
        case TSimFault::Kind::Close:
            res.status = 200;
            // Promises a body, then ends the connection without sending it.
            res.set_content_provider(
                1024, "text/plain", [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        case TSimFault::Kind::NoComma:
            // A first line without the comma that separates time and status.
            answer(u"0\n"_s);
            return;
        case TSimFault::Kind::Raw:
            res.status = 200;
            res.set_content(fault->body.toStdString(), "text/plain");
            return;
        case TSimFault::Kind::Delay: {
            std::unique_lock lock(mutex);
            // Delay only postpones the request; it then goes on to the normal path check and
            // answer below.
            wake.wait_for(lock, std::chrono::milliseconds(fault->value), [this] { return stopping; });
            break;
        }
        }
    }
    if (!known.contains(r.path)) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    // The lock is held while the reply text is set, so state and answer belong to the same moment.
    std::lock_guard lock(mutex);
    answer(Answer(r.path, r));
}

TGatewaySim::TGatewaySim() : d(std::make_unique<TImpl>())
{
    // Starts from the demo state in the resources; if it cannot be read or parsed, the simulator
    // has no accounts.
    LoadState(DemoState());
}

TGatewaySim::~TGatewaySim()
{
    Stop();
}

QByteArray TGatewaySim::DemoState()
{
    return ReadResource(u"demo-state.json"_s);
}

QByteArray TGatewaySim::SampleErrMsgs()
{
    return ReadResource(u"errmsgs.ini"_s);
}

// On failure the current accounts stay as they are and `error` gets the parser's message, or a
// note about the missing "accounts" array; counters, requests and faults are never reset here.
bool TGatewaySim::LoadState(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject() || !doc.object().value(u"accounts"_s).isArray()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : u"no \"accounts\" array"_s;
        return false;
    }
    // Numbers go through double, so JSON values outside the exact range of a double lose
    // precision; a missing key gives 0.
    const auto num = [](const QJsonObject &o, const QString &k) {
        return static_cast<qint64>(o.value(k).toDouble());
    };
    QList<TAccount> accounts;
    for (const QJsonValue &av : doc.object().value(u"accounts"_s).toArray()) {
        const QJsonObject o = av.toObject();
        TAccount a;
        a.name = o.value(u"account"_s).toString();
        a.password = o.value(u"password"_s).toString();
        a.agent = o.value(u"agent"_s).toBool();
        for (const QJsonValue &v : o.value(u"products"_s).toArray()) {
            const QJsonObject p = v.toObject();
            a.products.append({p.value(u"id"_s).toString(), p.value(u"name"_s).toString(), num(p, u"balance"_s)});
        }
        for (const QJsonValue &v : o.value(u"subAccounts"_s).toArray()) {
            const QJsonObject s = v.toObject();
            TSub sub{s.value(u"subAccount"_s).toString(),    s.value(u"password"_s).toString(),
                     s.value(u"trueName"_s).toString(),      s.value(u"contactMobile"_s).toString(),
                     s.value(u"extno"_s).toString(),         s.value(u"signature"_s).toString(),
                     {}};
            for (const QJsonValue &pv : s.value(u"products"_s).toArray()) {
                const QJsonObject p = pv.toObject();
                sub.products.append({p.value(u"productId"_s).toString(), p.value(u"productName"_s).toString(),
                                     num(p, u"sendNum"_s)});
            }
            a.subs.append(sub);
        }
        // Plain and agent reports share one reader; a plain report simply has an empty subAccount.
        const auto reports = [&](const QString &key) {
            QList<TReport> list;
            for (const QJsonValue &v : o.value(key).toArray()) {
                const QJsonObject r = v.toObject();
                list.append({r.value(u"date"_s).toString(), r.value(u"subAccount"_s).toString(), num(r, u"total"_s),
                             num(r, u"send"_s), num(r, u"fail"_s), num(r, u"unknown"_s)});
            }
            return list;
        };
        a.reports = reports(u"reports"_s);
        a.agentReports = reports(u"agentReports"_s);
        for (const QJsonValue &v : o.value(u"replies"_s).toArray()) {
            const QJsonObject r = v.toObject();
            a.replies.append({r.value(u"from"_s).toString(), r.value(u"to"_s).toString(),
                              r.value(u"time"_s).toString(), r.value(u"text"_s).toString()});
        }
        accounts.append(a);
    }
    // The new list is built without the lock and swapped in whole, so handlers see either the old
    // state or the new one.
    std::lock_guard lock(d->mutex);
    d->accounts = accounts;
    return true;
}

bool TGatewaySim::LoadStateFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return LoadState(f.readAll(), error);
}

// Writes the same layout LoadState reads, so State() fed back to LoadState restores the accounts,
// sub-account passwords included.
QJsonObject TGatewaySim::State() const
{
    std::lock_guard lock(d->mutex);
    QJsonArray accounts;
    for (const TAccount &a : d->accounts) {
        QJsonArray products, subs, replies;
        for (const TProduct &p : a.products)
            products.append(QJsonObject{{u"id"_s, p.id}, {u"name"_s, p.name}, {u"balance"_s, p.balance}});
        for (const TSub &s : a.subs) {
            QJsonArray sp;
            for (const TSubProduct &p : s.products)
                sp.append(QJsonObject{{u"productId"_s, p.productId},
                                      {u"productName"_s, p.productName},
                                      {u"sendNum"_s, p.sendNum}});
            subs.append(QJsonObject{{u"subAccount"_s, s.name},
                                    {u"password"_s, s.password},
                                    {u"trueName"_s, s.trueName},
                                    {u"contactMobile"_s, s.contactMobile},
                                    {u"extno"_s, s.extno},
                                    {u"signature"_s, s.signature},
                                    {u"products"_s, sp}});
        }
        for (const TReply &r : a.replies)
            replies.append(
                QJsonObject{{u"from"_s, r.from}, {u"to"_s, r.to}, {u"time"_s, r.time}, {u"text"_s, r.text}});
        accounts.append(QJsonObject{{u"account"_s, a.name},
                                    {u"password"_s, a.password},
                                    {u"agent"_s, a.agent},
                                    {u"products"_s, products},
                                    {u"subAccounts"_s, subs},
                                    {u"reports"_s, ToJson(a.reports, false)},
                                    {u"agentReports"_s, ToJson(a.agentReports, true)},
                                    {u"replies"_s, replies}});
    }
    return QJsonObject{{u"accounts"_s, accounts}};
}

bool TGatewaySim::Start(const QString &host, int port)
{
    // Stop first, so calling Start again replaces a running server rather than leaving a second
    // listener behind.
    Stop();
    auto server = std::make_unique<httplib::Server>();
    TImpl *impl = d.get();
    const auto handler = [impl](const httplib::Request &req, httplib::Response &res) { impl->Handle(req, res); };
    // Every GET path is routed to Handle, which answers unknown paths itself with 404.
    server->Get(".*", handler);
    // Bodies are read through a content reader: the library's own form parsing refuses
    // form bodies over 8 KiB, and a batch of numbers is far larger.
    server->Post(".*", [impl](const httplib::Request &req, httplib::Response &res,
                              const httplib::ContentReader &reader) {
        std::string body;
        reader([&body](const char *data, size_t len) {
            body.append(data, len);
            return true;
        });
        // The request is copied because the handler's request is const; the body read above
        // replaces the empty one.
        httplib::Request copy = req;
        copy.body = std::move(body);
        impl->Handle(copy, res);
    });
    const std::string h = host.toStdString();
    int bound = -1;
    // Port 0 asks for any free port and records the one actually bound; a failed bind returns
    // false before any state changes.
    if (port == 0)
        bound = server->bind_to_any_port(h);
    else
        bound = server->bind_to_port(h, port) ? port : -1;
    if (bound <= 0)
        return false;
    {
        std::lock_guard lock(d->mutex);
        // Cleared so Delay and Late waits work again after a previous Stop; the submission count
        // restarts for FailSubmission.
        d->stopping = false;
        d->submissions = 0;
    }
    d->host = host;
    d->port = bound;
    d->server = std::move(server);
    httplib::Server *raw = d->server.get();
    // The listener runs on its own thread; Handle is called from the server's worker threads and
    // synchronises through the mutex.
    d->thread = std::thread([raw] { raw->listen_after_bind(); });
    // stop() only takes effect once the accept loop runs; a Stop() right after Start() would
    // otherwise leave the loop running for ever.
    for (int waited = 0; !raw->is_running() && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Does nothing when no server was started; otherwise wakes all waiting handlers, stops the server,
// joins the listener thread and leaves Port() at 0.
void TGatewaySim::Stop()
{
    if (!d->server)
        return;
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
    d->server.reset();
    d->port = 0;
}

int TGatewaySim::Port() const
{
    return d->port;
}

QString TGatewaySim::UrlPrefix() const
{
    // Built from the stored host and port, so after Stop the prefix names port 0.
    return u"http://"_s + d->host + u':' + QString::number(d->port) + u'/';
}

// Numbered faults stay in place after use, but each submission number is reached only once until
// ClearFaults resets the count.
void TGatewaySim::FailSubmission(int n, const TSimFault &fault)
{
    std::lock_guard lock(d->mutex);
    d->submissionFaults.insert(n, fault);
}

void TGatewaySim::FailNext(const TSimFault &fault)
{
    std::lock_guard lock(d->mutex);
    d->nextFaults.push_back(fault);
}

// Applies to every request of any path until ClearFaults, unless a queued one-shot fault comes
// first.
void TGatewaySim::FailAll(const TSimFault &fault)
{
    std::lock_guard lock(d->mutex);
    d->allFault = fault;
}

void TGatewaySim::FailEverySubmission(const TSimFault &fault)
{
    std::lock_guard lock(d->mutex);
    d->everySubmissionFault = fault;
}

void TGatewaySim::ClearFaults()
{
    std::lock_guard lock(d->mutex);
    d->nextFaults.clear();
    d->allFault.reset();
    d->submissionFaults.clear();
    d->everySubmissionFault.reset();
    // Resetting the count lets numbered faults set after this call count from the next submission.
    d->submissions = 0;
}

QList<TSimRequest> TGatewaySim::Requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

// `first` is the overall number of the first kept request: after 10 requests with KeepRequests(3)
// it is 7.
QList<TSimRequest> TGatewaySim::KeptRequests(qint64 *first) const
{
    std::lock_guard lock(d->mutex);
    if (first)
        *first = d->requestCount - d->requests.size();
    return d->requests;
}

// Trims immediately to the newest `count` requests and keeps trimming on each new request; a
// negative count keeps all from now on.
void TGatewaySim::KeepRequests(int count)
{
    std::lock_guard lock(d->mutex);
    d->keepRequests = count;
    if (count >= 0 && d->requests.size() > count)
        d->requests.remove(0, d->requests.size() - count);
}

qint64 TGatewaySim::RequestCount() const
{
    std::lock_guard lock(d->mutex);
    return d->requestCount;
}

TSimRequest TGatewaySim::LastRequest() const
{
    std::lock_guard lock(d->mutex);
    return d->requests.isEmpty() ? TSimRequest() : d->requests.last();
}

void TGatewaySim::ClearRequests()
{
    std::lock_guard lock(d->mutex);
    d->requests.clear();
    // Also resets the running count, so KeptRequests numbers from zero again.
    d->requestCount = 0;
}

int TGatewaySim::AcceptedCount() const
{
    std::lock_guard lock(d->mutex);
    return d->accepted;
}

QStringList TGatewaySim::AcceptedNumbers() const
{
    std::lock_guard lock(d->mutex);
    return d->acceptedNumbers;
}

void TGatewaySim::KeepAcceptedNumbers(bool keep)
{
    std::lock_guard lock(d->mutex);
    // Turning keeping off also drops the numbers already kept; turning it back on keeps only later
    // ones.
    d->keepAcceptedNumbers = keep;
    if (!keep)
        d->acceptedNumbers.clear();
}

qint64 TGatewaySim::AcceptedRecipientCount() const
{
    std::lock_guard lock(d->mutex);
    return d->acceptedRecipients;
}

void TGatewaySim::SetAcceptedLog(const QString &path)
{
    std::lock_guard lock(d->mutex);
    d->acceptedLog = path;
}

int TGatewaySim::SubmissionCount() const
{
    std::lock_guard lock(d->mutex);
    return d->submissions;
}

// No value when the account or the product is unknown; the first account with that name is used.
std::optional<qint64> TGatewaySim::Balance(const QString &account, const QString &productId) const
{
    std::lock_guard lock(d->mutex);
    for (const TAccount &a : d->accounts)
        if (a.name == account)
            for (const TProduct &p : a.products)
                if (p.id == productId)
                    return p.balance;
    return std::nullopt;
}

// Empty for an unknown account, the same as for an account whose password is empty.
QString TGatewaySim::Password(const QString &account) const
{
    std::lock_guard lock(d->mutex);
    for (const TAccount &a : d->accounts)
        if (a.name == account)
            return a.password;
    return {};
}
