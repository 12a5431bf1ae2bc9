/*
 * Runs the gateway's operations for one account. Each request first copies the account, password,
 * URL prefix, paths and limits under the mutex, then builds a form query and sends it through
 * THttpTransport with the lock released. The answer's status line becomes the text for the user
 * through CheckStatusLine, with GetErrMsg supplying the status texts. Data lines of a successful
 * answer go to GatewayProtocol's parsers. The stored state (product list, password, sign-in flag)
 * changes under the lock only after the request returns. Submissions are split into EncodeSubmit,
 * which reads the state, and PostSubmit, which sends, and the database overloads store the parsed
 * rows through GatewayTempTables.
 */
#include "core/gateway/SmsInterface.h"

#include "core/app/DataPaths.h"
#include "core/app/LogHandler.h"
#include "core/gateway/GatewayTempTables.h"
#include "core/gateway/GatewayTexts.h"

#include <QFile>
#include <QMutexLocker>

#include <limits>

using namespace Qt::StringLiterals;
using GatewayProtocol::TQueryText;
using GatewayProtocol::TStatusCheck;

namespace
{
// Renders a bool as the words sent for the needstatus field of a submission.
QString Flag(bool b)
{
    return b ? u"true"_s : u"false"_s;
}

// Four-digit year, two-digit month and two-digit day with no separators; an invalid QDate gives an
// empty string.
QString GatewayDate(const QDate &d)
{
    return d.toString(u"yyyyMMdd"_s);
}

// Lines of a listing that could not be read are left out of it; the log keeps a trace.
void LogSkipped(const QString &operation, int skipped, const QString &firstLine)
{
    // Nothing is logged when every line was read; only the first bad line is quoted, to keep the
    // log short.
    if (skipped > 0)
        TLogHandler::Warn(operation + u": skipped "_s + QString::number(skipped) +
                          u" malformed line(s) of the answer, the first: "_s + firstLine);
}
} // namespace

// The paths start from TGatewayPaths::Seeded() and the limits from THttpOptions' defaults until
// the setters replace them.
TSmsInterface::TSmsInterface() = default;
TSmsInterface::~TSmsInterface() = default;

void TSmsInterface::SetPaths(const TGatewayPaths &paths)
{
    QMutexLocker lock(&m_mutex);
    m_paths = paths;
}

TGatewayPaths TSmsInterface::Paths() const
{
    QMutexLocker lock(&m_mutex);
    return m_paths;
}

void TSmsInterface::SetErrMsgDir(const QString &dir)
{
    QMutexLocker lock(&m_mutex);
    m_errMsgDir = dir;
}

// New limits apply from the next Snapshot or EncodeSubmit; a request already under way keeps the
// copy it took.
void TSmsInterface::SetTimeouts(int totalMs, int connectMs)
{
    QMutexLocker lock(&m_mutex);
    m_options.totalTimeoutMs = totalMs;
    m_options.connectTimeoutMs = connectMs;
}

void TSmsInterface::SetMaxResponseBytes(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_options.maxResponseBytes = bytes;
}

TSmsInterface::TCredentials TSmsInterface::Snapshot() const
{
    // All five values are copied under one lock, so a request never mixes an old account with a
    // new password or prefix. Having its own copy is what lets the caller release the mutex before
    // the network call.
    QMutexLocker lock(&m_mutex);
    return {FAccount, FPswd, FUrlPath, m_paths, m_options};
}

TQueryText TSmsInterface::BaseQuery(const TCredentials &c)
{
    // Most operations start from this. ModifyPassword and AgentRecharge build their own query, the
    // first to send the old password given, the second to choose the charset.
    TQueryText q;
    q.Add(u"account"_s, c.account).Add(u"pswd"_s, c.pswd);
    return q;
}

QString TSmsInterface::GetErrMsg(const QString &section, const QString &status) const
{
    QString dir;
    {
        // The folder is copied out so the file is read without holding the mutex.
        QMutexLocker lock(&m_mutex);
        dir = m_errMsgDir;
    }
    if (dir.isEmpty())
        dir = TDataPaths::DataDir();
    const QString path = dir + u"/errmsgs.ini"_s;
    QFile file(path);
    // When DataDir also gives nothing, the path would be "/errmsgs.ini" at the root; the empty
    // check refuses that instead of opening it.
    if (dir.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        // Without the file every refusal of the gateway would read the same; say why.
        TLogHandler::Warn(u"status texts file not found: "_s + path);
        return u"未知错误（缺少状态说明文件 errmsgs.ini）"_s;
    }
    const QString text = GatewayProtocol::IniValue(GatewayProtocol::DecodeIniBytes(file.readAll()), section, status);
    // A file that opens but lacks the section, key or value gives the generic unknown-error text.
    return text.isEmpty() ? S(GatewayTexts::UnknownError) : text;
}

TStatusCheck TSmsInterface::Request(const TCredentials &c, TForm form, const QString &path, const TQueryText &query,
                                    const QString &section) const
{
    // Plain concatenation with no separator added: the prefix and the path must join as given.
    const QString url = c.urlPath + path;
    THttpResult r;
    switch (form) {
    case TForm::Post:
        r = THttpTransport::PostQuery(url, query.Text(), c.options);
        break;
    case TForm::Get:
        r = THttpTransport::GetQuery(url, query.Text(), c.options);
        break;
    case TForm::PostGbk:
        r = THttpTransport::PostQueryGbk(url, query.Text(), c.options);
        break;
    }
    // The transport's error code goes in with the text, so refused connections, time-outs and HTTP
    // statuses become user texts on the same path as gateway statuses. The callback lets status
    // texts be looked up from errmsgs.ini only when needed.
    return GatewayProtocol::CheckStatusLine(r.text, r.errorCode, section,
                                            [this](const QString &sec, const QString &status) {
                                                return GetErrMsg(sec, status);
                                            });
}

QString TSmsInterface::Login(const QString &account, const QString &password, const QString &urlPath)
{
    {
        QMutexLocker lock(&m_mutex);
        // Signed out from the start, so IsLogin is false while the check runs and after it fails.
        // The new values are stored before QueryBalance because it reads them through Snapshot.
        FIsLogin = false;
        FAccount = account;
        FPswd = password;
        FUrlPath = urlPath;
    }
    const QString error = QueryBalance();
    QMutexLocker lock(&m_mutex);
    if (error.isEmpty()) {
        FIsLogin = true;
    } else {
        FAccount.clear();
        FPswd.clear();
    }
    return error;
}

QString TSmsInterface::QueryBalance()
{
    const TCredentials c = Snapshot();
    const TStatusCheck check =
        Request(c, TForm::Get, c.paths.Func_QueryBalance, BaseQuery(c), GatewayProtocol::SectionQueryBalance());
    // The list is replaced in one step at the end, so a submission running meanwhile on the
    // worker still sees the products (and the index) the user chose from.
    QList<TSmsProductInfo> products;
    // On failure `products` stays empty, so a failed refresh leaves no products rather than the
    // old ones.
    if (check.error.isEmpty())
        products = GatewayProtocol::ParseProducts(check.DataLines());
    QMutexLocker lock(&m_mutex);
    FProducts = products;
    return check.error;
}

QString TSmsInterface::ModifyPassword(const QString &oldpswd, const QString &newpswd)
{
    const TCredentials c = Snapshot();
    TQueryText q;
    // The old password comes from the caller, not from the stored one, so the gateway checks what
    // the user typed.
    q.Add(u"account"_s, c.account).Add(u"pswd"_s, oldpswd).Add(u"newPswd"_s, newpswd);
    const TStatusCheck check =
        Request(c, TForm::Post, c.paths.Func_ChangePswd, q, GatewayProtocol::SectionChangePswd());
    if (check.error.isEmpty()) {
        QMutexLocker lock(&m_mutex);
        // Only this object changes; a FixedCopy taken before keeps sending with the old password.
        FPswd = newpswd;
    }
    return check.error;
}

bool TSmsInterface::IsAgentUser()
{
    // Any failure, a network one included, reads as not an agent. Passing nullptr skips parsing
    // the listing.
    return GetSubAccount(nullptr).isEmpty();
}

int TSmsInterface::GetSmsRemainCount(int productindex) const
{
    QMutexLocker lock(&m_mutex);
    // A negative index or one past the end gives 0, the same as an unreadable balance.
    if (productindex < 0 || productindex >= FProducts.size())
        return 0;
    bool ok = false;
    const qint64 n = FProducts.at(productindex).Balance.trimmed().toLongLong(&ok);
    if (!ok)
        return 0;
    // Clamped into int's range: "3000000000" gives 2147483647, and a negative balance is kept down
    // to int's minimum.
    return static_cast<int>(qBound(qint64(std::numeric_limits<int>::min()), n, qint64(std::numeric_limits<int>::max())));
}

QString TSmsInterface::GetProducts() const
{
    QMutexLocker lock(&m_mutex);
    return GatewayProtocol::ProductsSummary(FProducts);
}

void TSmsInterface::LoadProducts(QStringList &list) const
{
    QMutexLocker lock(&m_mutex);
    // The list is cleared even when there are no products, so the caller never keeps stale names.
    list.clear();
    for (const TSmsProductInfo &p : FProducts)
        list.append(p.Name);
}

bool TSmsInterface::IsLogin() const
{
    QMutexLocker lock(&m_mutex);
    return FIsLogin;
}

QList<TSmsProductInfo> TSmsInterface::Products() const
{
    QMutexLocker lock(&m_mutex);
    return FProducts;
}

QString TSmsInterface::Account() const
{
    QMutexLocker lock(&m_mutex);
    return FAccount;
}

QString TSmsInterface::UrlPath() const
{
    QMutexLocker lock(&m_mutex);
    return FUrlPath;
}

TSmsInterface::TSubmission TSmsInterface::EncodeSubmit(bool variable, int productindex, const QString &values,
                                                     const QString &msg, const QString &sendTime, bool needstatus) const
{
    TCredentials c;
    QString productId;
    bool hasProduct = false;
    {
        // The index is resolved against the list as it is now. A QueryBalance that replaces the
        // list after this does not change the product this batch names.
        QMutexLocker lock(&m_mutex);
        c = {FAccount, FPswd, FUrlPath, m_paths, m_options};
        hasProduct = productindex >= 0 && productindex < FProducts.size();
        if (hasProduct)
            productId = FProducts.at(productindex).ID;
    }
    TQueryText q = BaseQuery(c);
    // `variable` picks the field name for `values`. The product is left out for an index outside
    // the list, for example -1, and sendTime only when given.
    q.Add(variable ? u"params"_s : u"mobile"_s, values).Add(u"msg"_s, msg).Add(u"needstatus"_s, Flag(needstatus));
    if (hasProduct)
        q.Add(u"product"_s, productId);
    if (!sendTime.isEmpty())
        q.Add(u"sendTime"_s, sendTime);
    TSubmission s;
    s.url = c.urlPath + (variable ? c.paths.Func_BatchSendSMSVar : c.paths.Func_BatchSendSMSNormal);
    // Encoded once here; PostSubmit sends these bytes unchanged, so a retry by the caller repeats
    // exactly the same request.
    s.body = q.Text().toUtf8();
    s.logText = q.Masked();
    // A batch runs to its answer even while the program quits: the send records what the
    // gateway did with it.
    s.options = c.options;
    s.options.abortOnQuit = false;
    return s;
}

QString TSmsInterface::PostSubmit(const TSubmission &submission, TSubmitOutcome *outcome) const
{
    // The masked text is traced before the post, so the log shows the request even when the answer
    // never comes.
    TLogHandler::Trace(submission.logText);
    const THttpResult r = THttpTransport::PostBody(submission.url, submission.body, submission.options);
    const TStatusCheck check = GatewayProtocol::CheckStatusLine(
        r.text, r.errorCode, GatewayProtocol::SectionSubmit(),
        [this](const QString &sec, const QString &status) { return GetErrMsg(sec, status); });
    // The judgement sees the whole transport result, including whether the request went out,
    // together with whether the status line passed.
    const TSubmitOutcome judged = GatewayProtocol::JudgeSubmitAnswer(r, check.error.isEmpty());
    if (outcome)
        *outcome = judged;
    // For a clear acceptance or refusal the status text is returned, empty on acceptance.
    if (judged != TSubmitOutcome::Unknown)
        return check.error;
    // The batch may have been taken: the text says what came back instead of a refusal.
    const QString shown = GatewayProtocol::UnreadableAnswerText(r);
    TLogHandler::Warn(u"submission: result unknown: "_s + shown);
    return shown;
}

QString TSmsInterface::SendSmsNormal(int productindex, const QString &mobiles, const QString &msg,
                                     const QString &sendTime, bool needstatus, TSubmitOutcome *outcome)
{
    return PostSubmit(EncodeSubmit(false, productindex, mobiles, msg, sendTime, needstatus), outcome);
}

QString TSmsInterface::SendSmsVar(int productindex, const QString &params, const QString &msg,
                                  const QString &sendTime, bool needstatus, TSubmitOutcome *outcome)
{
    return PostSubmit(EncodeSubmit(true, productindex, params, msg, sendTime, needstatus), outcome);
}

std::unique_ptr<TSmsInterface> TSmsInterface::FixedCopy() const
{
    // The new object has its own mutex and is not yet shared, so only this one's lock is needed
    // while copying.
    auto copy = std::make_unique<TSmsInterface>();
    QMutexLocker lock(&m_mutex);
    copy->FAccount = FAccount;
    copy->FPswd = FPswd;
    copy->FUrlPath = FUrlPath;
    copy->FProducts = FProducts;
    copy->FIsLogin = FIsLogin;
    copy->m_paths = m_paths;
    copy->m_options = m_options;
    copy->m_errMsgDir = m_errMsgDir;
    return copy;
}

THttpOptions TSmsInterface::Options() const
{
    QMutexLocker lock(&m_mutex);
    return m_options;
}

TStatusCheck TSmsInterface::DateQuery(const QString &path, const QString &section, const QDate &startDate,
                                      const QDate &endDate)
{
    // Every date-range query goes out as a GET with the account, password and the two formatted
    // dates.
    const TCredentials c = Snapshot();
    TQueryText q = BaseQuery(c);
    q.Add(u"startDate"_s, GatewayDate(startDate)).Add(u"endDate"_s, GatewayDate(endDate));
    return Request(c, TForm::Get, path, q, section);
}

QString TSmsInterface::QueryReport(const QDate &startDate, const QDate &endDate, TReportLines &lines)
{
    // Reset first, so a failure leaves no rows from an earlier call.
    lines = {};
    const TStatusCheck check = DateQuery(Paths().Func_QueryReport, GatewayProtocol::SectionQueryReport(),
                                         startDate, endDate);
    if (check.error.isEmpty()) {
        lines = GatewayProtocol::ParseReportRows(check.DataLines());
        LogSkipped(u"QueryReport"_s, lines.skipped, lines.firstSkipped);
    }
    return check.error;
}

QString TSmsInterface::QueryReply(const QDate &startDate, const QDate &endDate, TReplyLines &lines)
{
    lines = {};
    const TStatusCheck check =
        DateQuery(Paths().Func_QueryReply, GatewayProtocol::SectionQueryReply(), startDate, endDate);
    if (check.error.isEmpty()) {
        lines = GatewayProtocol::ParseReplyRows(check.DataLines());
        LogSkipped(u"QueryReply"_s, lines.skipped, lines.firstSkipped);
    }
    return check.error;
}

QString TSmsInterface::QueryAgentReport(const QString &subAccount, const QDate &startDate, const QDate &endDate,
                                        TAgentReportLines &lines)
{
    lines = {};
    // The gateway answers for every sub-account; only the requested one's lines are kept.
    const TStatusCheck check = DateQuery(Paths().Func_QueryAgentReport,
                                         GatewayProtocol::SectionQueryAgentReport(), startDate, endDate);
    if (check.error.isEmpty()) {
        // The sub-account filter is applied by the parser, over lines that cover every
        // sub-account.
        lines = GatewayProtocol::ParseAgentReportRows(check.DataLines(), subAccount);
        LogSkipped(u"QueryAgentReport"_s, lines.skipped, lines.firstSkipped);
    }
    return check.error;
}

QString TSmsInterface::QueryReport(Database &db, const QDate &startDate, const QDate &endDate, int *skipped)
{
    TReportLines lines;
    const QString error = QueryReport(startDate, endDate, lines);
    // The table is touched only after a successful answer; `skipped` is written either way, from
    // the lines as the query left them.
    if (error.isEmpty())
        GatewayTempTables::StoreReportRows(db, lines.rows);
    if (skipped)
        *skipped = lines.skipped;
    return error;
}

QString TSmsInterface::QueryReply(Database &db, const QDate &startDate, const QDate &endDate, int *skipped)
{
    TReplyLines lines;
    const QString error = QueryReply(startDate, endDate, lines);
    // Same order as the report overload: the rows are stored only on success, and the count is
    // reported regardless.
    if (error.isEmpty())
        GatewayTempTables::StoreReplyRows(db, lines.rows);
    if (skipped)
        *skipped = lines.skipped;
    return error;
}

QString TSmsInterface::QueryAgentReport(Database &db, const QString &subAccount, const QDate &startDate,
                                        const QDate &endDate, int *skipped)
{
    TAgentReportLines lines;
    const QString error = QueryAgentReport(subAccount, startDate, endDate, lines);
    // The rows stored here are those the parser kept for `subAccount`.
    if (error.isEmpty())
        GatewayTempTables::StoreAgentReportRows(db, lines.rows);
    if (skipped)
        *skipped = lines.skipped;
    return error;
}

TStatusCheck TSmsInterface::AgentUserManage(int action, const QString &subAccount, const QString &subPassword,
                                            const QString &trueName, const QString &contactMobile,
                                            const QString &extno, const QString &signature)
{
    const TCredentials c = Snapshot();
    TQueryText q = BaseQuery(c);
    // The action codes are those the wrappers below pass: 0 adds, 1 deletes, 2 lists sub-accounts.
    q.Add(u"action"_s, QString::number(action))
        .Add(u"subAccount"_s, subAccount)
        .Add(u"subPassword"_s, subPassword)
        .Add(u"trueName"_s, trueName)
        .Add(u"contactMobile"_s, contactMobile)
        .Add(u"extno"_s, extno)
        .Add(u"signature"_s, signature);
    return Request(c, TForm::Post, c.paths.Func_AgentUserManage, q, GatewayProtocol::SectionAgentUserManage());
}

TStatusCheck TSmsInterface::AgentRecharge(int type, const QString &subAccount, const QString &productId,
                                          const QString &sendNum)
{
    const TCredentials c = Snapshot();
    // The listing goes out in the GBK request form, its values percent-encoded as GBK bytes;
    // subscribing and unsubscribing use the UTF-8 form.
    const bool gbk = type == 3;
    TQueryText q(gbk ? GatewayProtocol::TFormCharset::Gbk : GatewayProtocol::TFormCharset::Utf8);
    q.Add(u"account"_s, c.account).Add(u"pswd"_s, c.pswd);
    q.Add(u"type"_s, QString::number(type))
        .Add(u"subAccount"_s, subAccount)
        .Add(u"productId"_s, productId)
        .Add(u"sendNum"_s, sendNum);
    // The request form follows the charset chosen for the query, so the percent-encoded bytes and
    // the body's declared charset agree.
    const TForm form = gbk ? TForm::PostGbk : TForm::Post;
    return Request(c, form, c.paths.Func_AgentRecharge, q, GatewayProtocol::SectionAgentRecharge());
}

QString TSmsInterface::AddSubAccount(const QString &subAccount, const QString &subPassword, const QString &trueName,
                                     const QString &contactMobile, const QString &extno, const QString &signature)
{
    return AgentUserManage(0, subAccount, subPassword, trueName, contactMobile, extno, signature).error;
}

QString TSmsInterface::DeleteSubAccount(const QString &subAccount)
{
    return AgentUserManage(1, subAccount).error;
}

QString TSmsInterface::GetSubAccount(QList<TSubAccountInfo> *list)
{
    // A listing sends only the action; every other field is left at its empty default.
    const TStatusCheck check = AgentUserManage(2);
    if (check.error.isEmpty() && list) {
        // When nothing can be parsed, `list` keeps whatever the caller had put in it.
        if (auto parsed = GatewayProtocol::ParseSubAccounts(check.DataLines()))
            *list = *parsed;
    }
    return check.error;
}

QString TSmsInterface::AgentProductSubscribe(const QString &subAccount, const QString &productId,
                                             const QString &sendNum)
{
    return AgentRecharge(1, subAccount, productId, sendNum).error;
}

QString TSmsInterface::AgentProductUnsubscribe(const QString &subAccount, const QString &productId)
{
    return AgentRecharge(2, subAccount, productId).error;
}

QString TSmsInterface::AgentProductList(const QString &subAccount, QList<TSubAccountProductInfo> &list)
{
    const TStatusCheck check = AgentRecharge(3, subAccount);
    if (check.error.isEmpty()) {
        // As with the sub-account listing, `list` is left unchanged when the data lines cannot be
        // parsed.
        if (auto parsed = GatewayProtocol::ParseSubAccountProducts(check.DataLines(), subAccount))
            list = *parsed;
    }
    return check.error;
}
