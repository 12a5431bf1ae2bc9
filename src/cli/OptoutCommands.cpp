/*
 * Runs the optout subcommands through a TOptoutStore bound to the module's database and user id.
 * CheckOptoutArgs checks the words, and RunOptoutCommand lists, adds, removes, imports or exports
 * numbers, printing a table or a sentence, or one JSON document with --json. ListOptoutReplies
 * hands reply rows to the store and reports on standard error how many senders it added. Database
 * failures go through Failed, with the database code and status 1.
 */
#include "OptoutCommands.h"

#include "CliOutput.h"

#include "core/app/Clock.h"
#include "core/db/DataModule.h"
#include "core/gateway/GatewayTypes.h"
#include "core/optout/OptoutStore.h"
#include "core/util/Texts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

int Failed(const QString &text)
{
    return ReportError(CliExit::Failure, S(CliError::Database), S(CommonTexts::DbError) + text);
}

} // namespace

// "add" alone fails because at least one number is needed; "list x" and "import a b" fail their
// exact word counts.
bool CheckOptoutArgs(const QStringList &args, QString &error)
{
    const QString sub = args.value(0);
    if (sub == u"list" && args.size() == 1)
        return true;
    if ((sub == u"add" || sub == u"remove") && args.size() >= 2)
        return true;
    if ((sub == u"import" || sub == u"export") && args.size() == 2)
        return true;
    error = QStringLiteral("optout needs list, add N..., remove N..., import FILE or export FILE");
    return false;
}

int RunOptoutCommand(TDataModule1 &dm, const QStringList &args, bool json)
{
    TOptoutStore store(dm.Db(), dm.UserId);
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);

    if (sub == u"list") {
        const TBoundQuery query = store.ListQuery();
        Statement q(dm.Db(), query.sql);
        // The store supplies both the SQL and its values. A failed bind stops before any row is
        // printed.
        if (!BindValues(q, query.values))
            return Failed(q.errorText());
        const QList<TMyColumnInfo> columns = TOptoutStore::Columns();
        QJsonArray rows;
        // In table mode the header comes before the rows. In JSON mode the rows gather into one
        // array printed after the loop, so a failure partway leaves only the error document on
        // standard output.
        if (!json) {
            QStringList header;
            for (const TMyColumnInfo &c : columns)
                header << c.Caption;
            Out() << header.join(u'\t') << '\n';
        }
        // Columns 1.. of the statement are the listed columns, in order.
        while (q.step()) {
            QStringList cells;
            QJsonObject row;
            for (int c = 0; c < columns.size(); ++c) {
                cells << q.columnText(c + 1);
                row.insert(JsonKey(columns.at(c).FieldName), q.columnText(c + 1));
            }
            if (json)
                rows.append(row);
            else
                Out() << cells.join(u'\t') << '\n';
        }
        if (!q.ok())
            return Failed(q.errorText());
        if (json)
            PrintJson(rows);
        Out().flush();
        return 0;
    }

    if (sub == u"add" || sub == u"remove") {
        for (const QString &number : rest) {
            // Every number is checked before any change is made, so one bad number fails the whole
            // command with usage status 2 and nothing written.
            if (!TDataModule1::IsMobileNo(number))
                return ReportError(CliExit::Usage, S(CliError::Usage), S(CommonTexts::InvalidMobile) + u' ' + number);
        }
        const bool add = sub == u"add";
        const int n = add ? store.Add(rest, OptoutSource::Manual(), TClock::Now()) : store.Remove(rest);
        // A negative count means the store failed, for Add and Remove alike.
        if (n < 0)
            return Failed(store.LastError());
        if (json)
            PrintJson(QJsonObject{{add ? QStringLiteral("added") : QStringLiteral("removed"), n}});
        Say(add ? TOptoutStore::AddedText(n) : TOptoutStore::RemovedText(n));
        return 0;
    }

    if (sub == u"import") {
        int found = 0;
        const int n = store.ImportFile(rest.value(0), TClock::Now(), &found);
        if (n < 0)
            return ReportError(CliExit::Failure, S(CliError::File), store.LastError() + u' ' + rest.value(0));
        // A file that reads but holds no numbers also fails, with status 1 and the file code.
        if (found == 0)
            return ReportError(CliExit::Failure, S(CliError::File), S(CommonTexts::NoNumbersFound));
        if (json)
            PrintJson(QJsonObject{{QStringLiteral("found"), found}, {QStringLiteral("added"), n}});
        Say(TOptoutStore::ImportedText(found, n));
        return 0;
    }

    // export
    const qint64 n = store.ExportFile(rest.value(0));
    if (n < 0)
        return ReportError(CliExit::Failure, S(CliError::File), S(CommonTexts::ExportFailed) + store.LastError());
    if (json)
        PrintJson(QJsonObject{{QStringLiteral("exported"), double(n)}, {QStringLiteral("file"), rest.value(0)}});
    Say(TOptoutStore::ExportedText(n));
    return 0;
}

bool ListOptoutReplies(TDataModule1 &dm, const QList<TQueryReplyRow> &rows)
{
    QString error;
    const int added = TOptoutStore::ListReplySenders(dm, rows, &error);
    // A negative count means failure. The error is reported and false returned, not an exit
    // status.
    if (added < 0) {
        Failed(error);
        return false;
    }
    // The count goes to standard error, so nothing extra lands on standard output.
    Err() << TOptoutStore::RepliesAddedText(added) << Qt::endl;
    return true;
}
