#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

/// One request as the loopback gateway received it.
struct TSimRequest
{
    QString method;      ///< "GET" or "POST"
    QString path;        ///< "/msg/QueryBalanceNew"
    QByteArray query;    ///< raw text after "?" (GET)
    QByteArray body;     ///< raw body bytes (POST)
    QString contentType; ///< the Content-Type header as sent
    /// The form pairs in the order received, decoded ("+" is a space, %XX a byte; the bytes
    /// are UTF-8, or GBK in a POST whose Content-Type names no charset).
    QList<QPair<QString, QString>> params;
    QString Param(const QString &key) const;
    /// The raw form text: the query for a GET, the body for a POST.
    QByteArray FormText() const { return method == QLatin1String("GET") ? query : body; }
};

/// A way for the loopback gateway to misbehave.
struct TSimFault
{
    enum class Kind {
        Status,     ///< answer "time,<value>" (a gateway status) without touching the state
        HttpStatus, ///< answer with HTTP status <value>
        Delay,      ///< wait <value> ms, then answer normally
        Close,      ///< send the headers, then close the connection mid-body
        NoComma,    ///< answer a first line without a comma
        Raw,        ///< answer `body` verbatim with status 200
        Late,       ///< act on the request (a submission is accepted), then answer after <value> ms
        AcceptDrop, ///< act on the request, then close the connection without an answer
        // Acting on the request, then answering in a way that tells nothing of what was done.
        AcceptHttp,  ///< act, then answer with HTTP status <value> (a 500 after the gateway took it)
        AcceptEmpty, ///< act, then status 200 with an empty body
        AcceptRaw,   ///< act, then answer `body` verbatim with status 200 (no status line)
        AcceptCut,   ///< act, then send only the first half of the answer and close the connection
    };
    Kind kind = Kind::Status;
    int value = 0;
    QByteArray body;

    /// Reads "status=CODE", "http=CODE", "delay=MS", "close", "nocomma", "late=MS", "acceptdrop",
    /// "accepthttp=CODE", "acceptempty", "acceptraw=TEXT", "acceptcut".
    static std::optional<TSimFault> Parse(const QString &text);
};

/// An HTTP server on one address that speaks the SMS gateway's protocol over an in-memory
/// state (accounts, products and balances, sub-accounts and their products, reports, replies)
/// loaded from JSON. Accepted submissions use up balance. It records every request (or, for a
/// long run, counts them and keeps the last few) and can be told to fail. Runs in-process for tests (127.0.0.1, port 0) or as telvoro-gatewaysim.
class TGatewaySim final
{
public:
    TGatewaySim();
    ~TGatewaySim();
    TGatewaySim(const TGatewaySim &) = delete;
    TGatewaySim &operator=(const TGatewaySim &) = delete;

    /// The built-in demo state (account "demo" / "demo123", an agent with two products and
    /// two sub-accounts; account "plain" / "plain123", no agent).
    static QByteArray DemoState();
    /// A sample "errmsgs.ini" (UTF-8) with the texts of the statuses this gateway returns.
    static QByteArray SampleErrMsgs();

    /// Replaces the state. False (state unchanged) when `json` is not a valid state.
    bool LoadState(const QByteArray &json, QString *error = nullptr);
    bool LoadStateFile(const QString &path, QString *error = nullptr);
    /// The current state in the same JSON form.
    QJsonObject State() const;

    /// Binds `host`:`port` (0: any free port) and serves on a background thread.
    bool Start(const QString &host = QStringLiteral("127.0.0.1"), int port = 0);
    /// Stops serving; waits for running requests (delays end at once). Safe to call twice.
    void Stop();
    int Port() const;
    /// "http://host:port/".
    QString UrlPrefix() const;

    /// The n-th submission (1-based, counted from Start or ClearFaults) gets `fault`.
    void FailSubmission(int n, const TSimFault &fault);
    /// The next request of any kind gets `fault` (queued: several calls fail several requests).
    void FailNext(const TSimFault &fault);
    /// Every request gets `fault` until ClearFaults.
    void FailAll(const TSimFault &fault);
    /// Every submission gets `fault` until ClearFaults (other requests are answered normally).
    void FailEverySubmission(const TSimFault &fault);
    void ClearFaults();

    /// The requests kept, oldest first.
    QList<TSimRequest> Requests() const;
    /// The same, with the number of the first of them among all received (from 0).
    QList<TSimRequest> KeptRequests(qint64 *first) const;
    TSimRequest LastRequest() const;
    /// Forgets the requests kept and restarts their count.
    void ClearRequests();
    /// Keeps only the last `count` requests; the others are counted, not kept. Negative (the
    /// default): every request is kept.
    void KeepRequests(int count);
    /// Requests received since the simulator was made or ClearRequests, kept or not.
    qint64 RequestCount() const;
    int SubmissionCount() const;
    /// How many submissions were accepted (balance taken), and the recipients they carried
    /// (numbers, or the number of each entry of a variable submission), in order.
    int AcceptedCount() const;
    QStringList AcceptedNumbers() const;
    /// Whether AcceptedNumbers lists the accepted recipients (the default) or they are only
    /// counted, which keeps the memory of a long run bounded.
    void KeepAcceptedNumbers(bool keep);
    /// How many recipients the accepted submissions carried.
    qint64 AcceptedRecipientCount() const;
    /// Instead of keeping the accepted numbers, appends one line per accepted submission to
    /// `path`: account, count, first and last number, separated by tabs.
    void SetAcceptedLog(const QString &path);

    /// Balance of `productId` of `account`; nullopt when either is unknown.
    std::optional<qint64> Balance(const QString &account, const QString &productId) const;
    QString Password(const QString &account) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};
