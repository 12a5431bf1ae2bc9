/*
 * Runs the local customer commands against the data folder's database. RunCustomerCommand checks
 * the words of the command line, opens the database, finds the account's local user id and passes
 * the module to Groups, List, Import, Export or Reminders. Each handler reads TCliCustomerOptions,
 * works through the core customer, import, export and prompt classes, and prints either one JSON
 * document or a tab-separated table or sentence. Failures return through Usage, Fail or FailDb,
 * which report on standard error and, with --json, as one error document, with exit status 2 or 1.
 */
#include "CustomerCommands.h"

#include "CliOutput.h"

#include "core/app/Clock.h"
#include "core/customers/CustomerExport.h"
#include "core/customers/CustomerImport.h"
#include "core/customers/CustomerQuery.h"
#include "core/customers/CustomerStore.h"
#include "core/customers/CustomerTexts.h"
#include "core/customers/CustomerType.h"
#include "core/customers/FieldDefinesEdit.h"
#include "core/db/DataModule.h"
#include "core/office/WorkbookReader.h"
#include "core/reminders/PromptStore.h"
#include "core/util/Texts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QHash>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;
// The number of rows List asks Fetch for at a time. A chunk shorter than this ends the loop.
constexpr int kChunk = 5000;

// The prefix of every message FailDb reports, ahead of the database's own error text.
const QString kDbError = S(CommonTexts::DbError);

int Usage(const QString &message)
{
    // The status ReportError returns is ignored so that the help hint can follow the message on
    // standard error before ExitUsage is returned.
    ReportError(ExitUsage, S(CliError::Usage), message);
    Err() << "(telvoro-cli --help shows the usage)" << Qt::endl;
    return ExitUsage;
}

// The data refused it: a group that is not there, a file that cannot be read.
int Fail(const QString &message, const char16_t *code = CliError::Refused)
{
    return ReportError(ExitFailure, S(code), message);
}

int FailDb(const QString &error)
{
    return Fail(kDbError + error, CliError::Database);
}

// A group id of the user from --group; 0 with a usage message in `error` otherwise.
qint64 GroupOf(TDataModule1 &dm, const TCliCustomerOptions &o, TCustomerTypeInfo &info, QString &error)
{
    bool ok = false;
    const qint64 id = o.Group.toLongLong(&ok);
    if (!ok || id <= 0) {
        error = u"--group needs a group id (telvoro-cli groups lists them)"_s;
        return 0;
    }
    if (!TCustomerType::GetTypeInfo(dm, id, info)) {
        error = u"没有编号为"_s + o.Group + u"的分组"_s;
        return 0;
    }
    return id;
}

int Groups(TDataModule1 &dm, const TCliCustomerOptions &o)
{
    bool ok = false;
    const QList<TCustomerTypeInfo> groups = TCustomerType::LoadTypes(dm, &ok);
    if (!ok)
        return FailDb(dm.Db().errorText());
    QHash<qint64, qint64> counts;
    // Counts each group's customers for this user in one grouped query. A group with no customers
    // has no entry, so counts.value gives 0 for it.
    Statement q(dm.Db(), u"select TypeId,count(ID) from CustomerInfo where UserId=? group by TypeId"_s);
    q.bind(1, qint64(dm.UserId));
    while (q.step())
        counts.insert(q.columnInt(0), q.columnInt(1));
    if (!q.ok())
        return FailDb(q.errorText());

    // The parent of each group is the nearest open group around it, as the tree is built.
    QList<std::pair<qint64, qint64>> open; // right bound, id
    QJsonArray json;
    QList<QStringList> table;
    for (const TCustomerTypeInfo &g : groups) {
        // `open` is a stack of the groups still enclosing the current one. Any whose right bound
        // is below the new group's right bound has closed. Trace: A(id 1, right 10) gives parent
        // 0, level 0. B(id 2, right 5) finds 10 on top, so parent 1, level 1. C(id 3, right 9)
        // pops 5, keeps 10, so parent 1, level 1.
        while (!open.isEmpty() && open.constLast().first < g.RightNode)
            open.removeLast();
        const qint64 parent = open.isEmpty() ? 0 : open.constLast().second;
        const int depth = int(open.size());
        open.append({g.RightNode, g.ID});
        json.append(QJsonObject{{u"groupId"_s, g.ID},
                                {u"title"_s, g.Title},
                                {u"parentGroupId"_s, parent},
                                {u"level"_s, depth},
                                {u"customerCount"_s, counts.value(g.ID)}});
        // In the table the level shows as two spaces per level in front of the title.
        table.append({QString::number(g.ID), QString(depth * 2, u' ') + g.Title, QString::number(counts.value(g.ID))});
    }
    if (o.Json)
        PrintJson(json);
    else
        PrintTable({S(CommonTexts::Id), S(CustomerTexts::Group), u"客户数"_s}, table);
    return ExitOk;
}

int List(TDataModule1 &dm, const TCliCustomerOptions &o)
{
    // The equality test rejects both neither and both, so exactly one of --group and --all must be
    // given.
    if (o.HasGroup == o.All)
        return Usage(u"customers list needs --group ID or --all"_s);
    qint64 typeId = 0;
    if (o.HasGroup) {
        TCustomerTypeInfo info;
        QString error;
        typeId = GroupOf(dm, o, info, error);
        if (typeId == 0)
            return Fail(error);
    }
    TCustomerStore store(dm);
    const QString text = o.Search;
    // A search of only spaces gives QuickSearch an empty field list. Any other text is searched in
    // the store's quick-search fields, as typed and untrimmed.
    const TCustomerQuery query = TCustomerQuery::QuickSearch(
        dm.UserId, typeId, text.trimmed().isEmpty() ? QStringList() : store.QuickSearchFields(), text);

    // The columns of the customer grid: the fields switched on and shown, with their titles.
    QList<TFieldDefineRow> defines;
    if (!LoadFieldDefineRows(dm, defines))
        return FailDb(dm.Db().errorText());
    QList<std::pair<int, TFieldDefineRow>> shown;
    for (const TFieldDefineRow &define : std::as_const(defines)) {
        // A field's index in TCustomerStore::Columns is also its index in row.Values. A field that
        // is shown but not in that list is left out.
        const int position = int(TCustomerStore::Columns().indexOf(define.FieldName));
        if (define.Shown() && position >= 0)
            shown.append({position, define});
    }

    // Written chunk by chunk, so a list of any length streams out in little memory.
    if (o.Json) {
        Out() << "[";
        // The document is marked as printed before any row goes out. A database failure partway
        // then writes no second document after the partial array.
        NoteJsonPrinted();
    } else {
        QStringList header{S(CommonTexts::Id), S(CustomerTexts::Group)};
        for (const auto &[position, define] : std::as_const(shown))
            header << define.Title;
        Out() << header.join(u'\t') << '\n';
    }
    // `after` is the ID of the last row written. Each Fetch is given it, so the next chunk starts
    // after that customer.
    qint64 after = 0;
    bool first = true;
    QList<TCustomerRow> rows;
    do {
        if (!store.Fetch(query, after, kChunk, rows))
            return FailDb(store.LastError());
        for (const TCustomerRow &row : std::as_const(rows)) {
            if (o.Json) {
                QJsonObject object{{u"customerId"_s, row.ID}, {u"groupId"_s, row.TypeId}};
                for (const auto &[position, define] : std::as_const(shown))
                    object.insert(JsonKey(define.FieldName), row.Values.value(position));
                // Each object is written compact on its own line. Every row except the first is
                // preceded by a comma.
                Out() << (first ? "\n" : ",\n") << QJsonDocument(object).toJson(QJsonDocument::Compact);
            } else {
                QStringList cells{QString::number(row.ID), QString::number(row.TypeId)};
                for (const auto &[position, define] : std::as_const(shown))
                    cells << row.Values.value(position).simplified();
                Out() << cells.join(u'\t') << '\n';
            }
            first = false;
            after = row.ID;
        }
    } while (rows.size() == kChunk);
    if (o.Json)
        Out() << (first ? "]\n" : "\n]\n");
    Out().flush();
    return ExitOk;
}

int Import(TDataModule1 &dm, const TCliCustomerOptions &o)
{
    // Args holds "customers", "import" and FILE, hence exactly three words.
    if (o.Args.size() != 3)
        return Usage(u"customers import needs one FILE"_s);
    if (!o.HasGroup)
        return Usage(u"customers import needs --group ID"_s);
    const QString layout = o.Layout.isEmpty() ? u"standard"_s : o.Layout;
    if (layout != u"standard" && layout != u"custom")
        return Usage(u"--layout is standard or custom"_s);
    TCustomerTypeInfo info;
    QString error;
    const qint64 typeId = GroupOf(dm, o, info, error);
    if (typeId == 0)
        return Fail(error);
    const QString path = o.Args.at(2);
    if (!QFileInfo(path).isFile())
        return Fail(S(CommonTexts::CannotOpenChosenFile), CliError::File);

    // The standard layout reads a workbook or, for any other file, tab-separated text; the
    // custom layout maps the workbook's header texts to the field titles.
    QElapsedTimer started;
    started.start();
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The custom layout always goes through the workbook reader, whatever the suffix. The standard
    // layout uses it only for .xls and .xlsx, compared in lower case.
    const bool workbook = layout == u"custom" || suffix == u"xls" || suffix == u"xlsx";
    QList<TImportField> fields;
    TImportedRows rows;
    std::unique_ptr<TWorkbookReader> book; // the rows of a sheet are read from it as they are stored
    if (workbook) {
        book = OpenWorkbook(path, error);
        if (!book)
            return Fail(error.isEmpty() ? S(CommonTexts::OpenFileFailed) : error, CliError::File);
        // SelectSheet is tried only when a sheet exists. The message then tells an empty workbook
        // apart from a sheet that cannot be selected.
        if (book->SheetCount() == 0 || !book->SelectSheet(0))
            return Fail(book->SheetCount() == 0 ? S(CommonTexts::FileHasNoData) : book->LastError());
        if (book->LastRow() < 1)
            return Fail(S(CommonTexts::FileHasNoData));
        if (layout == u"custom") {
            QList<TImportFieldDef> defs;
            if (!LoadImportFieldDefs(dm, defs, error))
                return FailDb(error);
            fields = MatchImportHeaders(*book, defs);
            if (fields.isEmpty())
                return Fail(S(CustomerTexts::ImportColumnsNotSet));
        } else if (!LoadStdImportFields(dm, TCustomerImportSource::StdExcel, fields, error)) {
            return FailDb(error);
        }
        // In either workbook layout some column must map to MobileNumber. The text path makes no
        // such check.
        if (std::none_of(fields.cbegin(), fields.cend(), [](const TImportField &f) { return f.FieldName == u"MobileNumber"; }))
            return Fail(S(CustomerTexts::MobileColumnRequired));
        rows = ReadImportSheet(*book, 1, fields);
    } else {
        if (!LoadStdImportFields(dm, TCustomerImportSource::StdText, fields, error))
            return FailDb(error);
        rows = ReadImportTextFile(path, 1, fields);
    }
    // A reading error stops the command before anything is written to the database.
    if (!rows.Error.isEmpty())
        return Fail(rows.Error);
    // The writer gets the group id, the field list and the rows that were read. Imported and
    // Duplicates are read only after Run succeeds.
    TCustomerImportWriter writer(dm, typeId, fields, rows);
    if (!writer.Run())
        return Fail(S(CommonTexts::ImportFailed) + writer.LastError());
    // started.elapsed() gives milliseconds and covers both the reading and the writing.
    const QString message =
        ImportSucceededText(writer.Imported(), started.elapsed(), rows.Total, rows.Invalid, writer.Duplicates());
    if (o.Json) {
        PrintJson(QJsonObject{{u"imported"_s, writer.Imported()},
                              {u"rowsRead"_s, rows.Total},
                              {u"invalid"_s, rows.Invalid},
                              {u"duplicates"_s, writer.Duplicates()},
                              {u"message"_s, message}});
    }
    // In JSON mode Say writes to standard error, so the sentence appears in both modes and the
    // document stays alone on standard output.
    Say(message);
    return ExitOk;
}

int Export(TDataModule1 &dm, const TCliCustomerOptions &o)
{
    if (o.Args.size() != 3)
        return Usage(u"customers export needs one FILE"_s);
    if (o.HasGroup == o.All)
        return Usage(u"customers export needs --group ID or --all"_s);
    const QString path = o.Args.at(2);
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix is compared in lower case, so FILE.XLSX is accepted as well.
    if (suffix != u"txt" && suffix != u"xlsx")
        return Usage(u"the export FILE ends in .txt or .xlsx"_s);
    const TExportFormat format = suffix == u"txt" ? TExportFormat::Text : TExportFormat::Xlsx;
    TCustomerExport exporter(dm);
    QList<TExportGroup> groups;
    if (o.All) {
        groups = exporter.AllGroups();
    } else {
        TCustomerTypeInfo info;
        QString error;
        const qint64 typeId = GroupOf(dm, o, info, error);
        if (typeId == 0)
            return Fail(error);
        // A single group, with the title that GroupOf looked up.
        groups = {{typeId, info.Title}};
    }
    const QList<TExportColumn> columns = exporter.StandardColumns(format);
    // An empty column list is reported as a save failure too, with whatever LastError holds.
    if (columns.isEmpty() || !exporter.ExportGroups(groups, columns, path, format))
        return Fail(S(CommonTexts::SaveFileFailedFor) + exporter.LastError(), CliError::File);
    if (o.Json)
        PrintJson(QJsonObject{{u"exported"_s, exporter.Done()}, {u"file"_s, path}});
    Say(u"已导出"_s + QString::number(exporter.Done()) + u"条记录："_s + path);
    return ExitOk;
}

int Reminders(TDataModule1 &dm, const TCliCustomerOptions &o)
{
    // Without --date the day is TClock::Today. A --date that does not match yyyy-MM-dd exactly is
    // a usage error, status 2.
    QDate day = TClock::Today();
    if (!o.Date.isEmpty()) {
        day = QDate::fromString(o.Date, u"yyyy-MM-dd"_s);
        if (!day.isValid())
            return Usage(u"--date needs yyyy-MM-dd"_s);
    }
    TPromptStore store(dm);
    QJsonArray json;
    QList<QStringList> table;
    for (const qint64 id : store.PromptFieldIds()) {
        TCustomPrompt prompt;
        // A prompt that fails to load is skipped without a message, while a failing due-customer
        // query stops the whole command.
        if (!store.LoadPrompt(id, prompt))
            continue;
        QList<TDueCustomer> due;
        if (!store.DueCustomers(prompt.FieldName, day, due))
            return FailDb(dm.Db().errorText());
        QJsonArray customers;
        for (const TDueCustomer &c : std::as_const(due)) {
            customers.append(QJsonObject{{u"customerId"_s, c.ID},
                                         {u"mobileNumber"_s, c.MobileNumber},
                                         {u"name"_s, c.Name},
                                         {u"appellation"_s, c.Appellation},
                                         {u"date"_s, c.Date}});
            // The table puts the due customers of every prompt into one list, with the prompt's
            // title on each row. A prompt with no customers due shows only in the JSON.
            table.append({prompt.Title, c.MobileNumber, c.Name, c.Appellation, c.Date});
        }
        json.append(QJsonObject{{u"field"_s, prompt.FieldName},
                                {u"title"_s, prompt.Title},
                                {u"date"_s, day.toString(u"yyyy-MM-dd"_s)},
                                {u"customers"_s, customers}});
    }
    if (o.Json)
        PrintJson(json);
    else
        PrintTable({u"字段"_s, S(CustomerTexts::MobileField), S(CustomerTexts::NameField),
                    S(CustomerTexts::AppellationField), S(CommonTexts::Date)},
                   table);
    return ExitOk;
}

} // namespace

bool IsCustomerCommand(const QString &command)
{
    return command == u"groups" || command == u"customers" || command == u"reminders";
}

int RunCustomerCommand(const TCliCustomerOptions &o)
{
    // value() gives an empty string for a missing word, so "customers" alone fails the subcommand
    // check.
    const QString command = o.Args.value(0);
    const QString sub = o.Args.value(1);
    if (command == u"customers") {
        if (sub != u"list" && sub != u"import" && sub != u"export")
            return Usage(u"customers needs list, import or export"_s);
        if (sub == u"list" && o.Args.size() != 2)
            return Usage(u"customers list takes no FILE"_s);
    } else if (o.Args.size() != 1) {
        return Usage(command + u" takes no arguments"_s);
    }
    if (o.Account.isEmpty())
        return Usage(u"--account is required"_s);
    // The database file must already exist. Without it the command stops with status 1 before any
    // data module is constructed.
    if (!QFile::exists(o.DataDir + u'/' + TDataModule1::DatabaseFileName()))
        return Fail(u"数据文件不存在："_s + o.DataDir);

    TDataModule1 dm(o.DataDir);
    if (!dm.IsOpen())
        return FailDb(dm.LastError());
    // The customers belong to the local user of the account: the one its sign-ins created.
    // The statement ends here: left open it would keep a read of the file going, and a write
    // that began with it held could not wait for another program's write.
    {
        Statement find(dm.Db(), u"select ID from SysUserInfo where UserName=?"_s);
        find.bind(1, o.Account);
        if (!find.step())
            return Fail(find.ok() ? QString(u"本机没有帐号"_s + o.Account + u"的资料"_s) : QString(kDbError + find.errorText()));
        // The handlers read dm.UserId, so it is set here, before dispatch.
        dm.UserId = int(find.columnInt(0));
    }
    dm.UserName = o.Account;

    if (command == u"groups")
        return Groups(dm, o);
    if (command == u"reminders")
        return Reminders(dm, o);
    if (sub == u"list")
        return List(dm, o);
    if (sub == u"import")
        return Import(dm, o);
    // Export is the only subcommand left, since the first check admitted only list, import and
    // export.
    return Export(dm, o);
}
