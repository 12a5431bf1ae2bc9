// telvoro-cli --json as a script reads it: every command, in success and in failure, prints
// exactly one JSON document on standard output; a failure is {"error": {code, message,
// findings}}, and every key is camelCase whichever command printed it.

#include "LoopbackGateway.h"

#include "core/account/SignIn.h"
#include "core/customers/CustomerType.h"
#include "core/db/DataModule.h"
#include "core/office/XlsxWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One run of the program: its exit status, standard output as raw bytes so the JSON parser sees
// exactly what was printed, and standard error decoded as UTF-8 for messages and text checks.
struct TRun
{
    // Stays -1 only if Run is never called; Run always sets it from QProcess::exitCode, even after
    // a timeout.
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// The keys anywhere in `v` that are not camelCase ("MobileNumber", "group_id").
void BadKeys(const QJsonValue &v, QStringList &bad)
{
    // Lowercase first letter, then letters and digits only: "MobileNumber" fails on its first
    // letter and "group_id" on its underscore. Static, so it is compiled once and shared by every
    // recursive call.
    static const QRegularExpression camel(u"^[a-z][a-zA-Z0-9]*$"_s);
    // An array has no keys of its own, so only its elements are searched; numbers, strings,
    // booleans and nulls add nothing.
    if (v.isArray()) {
        for (const QJsonValue &item : v.toArray())
            BadKeys(item, bad);
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        // Each key is checked and then its value is walked, so keys inside objects inside arrays
        // inside objects are all reached; a bad key that occurs twice is listed twice.
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!camel.match(it.key()).hasMatch())
                bad << it.key();
            BadKeys(it.value(), bad);
        }
    }
}

// Each test gets its own temporary data folder, its own loopback gateway and a local user signed
// in through the data module before the program runs. m_dir is declared before gw, so the folder
// exists first and is removed last.
class CliJson : public ::testing::Test
{
protected:
    // An ASSERT here ends the test before any case in its body runs.
    void SetUp() override
    {
        // TELVORO_BINARY_DIR is a string literal that is joined at compile time to the path of the
        // built program.
        m_cli = QStringLiteral(TELVORO_BINARY_DIR "/bin/telvoro-cli");
        ASSERT_TRUE(QFileInfo::exists(m_cli)) << "telvoro-cli is built with the tests";
        // Every run uses m_dir as its --data-dir, so whatever WriteErrMsgs puts there is present
        // for each command.
        ASSERT_TRUE(TLoopbackGateway::WriteErrMsgs(m_dir.path()));
        // The account's local user with its group tree, as a sign-in of the window leaves it.
        TDataModule1 dm(m_dir.path());
        ASSERT_TRUE(SignInLocalUser(dm, TLoopbackGateway::Account(), QString(), false));
        // The first customer type becomes the root group. Its ID is the --group value for
        // "customers import", so it must be positive before any case uses it.
        m_root = TCustomerType::LoadTypes(dm).value(0).ID;
        ASSERT_GT(m_root, 0);
    }

    // Every run gets the same leading options, ending in --json, followed by the case's own
    // arguments, so each command in this file prints in its JSON form. The password argument fills
    // TELVORO_PASSWORD, and a case passes "bad" to get a gateway failure.
    TRun Run(const QStringList &args, const QString &password = TLoopbackGateway::Password())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TELVORO_PASSWORD"_s, password);
        // The sub-account and new passwords are always in the environment, so subaccount-add and
        // change-password find them there on every run.
        env.insert(u"TELVORO_SUB_PASSWORD"_s, u"Aa1!secret"_s);
        // "N3w!pass" is also the password that the "gateway unreachable" case passes, because
        // change-password runs just before it.
        env.insert(u"TELVORO_NEW_PASSWORD"_s, u"N3w!pass"_s);
        p.setProcessEnvironment(env);
        p.start(m_cli, QStringList{u"--data-dir"_s, m_dir.path(), u"--server"_s, gw.ServerIp(), u"--account"_s,
                                   TLoopbackGateway::Account(), u"--json"_s} +
                           args);
        // With standard input closed, a command that tries to read a password from it gets
        // end-of-file instead of waiting forever.
        p.closeWriteChannel();
        // After 60 seconds this check fails, but whatever was read is still returned, so the
        // case's own checks report what the program printed.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
    }

    // Writes `bytes` into the data folder and returns the full path. The file is closed when `f`
    // goes out of scope, before the program reads it. A failed open is only an EXPECT, so the path
    // is still returned.
    QString WriteFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // A workbook with one sheet. Cells are (row, column): row 0 holds the two headers and row 1
    // one person with the number 13800000005. The send-var text's placeholder {姓名} is exactly the
    // header in column 1.
    QString WriteWorkbook()
    {
        const QString path = m_dir.filePath(u"vars.xlsx"_s);
        TXlsxWriter w;
        EXPECT_TRUE(w.Open(path));
        w.AddSheet(u"名单"_s);
        w.WriteText(0, 0, u"手机"_s);
        w.WriteText(0, 1, u"姓名"_s);
        w.WriteText(1, 0, u"13800000005"_s);
        w.WriteText(1, 1, u"张三"_s);
        EXPECT_TRUE(w.Close());
        return path;
    }

    QTemporaryDir m_dir;
    TLoopbackGateway gw;
    QString m_cli;
    // Zero until SetUp finds the root group.
    qint64 m_root = 0;
};

// The rows run in order against one gateway and one data folder, so later rows rely on earlier
// ones. restore uses the copy.db that backup wrote, shop09 is added before it is recharged and
// deleted, records follows send, and the gateway is stopped only after change-password.
TEST_F(CliJson, EveryCommandPrintsOneDocumentInSuccessAndFailure)
{
    const QString group = QString::number(m_root);
    // One number for "optout import". none.txt has no number at all, for the "no numbers in the
    // file" failure.
    const QString optoutFile = WriteFile(u"optout.txt"_s, "13800000007\n");
    const QString noNumbers = WriteFile(u"none.txt"_s, "no numbers here\n");
    // Never written, so every command given this path meets a missing file.
    const QString missing = m_dir.filePath(u"missing.txt"_s);
    const QString workbook = WriteWorkbook();
    const QString customers = QStringLiteral(TELVORO_FIXTURES_DIR "/customers/std-utf8.txt");
    // The text for sends meant to pass their checks. The bare "x" is the text that the checks
    // stop.
    const QString signed_ = u"【小店】周末全场八折，回T退订"_s;
    // A Status fault with value 101. It is installed for every submission by the "batch refused"
    // row and cleared by the row after it.
    TSimFault refuse;
    refuse.kind = TSimFault::Kind::Status;
    refuse.value = 101;

    // Most rows stop after resultKey; password and before then keep their defaults.
    const struct
    {
        const char *name;
        QStringList args;
        int exitCode;
        QString errorCode; ///< empty: success, no "error" anywhere
        QString resultKey; ///< a key the result carries (in the first element of a list)
        QString password = TLoopbackGateway::Password();
        // Runs in the test process just before the program starts. What it changes at the gateway
        // stays in place for the rows that follow.
        std::function<void()> before = {};
    } cases[] = {
        // The gateway's listings.
        {"balance", {u"balance"_s}, 0, {}, u"productId"_s},
        {"products", {u"products"_s}, 0, {}, u"productName"_s},
        {"report", {u"report"_s, u"--from"_s, u"2024-03-02"_s, u"--to"_s, u"2024-03-31"_s}, 0, {}, u"gatewaySuccess"_s},
        {"replies", {u"replies"_s, u"--from"_s, u"2024-03-01"_s, u"--to"_s, u"2024-03-01"_s}, 0, {}, u"mobileNumber"_s},
        {"agent-report",
         {u"agent-report"_s, u"shop02"_s, u"--from"_s, u"2024-03-01"_s, u"--to"_s, u"2024-03-01"_s},
         0,
         {},
         u"gatewayTotal"_s},
        {"subaccounts", {u"subaccounts"_s}, 0, {}, u"subAccount"_s},
        {"subaccount-products", {u"subaccount-products"_s, u"shop01"_s}, 0, {}, u"balance"_s},
        {"stats", {u"stats"_s, u"--month"_s, u"2024-03"_s}, 0, {}, u"rows"_s},
        // Sending and the account's history.
        {"send", {u"send"_s, u"--yes"_s, u"--text"_s, signed_, u"--to"_s, u"13800000001"_s}, 0, {}, u"recordId"_s},
        {"send-var",
         {u"send-var"_s, u"--yes"_s, u"--text"_s, u"{姓名}您好，回T退订【小店】"_s, u"--workbook"_s, workbook},
         0,
         {},
         u"sent"_s},
        {"records", {u"records"_s}, 0, {}, u"recordId"_s},
        {"resend with nothing left", {u"resend"_s, u"1"_s, u"--unsent"_s}, 0, {}, u"message"_s},
        // The local data.
        {"optout add", {u"optout"_s, u"add"_s, u"13800000009"_s}, 0, {}, u"added"_s},
        {"optout remove", {u"optout"_s, u"remove"_s, u"13800000009"_s}, 0, {}, u"removed"_s},
        {"optout import", {u"optout"_s, u"import"_s, optoutFile}, 0, {}, u"found"_s},
        {"optout list", {u"optout"_s, u"list"_s}, 0, {}, u"mobileNumber"_s},
        {"optout export", {u"optout"_s, u"export"_s, m_dir.filePath(u"optout-out.txt"_s)}, 0, {}, u"exported"_s},
        {"groups", {u"groups"_s}, 0, {}, u"customerCount"_s},
        {"customers import", {u"customers"_s, u"import"_s, customers, u"--group"_s, group}, 0, {}, u"imported"_s},
        {"customers list", {u"customers"_s, u"list"_s, u"--all"_s}, 0, {}, u"mobileNumber"_s},
        {"customers export",
         {u"customers"_s, u"export"_s, u"--all"_s, m_dir.filePath(u"out.xlsx"_s)},
         0,
         {},
         u"exported"_s},
        {"reminders", {u"reminders"_s, u"--date"_s, u"2026-12-30"_s}, 0, {}, u"customers"_s},
        // The data folder's upkeep.
        {"backup", {u"backup"_s, m_dir.filePath(u"copy.db"_s)}, 0, {}, u"file"_s},
        {"backups", {u"backups"_s}, 0, {}, {}},
        {"restore", {u"restore"_s, m_dir.filePath(u"copy.db"_s), u"--yes"_s}, 0, {}, u"safetyCopy"_s},
        {"accounts", {u"accounts"_s}, 0, {}, u"savedPassword"_s},
        // Sub-accounts.
        {"subaccount-add", {u"subaccount-add"_s, u"shop09"_s, u"--name"_s, u"九号店"_s}, 0, {}, u"extno"_s},
        {"recharge",
         {u"recharge"_s, u"shop09"_s, u"--product"_s, u"1002"_s, u"--amount"_s, u"10"_s},
         0,
         {},
         u"amount"_s},
        {"unsubscribe",
         {u"unsubscribe"_s, u"shop09"_s, u"--product"_s, u"1002"_s, u"--yes"_s},
         0,
         {},
         u"unsubscribed"_s},
        {"subaccount-delete", {u"subaccount-delete"_s, u"shop09"_s, u"--yes"_s}, 0, {}, u"deleted"_s},

        // Failures: the command line.
        {"no command", {}, 2, u"usage"_s, {}},
        {"unknown command", {u"frobnicate"_s}, 2, u"usage"_s, {}},
        {"unknown option", {u"--frobnicate"_s, u"balance"_s}, 2, u"usage"_s, {}},
        {"bad date", {u"report"_s, u"--from"_s, u"2024-3-1"_s, u"--to"_s, u"2024-03-02"_s}, 2, u"usage"_s, {}},
        {"optout add of no number", {u"optout"_s, u"add"_s, u"12345"_s}, 2, u"usage"_s, {}},
        {"recharge without an amount", {u"recharge"_s, u"shop01"_s, u"--product"_s, u"1001"_s}, 2, u"usage"_s, {}},
        {"delete unconfirmed", {u"subaccount-delete"_s, u"shop02"_s}, 2, u"usage"_s, {}},
        {"replies without dates", {u"replies"_s}, 2, u"usage"_s, {}},
        {"agent-report without a sub-account",
         {u"agent-report"_s, u"--from"_s, u"2024-03-01"_s, u"--to"_s, u"2024-03-01"_s},
         2,
         u"usage"_s,
         {}},
        {"subaccount-products without a sub-account", {u"subaccount-products"_s}, 2, u"usage"_s, {}},
        {"stats without a period", {u"stats"_s}, 2, u"usage"_s, {}},
        {"records with a bad date", {u"records"_s, u"--from"_s, u"March"_s}, 2, u"usage"_s, {}},
        {"optout list with an argument", {u"optout"_s, u"list"_s, u"x"_s}, 2, u"usage"_s, {}},
        {"groups with an argument", {u"groups"_s, u"x"_s}, 2, u"usage"_s, {}},
        {"customers export to another kind of file",
         {u"customers"_s, u"export"_s, u"--all"_s, m_dir.filePath(u"out.csv"_s)},
         2,
         u"usage"_s,
         {}},
        {"reminders with a bad date", {u"reminders"_s, u"--date"_s, u"30.12."_s}, 2, u"usage"_s, {}},
        {"subaccount-add without a company name", {u"subaccount-add"_s, u"shop10"_s}, 2, u"usage"_s, {}},
        {"unsubscribe without a product", {u"unsubscribe"_s, u"shop01"_s, u"--yes"_s}, 2, u"usage"_s, {}},
        // The gateway.
        {"wrong password", {u"balance"_s}, 1, u"gateway"_s, {}, u"bad"_s},
        {"products, wrong password", {u"products"_s}, 1, u"gateway"_s, {}, u"bad"_s},
        {"subaccounts, wrong password", {u"subaccounts"_s}, 1, u"gateway"_s, {}, u"bad"_s},
        {"change-password, wrong password", {u"change-password"_s}, 1, u"gateway"_s, {}, u"bad"_s},
        {"no such sub-account", {u"subaccount-delete"_s, u"nosuch"_s, u"--yes"_s}, 1, u"gateway"_s, {}},
        // A send: refused by its rules, by its checks, or by the gateway after it was recorded.
        {"empty text", {u"send"_s, u"--text"_s, u"  "_s, u"--to"_s, u"13800000001"_s}, 1, u"refused"_s, {}},
        {"no numbers in the file", {u"send"_s, u"--text"_s, signed_, u"--numbers"_s, noNumbers}, 1, u"refused"_s, {}},
        {"numbers file missing", {u"send"_s, u"--text"_s, signed_, u"--numbers"_s, missing}, 1, u"file"_s, {}},
        {"checks before the send", {u"send"_s, u"--text"_s, u"x"_s, u"--to"_s, u"13800000001"_s}, 1, u"checks"_s, {}},
        {"send-var of a missing workbook",
         {u"send-var"_s, u"--text"_s, u"{姓名}"_s, u"--workbook"_s, m_dir.filePath(u"missing.xlsx"_s)},
         1,
         u"file"_s,
         {}},
        {"resend of no such send", {u"resend"_s, u"999"_s, u"--unsent"_s}, 1, u"refused"_s, {}},
        {"batch refused",
         {u"send"_s, u"--yes"_s, u"--text"_s, signed_, u"--to"_s, u"13800000002"_s},
         1,
         u"gateway"_s,
         u"recordId"_s,
         TLoopbackGateway::Password(),
         [this, refuse] { gw->FailEverySubmission(refuse); }},
        // The local data.
        {"optout import of a missing file",
         {u"optout"_s, u"import"_s, missing},
         1,
         u"file"_s,
         {},
         {},
         [this] { gw->ClearFaults(); }},
        {"customers of no such group", {u"customers"_s, u"list"_s, u"--group"_s, u"99999"_s}, 1, u"refused"_s, {}},
        {"optout export into no folder",
         {u"optout"_s, u"export"_s, m_dir.filePath(u"no/such/folder/x.txt"_s)},
         1,
         u"file"_s,
         {}},
        {"customers import of a missing file",
         {u"customers"_s, u"import"_s, missing, u"--group"_s, group},
         1,
         u"file"_s,
         {}},
        {"restore of a missing file", {u"restore"_s, missing, u"--yes"_s}, 1, u"file"_s, {}},
        {"restore unconfirmed", {u"restore"_s, m_dir.filePath(u"copy.db"_s)}, 2, u"usage"_s, {}},
        {"forget no such account", {u"accounts"_s, u"forget"_s, u"nobody"_s}, 1, u"refused"_s, {}},
        // Last: the password changes, then the gateway goes away.
        {"change-password", {u"change-password"_s}, 0, {}, u"changed"_s},
        {"gateway unreachable", {u"balance"_s}, 1, u"gateway"_s, {}, u"N3w!pass"_s, [this] { gw->Stop(); }},
        {"stats without the gateway", {u"stats"_s, u"--month"_s, u"2024-03"_s}, 1, u"gateway"_s, u"rows"_s},
    };
    for (const auto &c : cases) {
        // Names the row in every failure message from this iteration.
        SCOPED_TRACE(c.name);
        if (c.before)
            c.before();
        const TRun r = Run(c.args, c.password);
        // Standard error is printed with a wrong status, because it usually says why.
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();

        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &parseError);
        // An ASSERT, so the first row whose standard output is not a single JSON document ends the
        // whole test, and the later rows do not run.
        ASSERT_EQ(parseError.error, QJsonParseError::NoError)
            << parseError.errorString().toStdString() << " in: " << r.out.toStdString();
        ASSERT_FALSE(doc.isNull());
        QStringList bad;
        // The top level is either an array or an object; wrapping it in a QJsonValue lets BadKeys
        // walk both the same way.
        BadKeys(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()), bad);
        EXPECT_TRUE(bad.isEmpty()) << bad.join(u", "_s).toStdString();

        // A top-level array has no "error" key, so it counts as Undefined, the same as a success
        // object without one.
        const QJsonValue error = doc.isObject() ? doc.object().value(u"error"_s) : QJsonValue(QJsonValue::Undefined);
        // Success rows must have no "error" at the top level. Failure rows need an "error" object
        // with code, message and findings.
        if (c.errorCode.isEmpty()) {
            EXPECT_TRUE(error.isUndefined()) << r.out.toStdString();
        } else {
            ASSERT_TRUE(error.isObject()) << r.out.toStdString();
            EXPECT_EQ(error[u"code"_s].toString(), c.errorCode);
            EXPECT_FALSE(error[u"message"_s].toString().isEmpty());
            // findings must be an array even when it is empty.
            EXPECT_TRUE(error[u"findings"_s].isArray());
            // The sentence for people is on stderr as well.
            EXPECT_TRUE(r.err.contains(error[u"message"_s].toString().section(u'\n', 0, 0))) << r.err.toStdString();
        }
        // Checked for failures too. "batch refused" must still carry the recordId of what was
        // recorded, and "stats without the gateway" must still carry its rows.
        if (!c.resultKey.isEmpty()) {
            // For a list, only the first element is looked at. An empty list gives an undefined
            // element and so an empty object, which fails the check. That is why "backups" names
            // no key.
            const QJsonObject first = doc.isArray() ? doc.array().at(0).toObject() : doc.object();
            EXPECT_TRUE(first.contains(c.resultKey)) << r.out.toStdString();
        }
    }
}

// The checks before a send name what they found in "findings", and nothing is sent.
TEST_F(CliJson, ChecksThatStopASendAreListedAsFindings)
{
    // The same run as the "checks before the send" row: the text "x" is stopped by the checks.
    const TRun r = Run({u"send"_s, u"--text"_s, u"x"_s, u"--to"_s, u"13800000001"_s});
    EXPECT_EQ(r.exitCode, 1);
    // If standard output is not JSON, object() is empty, findings comes out empty, and the ASSERT
    // below fails with the raw output.
    const QJsonObject error = QJsonDocument::fromJson(r.out).object()[u"error"_s].toObject();
    const QJsonArray findings = error[u"findings"_s].toArray();
    ASSERT_FALSE(findings.isEmpty()) << r.out.toStdString();
    // Each finding must also appear word for word on standard error.
    for (const QJsonValue &f : findings)
        EXPECT_TRUE(r.err.contains(f.toString())) << f.toString().toStdString();
    // A fresh fixture has made no submissions, so any count above zero came from this stopped
    // send.
    EXPECT_EQ(gw->SubmissionCount(), 0);
}

// A statistics run without the gateway still gives the account's own figures: the same as with
// it for the local columns, the gateway's columns empty, exit status 1 and a word on stderr.
TEST_F(CliJson, StatsKeepTheLocalFiguresWhenTheGatewayIsAway)
{
    // Two numbers, separated by a comma, in one send. This gives the month's statistics a known
    // local count of 2.
    ASSERT_EQ(
        Run({u"send"_s, u"--yes"_s, u"--text"_s, u"【小店】你好，回T退订"_s, u"--to"_s, u"13800000001,13800000002"_s})
            .exitCode,
        0);
    // The month of today, because that is when the send just made was recorded.
    const QString month = QDate::currentDate().toString(u"yyyy-MM"_s);
    const TRun online = Run({u"stats"_s, u"--month"_s, month});
    ASSERT_EQ(online.exitCode, 0) << online.err.toStdString();
    // The online figures are kept, so the offline runs can be compared column by column.
    const QJsonObject withGateway = QJsonDocument::fromJson(online.out).object()[u"totals"_s].toObject();
    EXPECT_EQ(withGateway[u"sent"_s].toInteger(), 2);

    // From here on, every run reaches no server.
    gw->Stop();
    // The same command with and without --json. Both must exit with 1 and print the same sentence
    // on standard error.
    for (const bool json : {true, false}) {
        SCOPED_TRACE(json ? "json" : "table");
        QProcess p;
        // Run is not used, because it always adds --json and the other password variables.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TELVORO_PASSWORD"_s, TLoopbackGateway::Password());
        p.setProcessEnvironment(env);
        QStringList args{u"--data-dir"_s, m_dir.path(),   u"--server"_s,
                         gw.ServerIp(),   u"--account"_s, TLoopbackGateway::Account(),
                         u"stats"_s,      u"--month"_s,   month};
        if (json)
            args << u"--json"_s;
        p.start(m_cli, args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QByteArray out = p.readAllStandardOutput();
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(err.contains(u"未能取得网关的统计"_s)) << err.toStdString();
        // The same errno 7 that CliTest expects when no server answers.
        EXPECT_TRUE(err.contains(u"(errno: 7)"_s)) << err.toStdString();
        if (json) {
            const QJsonObject total = QJsonDocument::fromJson(out).object()[u"totals"_s].toObject();
            // The local columns must equal the online ones exactly. QJsonValue equality compares
            // both type and value.
            for (const QString &key : {u"sent"_s, u"failed"_s, u"unknown"_s, u"unsent"_s})
                EXPECT_EQ(total[key], withGateway[key]) << key.toStdString();
            // A missing key gives Undefined, which isNull rejects, so the gateway's columns must
            // be present as null, not left out and not zero.
            EXPECT_TRUE(total[u"gatewayTotal"_s].isNull());
            EXPECT_TRUE(total[u"replies"_s].isNull());
        } else {
            // The header and a line per day of the month, and the total.
            const QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
            // One header, one line per day and one total. A 31-day month gives 33 lines, and empty
            // lines are skipped so a trailing newline is not counted.
            EXPECT_EQ(lines.size(), QDate::currentDate().daysInMonth() + 2) << out.toStdString();
            // The total line carries the local sent count of 2 between tabs.
            EXPECT_TRUE(lines.constLast().contains(u"\t2\t"_s)) << lines.constLast().toStdString();
        }
    }
}

} // namespace
