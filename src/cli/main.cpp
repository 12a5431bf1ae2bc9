// telvoro-cli: account, report and sub-account operations of the gateway, and the local
// customers and reminders, from the command line. Exit status: 0 success, 1 gateway or transport failure (the gateway client's text on
// stderr), 2 bad usage.

#include "CliOutput.h"
#include "CustomerCommands.h"
#include "DataCommands.h"
#include "OptoutCommands.h"
#include "PasswordPrompt.h"
#include "SendCommands.h"
#include "StatsCommand.h"
#include "SubAccountCommands.h"

#include "core/app/DataPaths.h"
#include "core/app/LogHandler.h"
#include "core/account/SignIn.h"
#include "core/customers/CustomerTexts.h"
#include "core/db/DataModule.h"
#include "core/gateway/GatewayPaths.h"
#include "core/gateway/GatewayTexts.h"
#include "core/gateway/ServerAddress.h"
#include "core/gateway/SmsInterface.h"
#include "core/records/RecordTexts.h"
#include "core/util/Texts.h"

#include "TelvoroVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{
// Exit statuses as listed in the help text; main's fallback checks for ExitUsage to choose between
// the usage and refused error codes of its JSON document.
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Printed word for word by -h, so it must be kept in step with the options registered below. The
// parser's own help is never used, because every option is registered with an empty description.
const char *const Help = R"(Usage: telvoro-cli [options] --account ACCOUNT COMMAND [ARGS]

Runs one gateway operation for scripts and scheduled jobs.

Commands:
  balance                          the products and their remaining messages
  products                         the same as a table of id, name and balance
  report --from DATE --to DATE     daily send statistics (DATE as yyyy-MM-dd)
  replies --from DATE --to DATE    replies received; the senders of unsubscribe replies
                                   (TD, 退订, ... as set in the settings) go on the
                                   account's unsubscribe list
  agent-report SUB --from DATE --to DATE
                                   daily statistics of sub-account SUB
  stats (--month yyyy-MM | --year yyyy)
                                   units sent, failed and of unknown result per day (per
                                   month for --year) from the account's send records, with
                                   the gateway's report, delivery rate and replies, and
                                   the numbers that went on the unsubscribe list
  subaccounts                      the sub-accounts of an agent account
  subaccount-products SUB          the products of sub-account SUB
  subaccount-add SUB --name NAME [--extno NN]
                                   creates sub-account SUB for company NAME with extension
                                   code NN (default: one more than the highest in use); its
                                   password comes from TELVORO_SUB_PASSWORD, or from the
                                   next line of standard input (never the command line)
  subaccount-delete SUB --yes      deletes sub-account SUB
  recharge SUB --product ID --amount N
                                   gives sub-account SUB N messages of the account's product
                                   ID; a negative N takes them back
  unsubscribe SUB --product ID --yes
                                   cancels product ID of sub-account SUB (its messages return
                                   to the account)
  change-password                  sets the password given by TELVORO_NEW_PASSWORD, or
                                   by the next line of standard input
  send --text TEXT (--numbers FILE | --to N,N,...) [--product INDEX]
       [--at "yyyy-MM-dd HH:mm:ss"] [--survey KEYWORDS] [--yes]
                                   sends TEXT to every number found in FILE (a text file,
                                   GBK or with a byte order mark) and in the list, each once,
                                   exactly as the sending page does: same checks, same
                                   batches, recorded in the account's send history; numbers
                                   on the unsubscribe list are left out; the checks before a
                                   send (signature, unsubscribe hint, quiet hours, repeat,
                                   length) print one line each and stop the send unless --yes
  send-var --text TEXT --workbook FILE [--product INDEX] [--at ...] [--survey ...] [--yes]
                                   a variable send: row 1 of the workbook's first sheet names
                                   the variables, column A holds the numbers; "{name}" in
                                   TEXT is filled per recipient
  records [--from DATE --to DATE]  the account's sends with their units sent, result unknown,
                                   refused and not sent, and their state (done, interrupted,
                                   sending)
  resend ID --unsent [--unknown] [--yes] [--product INDEX]
                                   sends the text of send ID again to its recipients that were
                                   never submitted or were refused; --unknown --yes adds those
                                   whose result is unknown (they may get the text twice);
                                   the checks before a send apply as for send
  optout list                      the account's unsubscribe list (退订名单), kept in the
                                   data folder (no password, no gateway)
  optout add N... | remove N...    puts numbers on the list or takes them off
  optout import FILE               adds every number of a text file or workbook
  optout export FILE               writes the list: FILE.xlsx a workbook, else a text file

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

Data folder commands (no password, no gateway, no --account):
  backup [FILE]                    a copy of the database, checked to open with the key,
                                   to FILE or to the backup folder (dbbacks) as
                                   yyyyMMddHHmmss.db; fails (exit 1) with the reason, e.g.
                                   a full disk, and leaves no partial file
  backups                          the files of the backup folder with their time, size and
                                   whether each opens as a database of this program
  restore FILE --yes               replaces the database with backup FILE: first a checked
                                   copy of the current database goes to the backup folder;
                                   refused while a send runs or the window program is open,
                                   and when FILE or the copy is not sound (nothing changes)
  accounts                         the accounts saved on this computer for the sign-in
  accounts forget NAME             removes NAME from the sign-in list and forgets its saved
                                   password, as the sign-in dialog's delete icon does; its
                                   customers and records stay for when it signs in again

Options:
  --account ACCOUNT     gateway account (required)
  --password-stdin      read the password from the first line of standard input (on
                        a terminal: asks for it and does not show what is typed);
                        otherwise it comes from TELVORO_PASSWORD, or when that is not
                        set and standard input is a terminal, from the same question
                        (never from the command line)
  --server HOST:PORT    gateway address (default: ServerIp of the data folder's
                        database); "http://" or "https://" in front choose the protocol
  --data-dir DIR        data folder (database, errmsgs.ini); default as for the program
  --json                machine-readable output; a refusal of the data folder commands
                        is {"error": {"code": ..., "message": ...}}
  --timeout SECONDS     total time-out of each request (default 120; for send, send-var
                        and resend the setting SendTimeout of the database)
  --product INDEX       send, send-var, resend: product by its position in the account's list,
                        from 0 (default 0); recharge, unsubscribe: the product's id
  -h, --help            this text
  -v, --version         the version

Exit status: 0 success, 1 gateway or transport failure (for send: a check failed, a batch
was refused or its result is unknown, the record could not be written, or SIGTERM/SIGINT
stopped it after recording the batch in flight; for the local commands: the database, the
file or its data refused it), 2 bad usage.
)";

// The question shown when the sign-in password is read, both for --password-stdin and when a
// terminal is asked because TELVORO_PASSWORD is empty.
constexpr char16_t kPasswordPrompt[] = u"密码：";

// Reports under the usage code, adds a hint pointing to --help, and always returns 2 whatever
// ReportError returns, so each check can end with `return Usage(...)`.
int Usage(const QString &message)
{
    ReportError(ExitUsage, S(CliError::Usage), message);
    Err() << "(telvoro-cli --help shows the usage)" << Qt::endl;
    return ExitUsage;
}

// Logs the failure, then hands back ReportError's result with exit status 1. The code defaults to
// CliError::Gateway, and FailDb passes CliError::Database so scripts can tell the two apart.
int Fail(const QString &gatewayText, const char16_t *code = CliError::Gateway)
{
    TLogHandler::Warn(u"telvoro-cli failed: "_s + gatewayText);
    return ReportError(ExitFailure, S(code), gatewayText);
}

int FailDb(const QString &dbError)
{
    // The module's own message follows the common database-error text, so the reason reaches the
    // user and the log unchanged.
    return Fail(S(CommonTexts::DbError) + dbError, CliError::Database);
}

// One listing of the gateway: a JSON array of objects, or the table with its header.
template <typename TRow, typename TToJson, typename TToCells>
void PrintListing(bool json, const QList<TRow> &list, TToJson toJson, const QStringList &header,
                  TToCells toCells)
{
    // The --json flag decides the shape: an array with one object per row (an empty list gives an
    // empty array), or PrintTable's rendering of the header and one cell list per row.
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

// The raw value of option `name` ("--name VALUE" or "--name=VALUE"), as the bytes given.
QList<QByteArray> RawOptionValues(int argc, char **argv, const QByteArray &name)
{
    // Reads argv rather than parser values, which are already decoded QStrings, so the check sees
    // the bytes as typed. Every occurrence is collected, so a repeated --text is checked each
    // time.
    QList<QByteArray> values;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // A separate value is taken only when one follows; `--text` as the last argument yields
        // nothing. The ++i consumes the value so it is not examined again as an option name. For
        // "--text=hi", mid(7) gives "hi".
        if (arg == name && i + 1 < argc)
            values << QByteArray(argv[++i]);
        else if (arg.startsWith(QByteArray(name + '=')))
            values << arg.mid(name.size() + 1);
    }
    return values;
}

// A message text must reach the gateway as given: bytes that are not UTF-8 would silently
// become U+FFFD on the way, so they are refused instead.
bool IsUtf8(const QByteArray &bytes)
{
    // Stateless means no partial sequence is held back for a later call, so bytes cut off at the
    // end also count as an error.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // An empty value decodes without error and so passes; only invalid sequences fail.
    return !decoder.hasError();
}

// Lines of the gateway's answer that could not be read are left out of the listing.
void WarnSkipped(int skipped)
{
    // Written through Err() rather than Out(), so the listing or JSON document that follows is not
    // changed; nothing is printed when every line was read.
    if (skipped > 0)
        Err() << "网关返回的数据中有" << skipped << "行格式不正确，已跳过" << Qt::endl;
}

// A count the gateway sends as text: a number in JSON, or the text itself when it is none.
QJsonValue Count(const QString &text)
{
    // Surrounding spaces are ignored: " 42 " becomes the JSON number 42. A text that is not an
    // integer, the empty text included, stays a JSON string as given.
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? QJsonValue(n) : QJsonValue(text);
}

// The validated --from/--to of report, replies and agent-report; for every other command both stay
// default-constructed, invalid dates.
struct TRange
{
    QDate from;
    QDate to;
};
} // namespace

int RunCli(int argc, char *argv[])
{
    // Created before any parsing, because parser.parse reads QCoreApplication::arguments() and the
    // application name set next goes into the environment of everything that follows.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"telvoro-cli"_s);

    QCommandLineParser parser;
    // Options may come after the command and its arguments, as in `agent-report SUB --from ...
    // --to ...`.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // No option has a description, because help comes only from the Help text.
    const QCommandLineOption helpOpt({u"h"_s, u"help"_s}, {});
    const QCommandLineOption versionOpt({u"v"_s, u"version"_s}, {});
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
    const QCommandLineOption unsentOpt(u"unsent"_s, {});
    const QCommandLineOption unknownOpt(u"unknown"_s, {});
    const QCommandLineOption nameOpt(u"name"_s, {}, u"NAME"_s);
    const QCommandLineOption extnoOpt(u"extno"_s, {}, u"NN"_s);
    const QCommandLineOption amountOpt(u"amount"_s, {}, u"N"_s);
    const QCommandLineOption yesOpt(u"yes"_s, {});
    const QCommandLineOption groupOpt(u"group"_s, {}, u"ID"_s);
    const QCommandLineOption allOpt(u"all"_s, {});
    const QCommandLineOption searchOpt(u"search"_s, {}, u"TEXT"_s);
    const QCommandLineOption layoutOpt(u"layout"_s, {}, u"LAYOUT"_s);
    const QCommandLineOption dateOpt(u"date"_s, {}, u"DATE"_s);
    const QCommandLineOption monthOpt(u"month"_s, {}, u"yyyy-MM"_s);
    const QCommandLineOption yearOpt(u"year"_s, {}, u"yyyy"_s);
    // Every option is accepted globally; which command may use which is checked by hand further
    // down, with messages that name the owning commands.
    parser.addOptions({helpOpt, versionOpt, accountOpt, stdinOpt, serverOpt, dataDirOpt, jsonOpt, timeoutOpt, fromOpt,
                       textOpt, numbersOpt, toOpt, workbookOpt, productOpt, atOpt, surveyOpt, unsentOpt, unknownOpt, nameOpt,
                       extnoOpt, amountOpt, yesOpt, groupOpt, allOpt, searchOpt, layoutOpt, dateOpt, monthOpt, yearOpt});
    // parse, unlike process, does not exit on its own, so an unknown option or a missing value
    // comes back as errorText and ends with status 2.
    if (!parser.parse(QCoreApplication::arguments()))
        return Usage(parser.errorText());
    // Undoes main's early --json detection, so help and version stay plain text, and main's
    // fallback, which runs only while JSON output is set, adds no document after them.
    if (parser.isSet(helpOpt) || parser.isSet(versionOpt))
        SetJsonOutput(false); // texts for people, whatever else was asked
    // Help wins when both -h and -v are given.
    if (parser.isSet(helpOpt)) {
        Out() << Help;
        return ExitOk;
    }
    if (parser.isSet(versionOpt)) {
        // TELVORO_VERSION is joined to the literal at compile time; the flush makes the line
        // appear before the status is returned.
        Out() << "telvoro-cli " TELVORO_VERSION "\n";
        Out().flush();
        return ExitOk;
    }
    // Runs before the command is known, so invalid UTF-8 in --text or --survey is a usage error
    // for any command, even one that would refuse the option anyway.
    for (const char *option : {"--text", "--survey"}) {
        for (const QByteArray &value : RawOptionValues(argc, argv, QByteArray(option))) {
            if (!IsUtf8(value))
                return Usage(QString::fromLatin1(option) + u" is not valid UTF-8 text"_s);
        }
    }

    // Positional arguments keep their order: the command first, then a sub-account, a send id or
    // the optout words.
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return Usage(u"no command given"_s);
    const QString &command = args.first();
    // Data-folder commands return before the account, password, server and option checks below, so
    // none of those apply to them; RunDataCommand checks its own arguments.
    if (IsDataCommand(command)) {
        TCliDataOptions data;
        // Init resolves the data folder first; the log path below is built through
        // TDataPaths::FilePath, so that call must come after it.
        data.DataDir = TDataPaths::Init(parser.value(dataDirOpt));
        data.Args = args;
        data.Json = parser.isSet(jsonOpt);
        data.Yes = parser.isSet(yesOpt);
        TLogHandler::Init(TDataPaths::FilePath(u"logs/telvoro-cli.log"_s), QString(), u"log4cplus-cli.properties"_s);
        TLogHandler::Info(u"telvoro-cli " TELVORO_VERSION " "_s + args.join(u' ') + u"; data folder "_s +
                          data.DataDir);
        return RunDataCommand(data);
    }
    // Customer commands are local too and also return before the checks below; the account is
    // passed as given, even empty, and RunCustomerCommand decides what it needs.
    if (IsCustomerCommand(command)) {
        TCliCustomerOptions local;
        local.DataDir = TDataPaths::Init(parser.value(dataDirOpt));
        local.Account = parser.value(accountOpt);
        local.Args = args;
        local.Json = parser.isSet(jsonOpt);
        // HasGroup and HasSearch record whether the option was given at all, separately from its
        // value, which may be empty.
        local.HasGroup = parser.isSet(groupOpt);
        local.Group = parser.value(groupOpt);
        local.All = parser.isSet(allOpt);
        local.HasSearch = parser.isSet(searchOpt);
        local.Search = parser.value(searchOpt);
        local.Layout = parser.value(layoutOpt);
        local.Date = parser.value(dateOpt);
        return RunCustomerCommand(local);
    }
    // From here on only gateway commands and optout remain, and none of them takes these local
    // options.
    if (parser.isSet(groupOpt) || parser.isSet(allOpt) || parser.isSet(searchOpt) || parser.isSet(layoutOpt) ||
        parser.isSet(dateOpt))
        return Usage(u"--group, --all, --search, --layout and --date belong to the local commands"_s);
    // optout is listed so that it passes this check, although it never reaches the gateway.
    static const QStringList commands{u"balance"_s,      u"products"_s,           u"report"_s,
                                      u"replies"_s,      u"agent-report"_s,       u"subaccounts"_s,
                                      u"subaccount-products"_s, u"change-password"_s,
                                      u"send"_s,         u"send-var"_s,           u"records"_s,
                                      u"resend"_s,       u"subaccount-add"_s,     u"subaccount-delete"_s,
                                      u"recharge"_s,     u"unsubscribe"_s,        u"stats"_s,
                                      u"optout"_s};
    if (!commands.contains(command))
        return Usage(u"unknown command: "_s + command);
    // These four are handed whole to RunSubAccountCommand once signed in; each takes the
    // sub-account as args[1].
    const bool subCommand = command == u"subaccount-add" || command == u"subaccount-delete" ||
                            command == u"recharge" || command == u"unsubscribe";
    const bool needsSub = command == u"agent-report" || command == u"subaccount-products" || subCommand;
    const bool resending = command == u"resend";
    QString optoutError;
    // optout checks its own words (list, add, remove, import, export and their arguments); every
    // other command needs an exact count: `balance extra` has two arguments and is refused with
    // "balance takes no arguments".
    if (command == u"optout") {
        if (!CheckOptoutArgs(args.mid(1), optoutError))
            return Usage(optoutError);
    } else if (args.size() != (needsSub || resending ? 2 : 1)) {
        return Usage(needsSub    ? command + u" needs one sub-account"_s
                     : resending ? u"resend needs the id of one send"_s
                                 : command + u" takes no arguments"_s);
    }
    TCliResendOptions resendOptions;
    if (resending) {
        bool ok = false;
        // "0", a negative number or a non-number all fail here, with the same message as a wrong
        // argument count.
        resendOptions.RecordId = args.at(1).toLongLong(&ok);
        if (!ok || resendOptions.RecordId <= 0)
            return Usage(u"resend needs the id of one send"_s);
        // --unsent is a required confirmation of what resend does, not a choice between modes.
        if (!parser.isSet(unsentOpt))
            return Usage(u"resend needs --unsent (and --unknown --yes to add the recipients whose result is unknown)"_s);
        resendOptions.Unknown = parser.isSet(unknownOpt);
        resendOptions.Yes = parser.isSet(yesOpt);
        resendOptions.Json = parser.isSet(jsonOpt);
        if (parser.isSet(productOpt)) {
            // --product is a position in the account's product list, from 0; the default set in
            // the options struct applies when it is absent.
            resendOptions.Product = parser.value(productOpt).toInt(&ok);
            if (!ok || resendOptions.Product < 0)
                return Usage(u"--product needs a position from 0"_s);
        }
    } else if (parser.isSet(unsentOpt) || parser.isSet(unknownOpt)) {
        return Usage(u"--unsent and --unknown belong to resend"_s);
    }
    // Required for every remaining command, optout included, since each works on one account's
    // data.
    const QString account = parser.value(accountOpt);
    if (account.isEmpty())
        return Usage(u"--account is required"_s);

    const bool needsRange = command == u"report" || command == u"replies" || command == u"agent-report";
    TRange range;
    TCliRecordsOptions recordsOptions;
    // For records both dates are optional and kept as text. Each given date must parse; the end is
    // then compared with the start as text, which orders them correctly because fixed-width
    // yyyy-MM-dd texts sort as the dates do.
    if (command == u"records") {
        recordsOptions.From = parser.value(fromOpt);
        recordsOptions.To = parser.value(toOpt);
        for (const QString &d : {recordsOptions.From, recordsOptions.To}) {
            if (!d.isEmpty() && !QDate::fromString(d, u"yyyy-MM-dd"_s).isValid())
                return Usage(u"records takes --from and --to as yyyy-MM-dd"_s);
        }
        if (!recordsOptions.From.isEmpty() && !recordsOptions.To.isEmpty() && recordsOptions.To < recordsOptions.From)
            return Usage(S(CommonTexts::EndBeforeStart));
        recordsOptions.Json = parser.isSet(jsonOpt);
    } else if (needsRange) {
        // A missing option gives an empty value and so an invalid date, so a missing date and a
        // badly written one get the same message.
        range.from = QDate::fromString(parser.value(fromOpt), u"yyyy-MM-dd"_s);
        range.to = QDate::fromString(parser.value(toOpt), u"yyyy-MM-dd"_s);
        if (!range.from.isValid() || !range.to.isValid())
            return Usage(command + u" needs --from and --to as yyyy-MM-dd"_s);
        if (range.to < range.from)
            return Usage(S(CommonTexts::EndBeforeStart));
    } else if (parser.isSet(fromOpt) || (parser.isSet(toOpt) && command != u"send")) {
        return Usage(u"--from and --to belong to report, replies, agent-report and records (--to also to send)"_s);
    }

    const bool stats = command == u"stats";
    std::optional<TStatPeriod> period;
    if (stats) {
        // True when both or neither of --month and --year are given; exactly one is required.
        if (parser.isSet(monthOpt) == parser.isSet(yearOpt))
            return Usage(u"stats needs either --month yyyy-MM or --year yyyy"_s);
        const QString text = parser.isSet(monthOpt) ? parser.value(monthOpt) : parser.value(yearOpt);
        period = TStatPeriod::FromText(text);
        // The parsed period must also match the option used, so a four-digit year given to --month
        // is refused even if FromText accepts it.
        if (!period || period->ByYear() != parser.isSet(yearOpt))
            return Usage(parser.isSet(monthOpt) ? u"--month needs yyyy-MM"_s : u"--year needs yyyy"_s);
    } else if (parser.isSet(monthOpt) || parser.isSet(yearOpt)) {
        return Usage(u"--month and --year belong to stats"_s);
    }

    const bool sending = command == u"send" || command == u"send-var";
    TCliSendOptions sendOptions;
    // The values are copied before the checks; --text only has to be present, so an empty text
    // passes here and is left to RunSendCommand.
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
        sendOptions.Yes = parser.isSet(yesOpt);
        if (!parser.isSet(textOpt))
            return Usage(command + u" needs --text"_s);
        // A variable send takes its numbers only from the workbook; a plain send needs at least
        // one of --numbers and --to, and may have both.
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
               (parser.isSet(productOpt) && !resending && command != u"recharge" && command != u"unsubscribe") ||
               parser.isSet(atOpt) || parser.isSet(surveyOpt)) {
        return Usage(u"--text, --numbers, --workbook, --product, --at and --survey belong to send and send-var"_s);
    }
    TCliSubAccountOptions subOptions;
    if (subCommand) {
        subOptions.Command = command;
        subOptions.SubAccount = args.at(1);
        subOptions.TrueName = parser.value(nameOpt);
        subOptions.Extno = parser.value(extnoOpt);
        // For recharge and unsubscribe --product is a product id rather than a position, trimmed
        // of spaces; the amount stays text for RunSubAccountCommand to check.
        subOptions.ProductId = parser.value(productOpt).trimmed();
        subOptions.Amount = parser.value(amountOpt);
        subOptions.Yes = parser.isSet(yesOpt);
        subOptions.Json = parser.isSet(jsonOpt);
    }
    // True when the option is set for a command outside `owners`.
    const auto misplaced = [&](const QCommandLineOption &opt, const QStringList &owners) {
        return parser.isSet(opt) && !owners.contains(command);
    };
    // recharge is missing from the --yes owners, so `recharge --yes` is a usage error.
    if (misplaced(nameOpt, {u"subaccount-add"_s}) || misplaced(extnoOpt, {u"subaccount-add"_s}) ||
        misplaced(amountOpt, {u"recharge"_s}) || misplaced(yesOpt, {u"subaccount-delete"_s, u"unsubscribe"_s, u"resend"_s, u"send"_s, u"send-var"_s}))
        return Usage(u"--name and --extno belong to subaccount-add, --amount to recharge, --yes to subaccount-delete, "
                     "unsubscribe, resend, send and send-var"_s);

    // Seconds for each request's total time-out; converted to milliseconds for the gateway client
    // and passed on separately to the send commands.
    int timeoutSeconds = 120;
    if (parser.isSet(timeoutOpt)) {
        bool ok = false;
        timeoutSeconds = parser.value(timeoutOpt).toInt(&ok);
        if (!ok || timeoutSeconds <= 0)
            return Usage(u"--timeout needs a positive number of seconds"_s);
    }

    // The unsubscribe list is local data: it needs no password and no gateway.
    const bool needsPassword = command != u"optout";
    QString password;
    // With --password-stdin the first input line is taken even for optout, which ignores it, so
    // later input lines move on by one.
    if (parser.isSet(stdinOpt)) {
        password = ReadSecretLine(S(kPasswordPrompt));
    } else {
        password = qEnvironmentVariable("TELVORO_PASSWORD");
        // A person at a terminal is asked, as ssh or sudo would.
        if (password.isEmpty() && needsPassword && StdinIsTerminal())
            password = ReadSecretLine(S(kPasswordPrompt));
    }
    if (password.isEmpty() && needsPassword)
        return Usage(u"no password: set TELVORO_PASSWORD or use --password-stdin"_s);
    QString newPassword;
    // The new password never comes from the command line; when --password-stdin already took the
    // first input line, this one reads the next.
    if (command == u"change-password") {
        newPassword = qEnvironmentVariable("TELVORO_NEW_PASSWORD");
        if (newPassword.isEmpty())
            newPassword = ReadSecretLine(u"新密码："_s);
        if (newPassword.isEmpty())
            return Usage(u"no new password: set TELVORO_NEW_PASSWORD or give it on standard input"_s);
    }
    // The sign-in and new passwords are read before this one, so with --password-stdin the
    // sub-account password is the following input line.
    if (command == u"subaccount-add") {
        // An empty password is refused with the dialog's text, after the account's check.
        subOptions.SubPassword = qEnvironmentVariable("TELVORO_SUB_PASSWORD");
        if (subOptions.SubPassword.isEmpty())
            subOptions.SubPassword = ReadSecretLine(u"子账号密码："_s);
    }

    // Server, protocol and operation paths: the data folder's database when there is one.
    const QString dataDir = TDataPaths::Init(parser.value(dataDirOpt));
    // A log of its own, so the tool and a running window never rewrite each other's settings.
    TLogHandler::Init(TDataPaths::FilePath(u"logs/telvoro-cli.log"_s), QString(), u"log4cplus-cli.properties"_s);
    // Records the command, account and data folder only, never a password.
    TLogHandler::Info(u"telvoro-cli " TELVORO_VERSION " "_s + command + u" for account "_s + account +
                      u"; data folder "_s + dataDir);
    TDataPaths::InstallDeploymentFiles();
    // Built-in operation paths; they are replaced by the database's own when its file exists and
    // opens.
    TGatewayPaths paths = TGatewayPaths::Seeded();
    QString urlPath;
    std::unique_ptr<TDataModule1> dm;
    // The database is opened only when its file exists, so gateway-only commands never create one;
    // when it fails to open, the built-in paths and an empty URL stay.
    if (QFile::exists(dataDir + u'/' + TDataModule1::DatabaseFileName())) {
        dm = std::make_unique<TDataModule1>(dataDir);
        if (dm->IsOpen()) {
            paths = TGatewayPaths::Read(*dm);
            urlPath = dm->GetUrlPath();
        }
    }
    if (parser.isSet(serverOpt)) {
        const TServerAddress server = ParseServerAddress(parser.value(serverOpt));
        if (server.ServerIp.isEmpty())
            return Usage(u"--server needs HOST:PORT"_s);
        const QString protocol = !server.Protocol.isEmpty() ? server.Protocol
                                 : dm && dm->IsOpen()       ? dm->GetSystemParam(u"HttpProtocol"_s, u"http://"_s)
                                                            : u"http://"_s;
        urlPath = protocol + server.ServerIp + u'/';
    }
    // With neither --server nor a database URL, the compiled-in TELVORO_DEFAULT_SERVER is used.
    if (urlPath.isEmpty())
        urlPath = u"http://"_s + QStringLiteral(TELVORO_DEFAULT_SERVER) + u'/';
    // A send is recorded in the account's history, unsubscribe replies go on its list, and the
    // list lives in the data folder's database, created when missing.
    const bool local = sending || resending || command == u"records";
    const bool needsDb = local || command == u"optout" || command == u"replies";
    // Commands that need the database open it here even when no file existed, and stop with status
    // 1 and the module's reason when it cannot be opened.
    if (needsDb) {
        if (!dm)
            dm = std::make_unique<TDataModule1>(dataDir);
        if (!dm->IsOpen())
            return FailDb(dm->LastError());
    } else if (stats && dm && !dm->IsOpen()) {
        return FailDb(dm->LastError());
    } else if (!stats) {
        dm.reset(); // nothing else needs the database (stats reads the send records when there are any)
    }

    if (command == u"optout") {
        // The account's own rows under the local user its sign-ins made, without asking the
        // gateway (and so without changing anything the sign-in keeps).
        QString dbError;
        // Done before RunOptoutCommand so its reads and writes fall under this account's local
        // user; the optout word and its arguments follow the command in args.
        if (!UseLocalUser(*dm, account, &dbError))
            return FailDb(dbError);
        return RunOptoutCommand(*dm, args.mid(1), parser.isSet(jsonOpt));
    }

    TSmsInterface sms;
    sms.SetPaths(paths);
    // Error texts are looked up in the data folder's errmsgs.ini, as the help describes. The
    // time-out goes in as milliseconds: the default 120 s becomes 120000.
    sms.SetErrMsgDir(dataDir);
    sms.SetTimeouts(timeoutSeconds * 1000);
    const bool json = parser.isSet(jsonOpt);

    // An empty text means signed in; any other text is the reason for the refusal.
    QString error = sms.Login(account, password, urlPath);
    // stats still has the figures of the account's own records without the gateway.
    if (stats && !error.isEmpty()) {
        TLogHandler::Warn(u"telvoro-cli stats without the gateway: "_s + error);
        return RunStatsCommand(dm.get(), nullptr, account, *period, json, error);
    }
    if (!error.isEmpty())
        return Fail(error);

    // A send's own time-out is the setting unless --timeout says otherwise.
    const int sendTimeout = parser.isSet(timeoutOpt) ? timeoutSeconds : 0;
    if (subCommand)
        return RunSubAccountCommand(sms, subOptions);
    if (command == u"replies") {
        // The account's own rows, under the same local user as the sending page's.
        QString dbError;
        // Comes after the gateway sign-in has checked the password, and before the replies are
        // fetched, so that unsubscribe senders go on this account's list.
        if (!SignInLocalUserKeepingChoice(*dm, account, password, &dbError))
            return FailDb(dbError);
    }

    if (sending) {
        sendOptions.Account = account;
        sendOptions.Password = password;
        sendOptions.TimeoutSeconds = sendTimeout;
        // dm is open here, because send, send-var, resend and records are all in needsDb.
        return RunSendCommand(*dm, sms, sendOptions);
    }
    if (resending) {
        resendOptions.Account = account;
        resendOptions.Password = password;
        resendOptions.TimeoutSeconds = sendTimeout;
        return RunResendCommand(*dm, sms, resendOptions);
    }
    if (command == u"records") {
        recordsOptions.Account = account;
        recordsOptions.Password = password;
        return RunRecordsCommand(*dm, recordsOptions);
    }

    // Signed in: stats gets both the records, when there are any, and the gateway client.
    if (stats)
        return RunStatsCommand(dm.get(), &sms, account, *period, json);

    if (command == u"balance" || command == u"products") {
        // Without --json, balance prints the gateway client's product text as one block; products,
        // and balance with --json, use the per-product listing.
        if (!json && command == u"balance") {
            Out() << sms.GetProducts() << Qt::endl;
            return ExitOk;
        }
        PrintListing(
            json, sms.Products(),
            [](const TSmsProductInfo &p) {
                return QJsonObject{
                    {u"productId"_s, p.ID}, {u"productName"_s, p.Name}, {u"balance"_s, Count(p.Balance)}};
            },
            {S(GatewayTexts::ProductId), S(GatewayTexts::ProductName), u"余量"_s},
            [](const TSmsProductInfo &p) { return QStringList{p.ID, p.Name, p.Balance}; });
        return ExitOk;
    }

    if (command == u"report") {
        TReportLines lines;
        // The client fills `lines` and returns an error text, empty on success; rows it could not
        // read are only counted in lines.skipped.
        error = sms.QueryReport(range.from, range.to, lines);
        if (!error.isEmpty())
            return Fail(error);
        WarnSkipped(lines.skipped);
        PrintListing(
            json, lines.rows,
            [](const TQueryReportRow &r) {
                return QJsonObject{{u"date"_s, r.SumDate},
                                   {u"gatewayTotal"_s, r.TotalCount},
                                   {u"gatewaySuccess"_s, r.SendCount},
                                   {u"gatewayFailed"_s, r.FailCount},
                                   {u"gatewayUnknown"_s, r.UnknownCount}};
            },
            {S(RecordTexts::SumDate), S(RecordTexts::TotalCount), S(RecordTexts::SendCount), S(RecordTexts::FailCount), S(RecordTexts::UnknownCount)},
            [](const TQueryReportRow &r) {
                return QStringList{r.SumDate, QString::number(r.TotalCount), QString::number(r.SendCount),
                                   QString::number(r.FailCount), QString::number(r.UnknownCount)};
            });
        return ExitOk;
    }

    if (command == u"agent-report") {
        TAgentReportLines lines;
        // args.at(1) is the sub-account, guaranteed by the argument count check.
        error = sms.QueryAgentReport(args.at(1), range.from, range.to, lines);
        if (!error.isEmpty())
            return Fail(error);
        WarnSkipped(lines.skipped);
        PrintListing(
            json, lines.rows,
            [](const TQueryAgentReportRow &r) {
                return QJsonObject{{u"date"_s, r.SumDate},
                                   {u"subAccount"_s, r.SubAccount},
                                   {u"gatewayTotal"_s, r.TotalCount},
                                   {u"gatewaySuccess"_s, r.SendCount},
                                   {u"gatewayFailed"_s, r.FailCount},
                                   {u"gatewayUnknown"_s, r.UnknownCount}};
            },
            {S(RecordTexts::SumDate), S(RecordTexts::SubAccount), S(RecordTexts::TotalCount), S(RecordTexts::SendCount), S(RecordTexts::FailCount), S(RecordTexts::UnknownCount)},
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
        TReplyLines lines;
        error = sms.QueryReply(range.from, range.to, lines);
        if (!error.isEmpty())
            return Fail(error);
        WarnSkipped(lines.skipped);
        // Puts the senders of unsubscribe replies on the account's list before anything is
        // printed; when that returns false the command ends with status 1 and no listing.
        if (!ListOptoutReplies(*dm, lines.rows))
            return ExitFailure;
        // The sender of a reply is the customer's mobile; the receiving number the access number.
        PrintListing(
            json, lines.rows,
            [](const TQueryReplyRow &r) {
                return QJsonObject{{u"mobileNumber"_s, r.FromNumber},
                                   {u"serviceNumber"_s, r.ToNumber},
                                   {u"time"_s, r.ToTime},
                                   {u"text"_s, r.Note}};
            },
            {u"回复时间"_s, S(CustomerTexts::MobileField), S(RecordTexts::ServiceNumber), S(RecordTexts::ReplyText)},
            [](const TQueryReplyRow &r) { return QStringList{r.ToTime, r.FromNumber, r.ToNumber, r.Note}; });
        return ExitOk;
    }

    if (command == u"subaccounts") {
        QList<TSubAccountInfo> list;
        // For an account that is not an agent, the gateway's refusal ends the command with status
        // 1.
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
            {S(RecordTexts::SubAccount), S(CustomerTexts::NameField), u"扩展号"_s, u"签名"_s},
            [](const TSubAccountInfo &s) { return QStringList{s.subAccount, s.trueName, s.extno, s.signature}; });
        return ExitOk;
    }

    if (command == u"subaccount-products") {
        QList<TSubAccountProductInfo> list;
        error = sms.AgentProductList(args.at(1), list);
        if (!error.isEmpty())
            return Fail(error);
        // The table has no sub-account column, since every row belongs to the one given; the JSON
        // objects still carry it.
        PrintListing(
            json, list,
            [](const TSubAccountProductInfo &p) {
                return QJsonObject{{u"subAccount"_s, p.subAccount},
                                   {u"productId"_s, p.productId},
                                   {u"productName"_s, p.productName},
                                   {u"balance"_s, Count(p.sendNum)}};
            },
            {S(GatewayTexts::ProductId), S(GatewayTexts::ProductName), S(CommonTexts::MessageCount)},
            [](const TSubAccountProductInfo &p) { return QStringList{p.productId, p.productName, p.sendNum}; });
        return ExitOk;
    }

    // change-password
    error = sms.ModifyPassword(password, newPassword);
    if (!error.isEmpty())
        return Fail(error);
    // With --json the result is {"changed": true}; otherwise a confirmation line.
    if (json)
        PrintJson(QJsonObject{{u"changed"_s, true}});
    else
        Say(u"密码已修改"_s);
    return ExitOk;
}

int main(int argc, char *argv[])
{
    // Known before the command line is read, so that even a usage error is a JSON document.
    for (int i = 1; i < argc; ++i) {
        // Only the exact word "--json" counts; "--json=..." is left to the parser, which reports
        // it as a usage error.
        if (std::strcmp(argv[i], "--json") == 0)
            SetJsonOutput(true);
    }
    // The application object lives only inside RunCli, so every Qt object it needs is gone before
    // the fallback output below.
    const int status = RunCli(argc, argv);
    // Whatever a command forgot to say, a script that asked for JSON still gets a document.
    if (JsonOutput() && !JsonPrinted()) {
        if (status == ExitOk)
            PrintJson(QJsonObject());
        else
            ReportError(status, S(status == ExitUsage ? CliError::Usage : CliError::Refused),
                        u"命令未完成，原因见标准错误输出"_s);
    }
    // Flushed last so buffered output is written before the process exits with the status.
    Out().flush();
    return status;
}
