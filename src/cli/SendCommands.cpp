#include "SendCommands.h"

#include "CliOutput.h"

#include "core/app/Clock.h"
#include "core/app/DateText.h"
#include "core/account/SignIn.h"
#include "core/db/DataModule.h"
#include "core/gateway/SmsInterface.h"
#include "core/sending/NumberPaste.h"
#include "core/sending/SendJournal.h"
#include "core/sending/SendSession.h"
#include "core/sending/VarRecipients.h"
#include "core/sending/VarWorkbook.h"
#include "core/tools/NumberImport.h"
#include "core/util/MobileNoFilter.h"
#include "core/util/Texts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int Refuse(const QString &text, int status = CliExit::Failure, const char16_t *code = CliError::Refused)
{
    return ReportError(status, S(code), text);
}

// The numbers of a send in the names `records` uses for the same quantities.
QJsonObject SendObject(const TSendResult &r, const QString &state)
{
    return QJsonObject{{QStringLiteral("recordId"), double(r.RecordId)}, {QStringLiteral("total"), r.Units},
                       {QStringLiteral("sent"), r.Sent},           {QStringLiteral("failed"), r.Failed},
                       {QStringLiteral("unknown"), r.Unknown},      {QStringLiteral("unsent"), r.Unsent},
                       {QStringLiteral("optoutSkipped"), r.OptoutCount}, {QStringLiteral("state"), state}};
}

// What kind of failure ended a send that got under way.
const char16_t *SendErrorCode(const TSendResult &r)
{
    switch (r.Result) {
    case TSendResult::End::Unknown:
        return CliError::Unknown;
    case TSendResult::End::JournalFailed:
        return CliError::Database;
    case TSendResult::End::Stopped:
        return CliError::Stopped;
    default:
        return CliError::Gateway;
    }
}

/// Signs the account in locally, so what the command does shows in the account's history, and
/// marks the sends a killed process left sending as interrupted. False once the database's
/// failure is printed.
bool SignIn(TDataModule1 &dm, const QString &account, const QString &password)
{
    QString dbError;
    if (!SignInLocalUserKeepingChoice(dm, account, password, &dbError)) {
        Refuse(S(CommonTexts::DbError) + dbError, CliExit::Failure, CliError::Database);
        return false;
    }
    TSendSession::RecoverInterrupted(dm);
    return true;
}

/// Every number of the file and of the comma list, each once, in the order met. The file is
/// read in blocks of bounded size, as the number import reads it: a file of one endless line
/// costs a block of memory, not the line.
bool CollectNumbers(const TCliSendOptions &o, QStringList &numbers, QString &error)
{
    TMobileNoSet taken;
    if (!o.NumbersFile.isEmpty() && TNumberImport::ReadText(o.NumbersFile, numbers, taken) != TImportStatus::Ok) {
        error = S(CommonTexts::CannotOpenFile) + QLatin1Char(' ') + o.NumbersFile;
        return false;
    }
    if (!o.To.isEmpty())
        TMobileNoFilter::Filter(o.To, numbers, taken);
    return true;
}

int g_signalPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

/// While alive, SIGTERM and SIGINT ask the session to stop instead of ending the process: the
/// batch in flight finishes (up to the time-out) and everything is recorded.
class TStopSignals final
{
public:
    explicit TStopSignals(TSendSession &session)
    {
        if (::pipe(g_signalPipe) != 0)
            return;
        ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
        m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, &session, [&session] {
            char byte = 0;
            [[maybe_unused]] const auto got = ::read(g_signalPipe[0], &byte, 1);
            Err() << QStringLiteral("收到停止信号，等待当前一批的结果后停止发送……") << Qt::endl;
            session.Stop();
        });
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, &m_oldTerm);
        ::sigaction(SIGINT, &action, &m_oldInt);
        m_installed = true;
    }
    ~TStopSignals()
    {
        if (m_installed) {
            ::sigaction(SIGTERM, &m_oldTerm, nullptr);
            ::sigaction(SIGINT, &m_oldInt, nullptr);
        }
        m_notifier.reset();
        for (int &fd : g_signalPipe) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    TStopSignals(const TStopSignals &) = delete;
    TStopSignals &operator=(const TStopSignals &) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_oldTerm = {};
    struct sigaction m_oldInt = {};
    bool m_installed = false;
};

/// Runs one send through the session and prints what it reports. The checks before a send
/// print one line each; they refuse the send unless `yes`. The exit status: 0 when every
/// batch was accepted, 1 otherwise.
int RunSession(TDataModule1 &dm, TSmsInterface &sms, const TSendRequest &request, bool json, int timeoutSeconds,
               bool yes)
{
    TSendSession session(dm, sms);
    bool checksRefused = false;
    QStringList findings;
    session.Confirm = [&checksRefused, &findings, yes](const TSendPreview &preview,
                                                       const std::function<void(bool)> &answer) {
        for (const SendChecks::TFinding &f : preview.Findings)
            findings << f.Text;
        checksRefused = !yes && !preview.Findings.isEmpty();
        // Confirmed with --yes: the findings are said, and the send goes on.
        if (!checksRefused) {
            for (const QString &f : std::as_const(findings))
                Err() << f << Qt::endl;
        }
        answer(!checksRefused);
    };
    if (timeoutSeconds > 0)
        session.SetTimeouts(TSendSession::ConnectTimeoutSeconds(dm), timeoutSeconds);
    TStopSignals stopSignals(session);
    TSendResult result;
    QEventLoop loop;
    QObject::connect(&session, &TSendSession::Progress, &session, [](int index, int count, int sent) {
        Err() << QStringLiteral("正在发送第%1/%2批，已成功%3条").arg(index + 1).arg(count).arg(sent) << Qt::endl;
    });
    QObject::connect(&session, &TSendSession::Notice, &session, [](const QString &text) { Err() << text << Qt::endl; });
    QObject::connect(&session, &TSendSession::Finished, &loop, [&](const TSendResult &r) {
        result = r;
        loop.quit();
    });
    const TSendRefusal refusal = session.Start(request);
    if (refusal)
        return Refuse(refusal.Text);
    loop.exec();
    if (checksRefused)
        return ReportError(CliExit::Failure, S(CliError::Checks),
                           QStringLiteral("发送前检查未通过，未发送任何短信。请按上面的提示修改；确认仍要发送时请加 --yes。"),
                           findings);
    if (result.Result == TSendResult::End::Refused)
        return Refuse(result.Refusal.Text.isEmpty() ? QStringLiteral("发送已取消。") : result.Refusal.Text);

    const QString error = QString(result.ErrorText()).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    if (json) {
        TSendCounts counts;
        TSendJournal::ReadCounts(dm.Db(), result.RecordId, dm.UserId, counts);
        QJsonObject doc = SendObject(result, counts.StateName());
        // The figures of a send that got under way, and in the same document why it stopped.
        if (!result.Ok())
            doc.insert(QStringLiteral("error"), ErrorObject(S(SendErrorCode(result)), error));
        PrintJson(doc);
        if (!error.isEmpty())
            Err() << error << Qt::endl;
    } else {
        if (!error.isEmpty())
            Err() << error << Qt::endl;
        Out() << result.SummaryText().remove(QStringLiteral("\r\n")) << Qt::endl;
    }
    Out().flush();
    return result.Ok() ? 0 : 1;
}

} // namespace

int RunSendCommand(TDataModule1 &dm, TSmsInterface &sms, const TCliSendOptions &o)
{
    TSendRequest request;
    if (!o.At.isEmpty()) {
        request.TimerTime = DateTimeFromText(o.At);
        if (!request.TimerTime.isValid())
            return Refuse(QStringLiteral("--at needs a time as \"yyyy-MM-dd HH:mm:ss\""), CliExit::Usage,
                          CliError::Usage);
    }
    request.IsVar = o.Variable;
    request.Text = o.Text;
    request.ProductIndex = o.Product;
    request.Survey = o.Survey;
    request.Keywords = o.SurveyKeywords;
    if (o.Variable) {
        const TVarWorkbookLoad load = LoadVarWorkbook(dm, o.Workbook);
        if (load.Result != TVarWorkbookLoad::Status::Ok)
            return Refuse(load.Message(), CliExit::Failure, CliError::File);
        request.VarTable = QStringLiteral("tmpCustomerExcel");
        request.Variables = load.Variables;
    } else {
        QString error;
        QStringList numbers;
        if (!CollectNumbers(o, numbers, error))
            return Refuse(error, CliExit::Failure, CliError::File);
        request.Numbers = numbers;
    }
    // The page's checks first, so a refused send leaves no trace in the account's history.
    const bool hasRecipients = o.Variable ? TVarRecipients::HasRows(dm, request.VarTable) : !request.Numbers.isEmpty();
    const TSendRefusal refusal = TSendSession::CheckInputs(request, hasRecipients, int(sms.Products().size()));
    if (refusal)
        return Refuse(refusal.Text);

    if (!SignIn(dm, o.Account, o.Password))
        return 1;
    return RunSession(dm, sms, request, o.Json, o.TimeoutSeconds, o.Yes);
}

int RunRecordsCommand(TDataModule1 &dm, const TCliRecordsOptions &o)
{
    if (!SignIn(dm, o.Account, o.Password))
        return 1;
    const QList<TSendCounts> sends = TSendJournal::ListSends(dm.Db(), dm.UserId, o.From, o.To);
    if (o.Json) {
        QJsonArray list;
        for (const TSendCounts &c : sends) {
            list.append(QJsonObject{{QStringLiteral("recordId"), double(c.RecordId)},
                                    {QStringLiteral("time"), c.Time},
                                    {QStringLiteral("text"), c.Text},
                                    {QStringLiteral("total"), c.Total},
                                    {QStringLiteral("sent"), c.Sent},
                                    {QStringLiteral("unknown"), c.Unknown},
                                    {QStringLiteral("unsent"), c.Unsent},
                                    {QStringLiteral("failed"), c.Failed},
                                    {QStringLiteral("resent"), c.Resent},
                                    {QStringLiteral("state"), c.StateName()}});
        }
        PrintJson(list);
    } else {
        Out() << QStringLiteral("id\ttime\ttotal\tsent\tunknown\tfailed\tunsent\tstate\ttext") << '\n';
        for (const TSendCounts &c : sends) {
            Out() << c.RecordId << '\t' << c.Time << '\t' << c.Total << '\t' << c.Sent << '\t' << c.Unknown << '\t'
                  << c.Failed << '\t' << c.Unsent << '\t' << c.StateName() << '\t'
                  << QString(c.Text).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
        }
    }
    Out().flush();
    return 0;
}

int RunResendCommand(TDataModule1 &dm, TSmsInterface &sms, const TCliResendOptions &o)
{
    if (!SignIn(dm, o.Account, o.Password))
        return 1;
    if (o.Unknown && !o.Yes)
        return Refuse(QStringLiteral("结果未知的号码可能已经收到这条短信；确认要再发给他们时请加 --yes。"), CliExit::Usage,
                      CliError::Usage);
    TSendRequest request;
    const TSendRefusal refusal = TSendSession::ResendRequest(dm, o.RecordId, true, o.Unknown, request);
    if (refusal.IsInfo) {
        // Nothing left to send: said, and a document that says no send was made.
        if (o.Json)
            PrintJson(QJsonObject{{QStringLiteral("recordId"), QJsonValue::Null},
                                  {QStringLiteral("message"), refusal.Text}});
        Say(refusal.Text);
        return 0;
    }
    if (refusal)
        return Refuse(refusal.Text);
    request.ProductIndex = o.Product;
    return RunSession(dm, sms, request, o.Json, o.TimeoutSeconds, o.Yes);
}
