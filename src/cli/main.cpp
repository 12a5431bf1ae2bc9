// telvoro-cli: account, report and sub-account operations of the gateway, and the local
// customers and reminders, from the command line. Exit status: 0 success, 1 gateway or transport failure (the gateway client's text on
// stderr), 2 bad usage.

#include "CliOutput.h"
#include "CustomerCommands.h"
#include "SendCommands.h"

#include "app/DataPaths.h"
#include "db/DataModule.h"
#include "gateway/SmsInterface.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

const char *const Help = R"(Usage: telvoro-cli [options] --account ACCOUNT COMMAND [ARGS]

Runs one gateway operation for scripts and scheduled jobs.

Commands:
  balance                          the products and their remaining messages
  products                         the same as a table of id, name and balance
  report --from DATE --to DATE     daily send statistics (DATE as yyyy-MM-dd)
  replies --from DATE --to DATE    replies received
  agent-report SUB --from DATE --to DATE
                                   daily statistics of sub-account SUB
  subaccounts                      the sub-accounts of an agent account
  subaccount-products SUB          the products of sub-account SUB
  change-password                  sets the password given by TELVORO_NEW_PASSWORD, or
                                   by the next line of standard input
  send --text TEXT (--numbers FILE | --to N,N,...) [--product INDEX]
       [--at "yyyy-MM-dd HH:mm:ss"] [--survey KEYWORDS]
                                   sends TEXT to every number found in FILE (a text file,
                                   GBK or with a byte order mark) and in the list, each once,
                                   exactly as the sending page does: same checks, same
                                   batches, recorded in the account's send history
  send-var --text TEXT --workbook FILE [--product INDEX] [--at ...] [--survey ...]
                                   a variable send: row 1 of the workbook's first sheet names
                                   the variables, column A holds the numbers; "{name}" in
                                   TEXT is filled per recipient

Local commands (the account's customers in the data folder; no password, no gateway):
  groups                           the group tree with ids and customer counts
  customers list (--group ID | --all) [--search TEXT]
                                   the customers of a group (not of its subgroups) or of
                                   all groups; TEXT as in the page's quick search
  customers import FILE --group ID [--layout standard|custom]
                                   as the import dialog: standard is a workbook (.xls,
                                   .xlsx) or a tab-separated text file in the standard
                                   columns, first row a header; custom maps a workbook's
                                   header texts to the field titles
  customers export (--group ID | --all) FILE
                                   the standard columns, to FILE.txt or FILE.xlsx (one
                                   sheet per group)
  reminders [--date yyyy-MM-dd]    the customers due that day (default today) for the
                                   birthday and each custom date field shown

Options:
  --account ACCOUNT     gateway account (required)
  --password-stdin      read the password from the first line of standard input;
                        otherwise it comes from TELVORO_PASSWORD (never from the
                        command line)
  --server HOST:PORT    gateway address (default: ServerIp of the data folder's
                        database); "http://" or "https://" in front choose the protocol
  --data-dir DIR        data folder (database, errmsgs.ini); default as for the program
  --json                machine-readable output
  --timeout SECONDS     total time-out of each request (default 120)
  --product INDEX       product by its position in the account's list, from 0 (default 0)
  -h, --help            this text

Exit status: 0 success, 1 gateway or transport failure (for send: a check failed or a batch
was refused; for the local commands: the database, the file or its data refused it), 2 bad
usage.
)";

int Usage(const QString &message)
{
    Err() << message << "\n(telvoro-cli --help shows the usage)" << Qt::endl;
    return ExitUsage;
}

int Fail(const QString &gatewayText)
{
    Err() << gatewayText << Qt::endl;
    return ExitFailure;
}

QString ReadStdinLine()
{
    static QTextStream in(stdin);
    return in.readLine();
}

// One listing of the gateway: a JSON array of objects, or the table with its header.
template <typename TRow, typename TToJson, typename TToCells>
void PrintListing(bool json, const QList<TRow> &list, TToJson toJson, const QStringList &header,
                  TToCells toCells)
{
    if (json) {
        QJsonArray a;
        for (const TRow &r : list)
            a.append(toJson(r));
        PrintJson(a);
    } else {
        QList<QStringList> table;
        for (const TRow &r : list)
            table.append(toCells(r));
        PrintTable(header, table);
    }
}

struct TRange
{
    QDate from;
    QDate to;
};
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"telvoro-cli"_s);

    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption helpOpt({u"h"_s, u"help"_s}, {});
    const QCommandLineOption accountOpt(u"account"_s, {}, u"ACCOUNT"_s);
    const QCommandLineOption stdinOpt(u"password-stdin"_s, {});
    const QCommandLineOption serverOpt(u"server"_s, {}, u"HOST:PORT"_s);
    const QCommandLineOption dataDirOpt(u"data-dir"_s, {}, u"DIR"_s);
    const QCommandLineOption jsonOpt(u"json"_s, {});
    const QCommandLineOption timeoutOpt(u"timeout"_s, {}, u"SECONDS"_s);
    const QCommandLineOption fromOpt(u"from"_s, {}, u"DATE"_s);
    const QCommandLineOption textOpt(u"text"_s, {}, u"TEXT"_s);
    const QCommandLineOption numbersOpt(u"numbers"_s, {}, u"FILE"_s);
    // --to is the end date of a report and the number list of a send.
    const QCommandLineOption toOpt(u"to"_s, {}, u"DATE|NUMBERS"_s);
    const QCommandLineOption workbookOpt(u"workbook"_s, {}, u"FILE"_s);
    const QCommandLineOption productOpt(u"product"_s, {}, u"INDEX"_s);
    const QCommandLineOption atOpt(u"at"_s, {}, u"TIME"_s);
    const QCommandLineOption surveyOpt(u"survey"_s, {}, u"KEYWORDS"_s);
    const QCommandLineOption groupOpt(u"group"_s, {}, u"ID"_s);
    const QCommandLineOption allOpt(u"all"_s, {});
    const QCommandLineOption searchOpt(u"search"_s, {}, u"TEXT"_s);
    const QCommandLineOption layoutOpt(u"layout"_s, {}, u"LAYOUT"_s);
    const QCommandLineOption dateOpt(u"date"_s, {}, u"DATE"_s);
    parser.addOptions({helpOpt, accountOpt, stdinOpt, serverOpt, dataDirOpt, jsonOpt, timeoutOpt, fromOpt, textOpt,
                       numbersOpt, toOpt, workbookOpt, productOpt, atOpt, surveyOpt, groupOpt, allOpt, searchOpt,
                       layoutOpt, dateOpt});
    if (!parser.parse(QCoreApplication::arguments()))
        return Usage(parser.errorText());
    if (parser.isSet(helpOpt)) {
        Out() << Help;
        return ExitOk;
    }

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return Usage(u"no command given"_s);
    const QString command = args.first();
    if (IsCustomerCommand(command)) {
        TCliCustomerOptions local;
        local.DataDir = TDataPaths::Init(parser.value(dataDirOpt));
        local.Account = parser.value(accountOpt);
        local.Args = args;
        local.Json = parser.isSet(jsonOpt);
        local.HasGroup = parser.isSet(groupOpt);
        local.Group = parser.value(groupOpt);
        local.All = parser.isSet(allOpt);
        local.HasSearch = parser.isSet(searchOpt);
        local.Search = parser.value(searchOpt);
        local.Layout = parser.value(layoutOpt);
        local.Date = parser.value(dateOpt);
        return RunCustomerCommand(local);
    }
    if (parser.isSet(groupOpt) || parser.isSet(allOpt) || parser.isSet(searchOpt) || parser.isSet(layoutOpt) ||
        parser.isSet(dateOpt))
        return Usage(u"--group, --all, --search, --layout and --date belong to the local commands"_s);
    static const QStringList commands{u"balance"_s,      u"products"_s,           u"report"_s,
                                      u"replies"_s,      u"agent-report"_s,       u"subaccounts"_s,
                                      u"subaccount-products"_s, u"change-password"_s,
                                      u"send"_s,         u"send-var"_s};
    if (!commands.contains(command))
        return Usage(u"unknown command: "_s + command);
    const bool needsSub = command == u"agent-report" || command == u"subaccount-products";
    if (args.size() != (needsSub ? 2 : 1))
        return Usage(needsSub ? command + u" needs one sub-account"_s : command + u" takes no arguments"_s);
    const QString account = parser.value(accountOpt);
    if (account.isEmpty())
        return Usage(u"--account is required"_s);

    const bool needsRange = command == u"report" || command == u"replies" || command == u"agent-report";
    TRange range;
    if (needsRange) {
        range.from = QDate::fromString(parser.value(fromOpt), u"yyyy-MM-dd"_s);
        range.to = QDate::fromString(parser.value(toOpt), u"yyyy-MM-dd"_s);
        if (!range.from.isValid() || !range.to.isValid())
            return Usage(command + u" needs --from and --to as yyyy-MM-dd"_s);
        if (range.to < range.from)
            return Usage(u"结束日期应大于等于起始日期！"_s);
    } else if (parser.isSet(fromOpt) || (parser.isSet(toOpt) && command != u"send")) {
        return Usage(u"--from and --to belong to report, replies and agent-report (--to also to send)"_s);
    }

    const bool sending = command == u"send" || command == u"send-var";
    TCliSendOptions sendOptions;
    if (sending) {
        sendOptions.Variable = command == u"send-var";
        sendOptions.Text = parser.value(textOpt);
        sendOptions.NumbersFile = parser.value(numbersOpt);
        sendOptions.To = parser.value(toOpt);
        sendOptions.Workbook = parser.value(workbookOpt);
        sendOptions.At = parser.value(atOpt);
        sendOptions.Survey = parser.isSet(surveyOpt);
        sendOptions.SurveyKeywords = parser.value(surveyOpt);
        sendOptions.Json = parser.isSet(jsonOpt);
        if (!parser.isSet(textOpt))
            return Usage(command + u" needs --text"_s);
        if (sendOptions.Variable ? sendOptions.Workbook.isEmpty()
                                 : (sendOptions.NumbersFile.isEmpty() && sendOptions.To.isEmpty()))
            return Usage(sendOptions.Variable ? u"send-var needs --workbook"_s : u"send needs --numbers or --to"_s);
        if (parser.isSet(productOpt)) {
            bool ok = false;
            sendOptions.Product = parser.value(productOpt).toInt(&ok);
            if (!ok || sendOptions.Product < 0)
                return Usage(u"--product needs a position from 0"_s);
        }
    } else if (parser.isSet(textOpt) || parser.isSet(numbersOpt) || parser.isSet(workbookOpt) ||
               parser.isSet(productOpt) || parser.isSet(atOpt) || parser.isSet(surveyOpt)) {
        return Usage(u"--text, --numbers, --workbook, --product, --at and --survey belong to send and send-var"_s);
    }

    int timeoutSeconds = 120;
    if (parser.isSet(timeoutOpt)) {
        bool ok = false;
        timeoutSeconds = parser.value(timeoutOpt).toInt(&ok);
        if (!ok || timeoutSeconds <= 0)
            return Usage(u"--timeout needs a positive number of seconds"_s);
    }

    QString password;
    if (parser.isSet(stdinOpt))
        password = ReadStdinLine();
    else
        password = qEnvironmentVariable("TELVORO_PASSWORD");
    if (password.isEmpty())
        return Usage(u"no password: set TELVORO_PASSWORD or use --password-stdin"_s);
    QString newPassword;
    if (command == u"change-password") {
        newPassword = qEnvironmentVariable("TELVORO_NEW_PASSWORD");
        if (newPassword.isEmpty())
            newPassword = ReadStdinLine();
        if (newPassword.isEmpty())
            return Usage(u"no new password: set TELVORO_NEW_PASSWORD or give it on standard input"_s);
    }

    // Server, protocol and operation paths: the data folder's database when there is one.
    const QString dataDir = TDataPaths::Init(parser.value(dataDirOpt));
    TGatewayPaths paths = TGatewayPaths::Seeded();
    QString urlPath;
    std::unique_ptr<TDataModule1> dm;
    if (QFile::exists(dataDir + u'/' + TDataModule1::DatabaseFileName())) {
        dm = std::make_unique<TDataModule1>(dataDir);
        if (dm->IsOpen()) {
            paths = dm->GatewayPaths();
            urlPath = dm->GetUrlPath();
        }
    }
    if (parser.isSet(serverOpt)) {
        const QString server = parser.value(serverOpt);
        const bool hasScheme = server.startsWith(u"http://", Qt::CaseInsensitive) ||
                               server.startsWith(u"https://", Qt::CaseInsensitive);
        const QString protocol =
            dm && dm->IsOpen() ? dm->GetSystemParam(u"HttpProtocol"_s, u"http://"_s) : u"http://"_s;
        urlPath = (hasScheme ? QString() : protocol) + server + (server.endsWith(u'/') ? QString() : u"/"_s);
    }
    if (urlPath.isEmpty())
        urlPath = u"http://"_s + QStringLiteral(TELVORO_DEFAULT_SERVER) + u'/';
    if (sending) {
        // A send is recorded in the data folder's database, created when missing.
        if (!dm)
            dm = std::make_unique<TDataModule1>(dataDir);
        if (!dm->IsOpen())
            return Fail(u"操作数据库出错>>"_s + dm->LastError());
    } else {
        dm.reset(); // nothing else needs the database
    }

    TSmsInterface sms;
    sms.SetPaths(paths);
    sms.SetErrMsgDir(dataDir);
    sms.SetTimeouts(timeoutSeconds * 1000);
    const bool json = parser.isSet(jsonOpt);

    QString error = sms.Login(account, password, urlPath);
    if (!error.isEmpty())
        return Fail(error);

    if (sending) {
        sendOptions.Account = account;
        sendOptions.Password = password;
        return RunSendCommand(*dm, sms, sendOptions);
    }

    if (command == u"balance" || command == u"products") {
        if (!json && command == u"balance") {
            Out() << sms.GetProducts() << Qt::endl;
            return ExitOk;
        }
        PrintListing(
            json, sms.Products(),
            [](const TSmsProductInfo &p) {
                return QJsonObject{{u"id"_s, p.ID}, {u"name"_s, p.Name}, {u"balance"_s, p.Balance}};
            },
            {u"产品编号"_s, u"产品名称"_s, u"余量"_s},
            [](const TSmsProductInfo &p) { return QStringList{p.ID, p.Name, p.Balance}; });
        return ExitOk;
    }

    if (command == u"report") {
        std::optional<QList<TQueryReportRow>> rows;
        error = sms.QueryReport(range.from, range.to, rows);
        if (!error.isEmpty())
            return Fail(error);
        PrintListing(
            json, rows.value_or(QList<TQueryReportRow>()),
            [](const TQueryReportRow &r) {
                return QJsonObject{{u"date"_s, r.SumDate},
                                   {u"total"_s, r.TotalCount},
                                   {u"success"_s, r.SendCount},
                                   {u"fail"_s, r.FailCount},
                                   {u"unknown"_s, r.UnknownCount}};
            },
            {u"统计日期"_s, u"发送总量"_s, u"成功数"_s, u"失败数"_s, u"未知数"_s},
            [](const TQueryReportRow &r) {
                return QStringList{r.SumDate, QString::number(r.TotalCount), QString::number(r.SendCount),
                                   QString::number(r.FailCount), QString::number(r.UnknownCount)};
            });
        return ExitOk;
    }

    if (command == u"agent-report") {
        std::optional<QList<TQueryAgentReportRow>> rows;
        error = sms.QueryAgentReport(args.at(1), range.from, range.to, rows);
        if (!error.isEmpty())
            return Fail(error);
        PrintListing(
            json, rows.value_or(QList<TQueryAgentReportRow>()),
            [](const TQueryAgentReportRow &r) {
                return QJsonObject{{u"date"_s, r.SumDate},
                                   {u"subAccount"_s, r.SubAccount},
                                   {u"total"_s, r.TotalCount},
                                   {u"success"_s, r.SendCount},
                                   {u"fail"_s, r.FailCount},
                                   {u"unknown"_s, r.UnknownCount}};
            },
            {u"统计日期"_s, u"子帐号"_s, u"发送总量"_s, u"成功数"_s, u"失败数"_s, u"未知数"_s},
            [](const TQueryAgentReportRow &r) {
                return QStringList{r.SumDate,
                                   r.SubAccount,
                                   QString::number(r.TotalCount),
                                   QString::number(r.SendCount),
                                   QString::number(r.FailCount),
                                   QString::number(r.UnknownCount)};
            });
        return ExitOk;
    }

    if (command == u"replies") {
        std::optional<QList<TQueryReplyRow>> rows;
        error = sms.QueryReply(range.from, range.to, rows);
        if (!error.isEmpty())
            return Fail(error);
        PrintListing(
            json, rows.value_or(QList<TQueryReplyRow>()),
            [](const TQueryReplyRow &r) {
                return QJsonObject{
                    {u"time"_s, r.ToTime}, {u"from"_s, r.FromNumber}, {u"to"_s, r.ToNumber}, {u"text"_s, r.Note}};
            },
            {u"回复时间"_s, u"手机号码"_s, u"接入号"_s, u"回复内容"_s},
            [](const TQueryReplyRow &r) { return QStringList{r.ToTime, r.ToNumber, r.FromNumber, r.Note}; });
        return ExitOk;
    }

    if (command == u"subaccounts") {
        QList<TSubAccountInfo> list;
        error = sms.GetSubAccount(&list);
        if (!error.isEmpty())
            return Fail(error);
        PrintListing(
            json, list,
            [](const TSubAccountInfo &s) {
                return QJsonObject{{u"subAccount"_s, s.subAccount},
                                   {u"trueName"_s, s.trueName},
                                   {u"extno"_s, s.extno},
                                   {u"signature"_s, s.signature}};
            },
            {u"子帐号"_s, u"姓名"_s, u"扩展号"_s, u"签名"_s},
            [](const TSubAccountInfo &s) { return QStringList{s.subAccount, s.trueName, s.extno, s.signature}; });
        return ExitOk;
    }

    if (command == u"subaccount-products") {
        QList<TSubAccountProductInfo> list;
        error = sms.AgentProductList(args.at(1), list);
        if (!error.isEmpty())
            return Fail(error);
        PrintListing(
            json, list,
            [](const TSubAccountProductInfo &p) {
                return QJsonObject{{u"subAccount"_s, p.subAccount},
                                   {u"productId"_s, p.productId},
                                   {u"productName"_s, p.productName},
                                   {u"sendNum"_s, p.sendNum}};
            },
            {u"产品编号"_s, u"产品名称"_s, u"条数"_s},
            [](const TSubAccountProductInfo &p) { return QStringList{p.productId, p.productName, p.sendNum}; });
        return ExitOk;
    }

    // change-password
    error = sms.ModifyPassword(password, newPassword);
    if (!error.isEmpty())
        return Fail(error);
    if (json)
        PrintJson(QJsonObject{{u"changed"_s, true}});
    else
        Out() << "密码已修改" << Qt::endl;
    return ExitOk;
}
