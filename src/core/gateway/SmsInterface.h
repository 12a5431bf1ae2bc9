#pragma once

#include "core/gateway/GatewayPaths.h"
#include "core/gateway/GatewayProtocol.h"
#include "core/gateway/GatewayTypes.h"
#include "core/gateway/HttpTransport.h"

#include <QDate>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Database;

/// The gateway client: one object for the process, shared by the user-interface thread and
/// the send worker. Every gateway operation returns the text to show the user, empty on
/// success; nothing throws.
///
/// Thread safety: the account, password, URL prefix, paths, options and product list are
/// guarded by one mutex that is never held across a request, so a balance query on the UI
/// thread and a submission on a worker run at the same time. Each request uses its own HTTP
/// handle.
class TSmsInterface final
{
public:
    TSmsInterface();
    ~TSmsInterface();
    TSmsInterface(const TSmsInterface &) = delete;
    TSmsInterface &operator=(const TSmsInterface &) = delete;

    /// The operation paths (from the data module's cached parameters).
    void SetPaths(const TGatewayPaths &paths);
    TGatewayPaths Paths() const;
    /// Folder of "errmsgs.ini"; empty (the default) means TDataPaths::DataDir().
    void SetErrMsgDir(const QString &dir);
    /// Total time-out of one request (default 120000 ms) and connect time-out (default 15000 ms).
    void SetTimeouts(int totalMs, int connectMs = 15000);
    /// Largest answer accepted (default 32 MiB); a longer one fails with curl's code 23.
    void SetMaxResponseBytes(qint64 bytes);

    // Account operations.
    /// Stores account, password and URL prefix, then runs QueryBalance; signed in when it
    /// succeeds, otherwise account and password are cleared.
    QString Login(const QString &account, const QString &password, const QString &urlPath);
    /// Refreshes Products. On failure the list is empty.
    QString QueryBalance();
    /// Changes the password; the stored one is replaced only when the gateway accepts.
    QString ModifyPassword(const QString &oldpswd, const QString &newpswd);
    /// Whether the sub-account listing succeeds for this account.
    bool IsAgentUser();
    /// Balance of product `productindex` as a number; 0 for an index outside the list or a
    /// balance that is empty or not a whole number.
    int GetSmsRemainCount(int productindex) const;
    /// "Name，余量Balance条" for every product, joined by "；".
    QString GetProducts() const;
    /// Replaces `list` with the product names in order.
    void LoadProducts(QStringList &list) const;
    bool IsLogin() const;
    QList<TSmsProductInfo> Products() const;
    QString Account() const;
    QString UrlPath() const;

    // Submission (called from the send worker).
    /// `outcome`, when given, tells a refusal from a request whose fate is unknown.
    QString SendSmsNormal(int productindex, const QString &mobiles, const QString &msg, const QString &sendTime,
                          bool needstatus, TSubmitOutcome *outcome = nullptr);
    QString SendSmsVar(int productindex, const QString &params, const QString &msg, const QString &sendTime,
                       bool needstatus, TSubmitOutcome *outcome = nullptr);

    /// One submission's request, built but not yet sent: a send builds batch i+1's while
    /// batch i is with the gateway. It holds the password; keep it no longer than the send.
    struct TSubmission
    {
        QString url;
        QByteArray body;   ///< the UTF-8 form body
        QString logText;   ///< the body with the password masked
        THttpOptions options;
    };
    /// The request SendSmsNormal (`variable` false) or SendSmsVar would send; any thread.
    TSubmission EncodeSubmit(bool variable, int productindex, const QString &values, const QString &msg,
                             const QString &sendTime, bool needstatus) const;
    /// Sends a built request and reads its answer, as SendSmsNormal and SendSmsVar do.
    QString PostSubmit(const TSubmission &submission, TSubmitOutcome *outcome = nullptr) const;
    /// A separate client with this one's account, password, URL prefix, paths, limits, error
    /// texts and products as they are now: a send keeps using it while the user signs in
    /// with another account or changes the password on this one.
    std::unique_ptr<TSmsInterface> FixedCopy() const;
    /// Connect and total time-outs in milliseconds.
    THttpOptions Options() const;

    // Reports and replies. `lines` receives the rows of a successful answer (none when it has
    // no data line) and the number of lines that could not be read; those are logged.
    QString QueryReport(const QDate &startDate, const QDate &endDate, TReportLines &lines);
    QString QueryReply(const QDate &startDate, const QDate &endDate, TReplyLines &lines);
    QString QueryAgentReport(const QString &subAccount, const QDate &startDate, const QDate &endDate,
                             TAgentReportLines &lines);
    /// The same, replacing the rows of tmpQueryReport / tmpQueryReply / tmpQueryAgentReport of
    /// `db` after a successful answer (delete and insert in one transaction; a failed write
    /// keeps the previous rows). An answer without rows empties the table: the range has none.
    /// `skipped` (when given) receives the number of lines that could not be read.
    QString QueryReport(Database &db, const QDate &startDate, const QDate &endDate, int *skipped = nullptr);
    QString QueryReply(Database &db, const QDate &startDate, const QDate &endDate, int *skipped = nullptr);
    QString QueryAgentReport(Database &db, const QString &subAccount, const QDate &startDate,
                             const QDate &endDate, int *skipped = nullptr);

    // Agent operations.
    QString AddSubAccount(const QString &subAccount, const QString &subPassword, const QString &trueName,
                          const QString &contactMobile, const QString &extno, const QString &signature);
    QString DeleteSubAccount(const QString &subAccount);
    /// Fills `list` (when given) from a successful answer that has data lines.
    QString GetSubAccount(QList<TSubAccountInfo> *list = nullptr);
    QString AgentProductSubscribe(const QString &subAccount, const QString &productId, const QString &sendNum);
    QString AgentProductUnsubscribe(const QString &subAccount, const QString &productId);
    /// Fills `list` with the products of `subAccount` from a successful answer that has data lines.
    QString AgentProductList(const QString &subAccount, QList<TSubAccountProductInfo> &list);

    /// The status text of "errmsgs.ini" for `status` in `section`; "未知错误" when the file, the
    /// section, the key or the value is missing. Read anew on every call.
    QString GetErrMsg(const QString &section, const QString &status) const;
    static QString GetRequestErrMsg(int code) { return GatewayProtocol::GetRequestErrMsg(code); }

private:
    enum class TForm { Post, Get, PostGbk };
    struct TCredentials
    {
        QString account;
        QString pswd;
        QString urlPath;
        TGatewayPaths paths;
        THttpOptions options;
    };

    TCredentials Snapshot() const;
    static GatewayProtocol::TQueryText BaseQuery(const TCredentials &c);
    /// Sends `query` with `form` to the URL prefix + `path` and checks the answer.
    GatewayProtocol::TStatusCheck Request(const TCredentials &c, TForm form, const QString &path,
                                          const GatewayProtocol::TQueryText &query, const QString &section) const;
    GatewayProtocol::TStatusCheck AgentUserManage(int action, const QString &subAccount = QString(),
                                                  const QString &subPassword = QString(),
                                                  const QString &trueName = QString(),
                                                  const QString &contactMobile = QString(),
                                                  const QString &extno = QString(),
                                                  const QString &signature = QString());
    GatewayProtocol::TStatusCheck AgentRecharge(int type, const QString &subAccount,
                                                const QString &productId = QString(),
                                                const QString &sendNum = QString());
    /// The common request of the three date-range queries.
    GatewayProtocol::TStatusCheck DateQuery(const QString &path, const QString &section, const QDate &startDate,
                                            const QDate &endDate);

    mutable QMutex m_mutex;
    QString FAccount;
    QString FPswd;
    QString FUrlPath;
    QList<TSmsProductInfo> FProducts;
    bool FIsLogin = false;
    TGatewayPaths m_paths = TGatewayPaths::Seeded();
    THttpOptions m_options;
    QString m_errMsgDir;
};
