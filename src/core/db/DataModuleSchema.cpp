// The tables of the local database, the rows a new database starts with, and the migration of
// an old unencrypted file into a new encrypted one.

#include "core/db/DataModule.h"
#include "core/db/FileOps.h"
#include "core/db/Migration.h"
#include "core/db/SendDaySums.h"

#include "core/app/Clock.h"
#include "core/app/LogHandler.h"
#include "core/util/Failure.h"
#include "core/util/Texts.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <initializer_list>

namespace {

struct TableDef
{
    const char16_t *name;
    std::initializer_list<const char16_t *> columns;
};

// Persistent tables, in the order they are created. The column texts are stored in the file's
// schema and decide how each column is read back, so they stay exactly as they are.
const TableDef kTables[] = {
    {u"SysUserInfo",
     {u"[ID] integer PRIMARY KEY", u"[UserName] VARCHAR(40)", u"[UserPass] VARCHAR(80)", u"[SavePass] VARCHAR(1)",
      u"[LoginTime] DateTime", u"[Hidden] VARCHAR(1)"}},
    {u"CustomerTypeInfo",
     {u"[ID] integer PRIMARY KEY", u"[UserId] integer", u"[Title] VARCHAR(80)", u"[LeftNode] integer",
      u"[RightNode] integer", u"[Level] integer", u"[NodeType] SmallInt", u"[IsDisplay] VARCHAR(1) DEFAULT '1'"}},
    {u"CustomerInfo",
     {u"[ID] integer PRIMARY KEY",        u"[TypeId] integer",
      u"[Name] NVARCHAR(20)",             u"[Appellation] NVARCHAR(40)",
      u"[MobileNumber] VARCHAR(24)",      u"[Sex] VARCHAR(1)",
      u"[Birthday] DateTime",             u"[Fax] VARCHAR(24)",
      u"[Telephone] VARCHAR(24)",         u"[Email] text",
      u"[QQ] VARCHAR(40)",                u"[Company] ntext",
      u"[PostCode] VARCHAR(10)",          u"[Address] ntext",
      u"[Memo] ntext",                    u"[CreateTime] DateTime",
      u"[ModifyTime] DateTime",           u"[UserId] integer",
      u"[CustomField1] ntext",            u"[CustomField2] ntext",
      u"[CustomField3] ntext",            u"[CustomField4] ntext",
      u"[CustomField5] ntext",            u"[CustomField6] ntext",
      u"[CustomField7] ntext",            u"[CustomField8] ntext",
      u"[CustomField9] ntext",            u"[CustomField10] ntext",
      u"[CustomField11] datetime",        u"[CustomField12] datetime",
      u"[CustomField13] datetime",        u"[CustomField14] datetime",
      u"[CustomField15] datetime",        u"[CustomField16] datetime",
      u"[CustomField17] datetime",        u"[CustomField18] datetime",
      u"[CustomField19] datetime",        u"[CustomField20] datetime"}},
    {u"FieldDefines",
     {u"[ID] integer PRIMARY KEY",
      u"[UserId] integer",
      u"[TableName] VARCHAR(40)",
      u"[FieldName] VARCHAR(40)",
      u"[CustomName] VARCHAR(80)",
      u"[Title] VARCHAR(80)",
      u"[IsDisplay] VARCHAR(1)",
      u"[IsUsed] VARCHAR(1)",
      u"[IsCustom] VARCHAR(1)",
      u"[IsDate] VARCHAR(1)",
      u"[IsAutoRemind] VARCHAR(1)",
      u"[ExcelColumn] NVARCHAR(40)",
      u"[StdExcelColumn] NVARCHAR(40)",
      u"[StdTextColumn] NVARCHAR(40)",
      u"[AutoRemindInsertAppellation] VARCHAR(1)",
      u"[AutoRemindSendSmsTime] DateTime",
      u"[AutoRemindSmsNote] ntext",
      u"[AutoRemindReadDate] text",
      u"[AutoRemindProductIndex] integer DEFAULT(-1)"}},
    {u"SmsRecords",
     {u"[ID] integer PRIMARY KEY", u"[UserId] integer", u"[SendType] varchar(1)", u"[TimerTime] datetime",
      u"[SendTime] datetime", u"[TotalCount] integer", u"[SendCount] integer", u"[SmsNote] ntext",
      u"[InvestReplys] ntext", u"[SendState] integer", u"[UnknownCount] integer", u"[FailedCount] integer",
      u"[OptoutCount] integer", u"[BatchJournal] integer", u"[ResentCount] integer", u"[FirstDetailId] integer",
      u"[LastDetailId] integer"}},
    {u"SmsRecordDetails",
     {u"[ID] integer PRIMARY KEY", u"[RecordId] integer", u"[SendTime] datetime", u"[Success] integer",
      u"[SmsCount] integer", u"[MobileNumber] VARCHAR(24)", u"[SmsNote] ntext", u"[State] integer"}},
    {u"SystemParams", {u"[ParamName] VARCHAR(80) PRIMARY KEY", u"[ParamValue] ntext"}},
    {u"MobileTypes", {u"[ID] integer PRIMARY KEY", u"[Name] NVARCHAR(40)"}},
    {u"MobileNetCodes", {u"[ID] integer PRIMARY KEY", u"[NetCode] NVARCHAR(10)", u"[TypeId] integer"}},
    {u"SmsTypes", {u"[ID] integer PRIMARY KEY", u"[Name] NVARCHAR(40)"}},
    {u"SmsNotes", {u"[ID] integer PRIMARY KEY", u"[TypeId] integer", u"[SmsNote] ntext"}},
    // The numbers of an account that asked to receive no more messages; every send leaves them out.
    {u"OptoutList",
     {u"[ID] integer PRIMARY KEY", u"[UserId] integer", u"[MobileNumber] VARCHAR(24)", u"[OptoutTime] datetime",
      u"[Source] NVARCHAR(20)", u"[ReplyNote] ntext"}},
    // The batches of a send as it submits them: its recipients FirstId..LastId (detail ids), their
    // units, where the batch stands (1 submitted with the result unknown, 2 accepted, 3 refused,
    // 5 sent again by a later send) and when it was submitted. A recipient of a send whose
    // record says BatchJournal=1 stands where its batch stands; no batch: never submitted.
    {u"SmsSendBatches",
     {u"[ID] integer PRIMARY KEY", u"[RecordId] integer", u"[FirstId] integer", u"[LastId] integer",
      u"[Units] integer", u"[State] integer", u"[SendTime] datetime"}},
};

// Filled from gateway answers for the report and reply views; they die with the connection.
const TableDef kTempTables[] = {
    {u"tmpQueryReport",
     {u"[ID] integer PRIMARY KEY", u"[SumDate] datetime", u"[TotalCount] integer", u"[SendCount] integer",
      u"[FailCount] integer", u"[UnknownCount] integer"}},
    {u"tmpQueryAgentReport",
     {u"[ID] integer PRIMARY KEY", u"[SumDate] datetime", u"[SubAccount] varchar(80)", u"[TotalCount] integer",
      u"[SendCount] integer", u"[FailCount] integer", u"[UnknownCount] integer"}},
    {u"tmpQueryReply",
     {u"[ID] integer PRIMARY KEY", u"[Checked] varchar(1) DEFAULT('0')", u"[FromNumber] varchar(40)",
      u"[ToNumber] varchar(40)", u"[ToTime] datetime", u"[Note] text"}},
};

// Columns added to a table after it first shipped. A file made before gets each one on its
// next start; readers written before the column existed never see a difference. A column
// listed here is also written into its table's entry in kTables, for new files.
struct AddedColumn
{
    const char16_t *table;
    const char16_t *column; // bare name, as PRAGMA table_info reports it
    const char16_t *definition; // "[Name] type ..." as in kTables
};
const std::initializer_list<AddedColumn> kAddedColumns{
    // The send journal: where a send stands and the units whose result is unknown or refused,
    // kept in step with the detail rows' State (0 not submitted, 1 submitted with the result
    // unknown, 2 accepted, 3 refused). NULL (rows of older versions) reads as a finished send.
    {u"SmsRecords", u"SendState", u"[SendState] integer"},
    {u"SmsRecords", u"UnknownCount", u"[UnknownCount] integer"},
    {u"SmsRecords", u"FailedCount", u"[FailedCount] integer"},
    {u"SmsRecordDetails", u"State", u"[State] integer"},
    // Recipients a send left out because they were on the unsubscribe list; NULL reads as none.
    {u"SmsRecords", u"OptoutCount", u"[OptoutCount] integer"},
    // 1: the state of the send's recipients is kept per batch (SmsSendBatches), not per detail
    // row. ResentCount: units of its recipients that a later send took over (sent again).
    {u"SmsRecords", u"BatchJournal", u"[BatchJournal] integer"},
    {u"SmsRecords", u"ResentCount", u"[ResentCount] integer"},
    // A send kept per batch writes all its detail rows at once, so their ids are one run:
    // FirstDetailId..LastDetailId (0..-1 when it has none). Its rows are read by that range and
    // need no entry in an index on RecordId (see RecordRows.h). NULL for sends kept per row.
    {u"SmsRecords", u"FirstDetailId", u"[FirstDetailId] integer"},
    {u"SmsRecords", u"LastDetailId", u"[LastDetailId] integer"},
};

// Indexes the page queries need, created for new and existing files alike. Each statement
// names its index and says IF NOT EXISTS, so running the list again changes nothing.
// CustomerInfo(TypeId, UserId) lists and counts a group in id order without reading the other
// groups' rows; TypeId leads because the reminder counts, which filter on UserId only, then
// still read the table straight through instead of walking the index for every customer.
// (TypeId, UserId, MobileNumber) serves the per-group number look-ups: the check of the
// customer dialog and the de-duplication after an import.
const std::initializer_list<const char16_t *> kIndexes{
    u"CREATE INDEX IF NOT EXISTS [Idx_CustomerType] ON [CustomerInfo] ([TypeId], [UserId])",
    u"CREATE INDEX IF NOT EXISTS [Idx_CustomerTypeMobile] ON [CustomerInfo] ([TypeId], [UserId], [MobileNumber])",
    // The rows of sends kept per row (they carry their own State, never 4), by send. The rows of
    // a send kept per batch (State 4) stay out: a million of them would cost a million index
    // entries, nearly half of preparing the send, and they are read by their id range instead.
    // Readers name the condition (RecordRowsOf) so the planner can take this index. It replaces
    // Idx_SmsRecordDetailsRecord, which held every row (kReplacedIndexes).
    u"CREATE INDEX IF NOT EXISTS [Idx_SmsRecordDetailsOwnState] ON [SmsRecordDetails] ([RecordId]) "
    u"WHERE State IS NOT 4",
    // The statistics' sums of the detail rows that carry their own state and time (sends kept
    // per row) are read from this index alone. Rows of sends kept per batch have no time of
    // their own and stay out of it, so writing them costs no index entry; their sums come from
    // the batches. It replaces Idx_SmsRecordDetailsSums, which lacked the state (kDroppedIndexes).
    u"CREATE INDEX IF NOT EXISTS [Idx_SmsRecordDetailsDaySums] ON [SmsRecordDetails] "
    u"([RecordId], [SendTime], [State], [Success], [SmsCount]) WHERE SendTime IS NOT NULL",
    // A recipient's batch is the first of its send that ends at or after it.
    u"CREATE UNIQUE INDEX IF NOT EXISTS [Idx_SmsSendBatchesRecord] ON [SmsSendBatches] ([RecordId], [LastId])",
    // A number is on an account's unsubscribe list once; every send looks its numbers up here.
    u"CREATE UNIQUE INDEX IF NOT EXISTS [Idx_OptoutNumber] ON [OptoutList] ([UserId], [MobileNumber])",
    // The reminder page counts and lists the customers whose birthday falls on a day or in a
    // month. This index holds (UserId, month-day of the stored "yyyy-MM-dd" text, the date) of
    // the customers whose birthday is set, so those statements read the index alone instead of
    // every customer. The text is DayIndexStatement("Birthday") (customers/CustomerQuery): the
    // planner takes the index only for statements of exactly that expression and condition.
    // A custom date field gets the same index when the reminder page first lists it.
    u"CREATE INDEX IF NOT EXISTS [Idx_CustomerDay_Birthday] ON [CustomerInfo] ([UserId], substr(Birthday,6,5), "
    u"[Birthday]) WHERE Birthday<>'' and substr(Birthday,1,10)<>'1899-12-30'",
};

// Indexes of earlier versions that a later one replaced: dropped on the next start.
const std::initializer_list<const char16_t *> kDroppedIndexes{
    u"DROP INDEX IF EXISTS [Idx_SmsRecordDetailsSums]",
};

// Indexes of earlier versions that a later one replaced by another, dropped only once the
// other one exists: until then (its build deferred on a large file) readers still use the old
// one. {old, new}.
struct ReplacedIndex
{
    const char16_t *old;
    const char16_t *replacement;
};
const std::initializer_list<ReplacedIndex> kReplacedIndexes{
    {u"Idx_SmsRecordDetailsRecord", u"Idx_SmsRecordDetailsOwnState"},
};

// Every recipient of every send with where it stands, whichever way its send keeps it: State
// (0 never submitted, 1 submitted with the result unknown, 2 accepted, 3 refused, 5 sent again
// by a later send), Success (1 accepted, 0 not) and SendTime (when its batch was submitted, or
// when its send began). Detail rows with State 4 take them from their batch; rows from before
// the journal have only Success. Readers of a recipient's state read it here. RowState is the
// row's own State column, for the condition that picks one send's rows (RecordRowsOf). A file
// whose view lacks it gets the view again (kRecipientViewMark).
const char16_t kRecipientView[] =
    u"CREATE VIEW IF NOT EXISTS [SmsRecipientStates] AS select d.ID as ID,d.RecordId as RecordId,"
    u"CASE WHEN d.State=4 THEN coalesce(b.SendTime,r.SendTime) ELSE d.SendTime END as SendTime,"
    u"CASE WHEN d.State=4 THEN coalesce(b.State,0) WHEN d.State IS NULL THEN "
    u"CASE WHEN d.Success=1 THEN 2 ELSE 3 END ELSE d.State END as State,"
    u"CASE WHEN d.State=4 THEN coalesce(b.State=2,0) ELSE coalesce(d.Success=1,0) END as Success,"
    u"d.SmsCount as SmsCount,d.MobileNumber as MobileNumber,d.SmsNote as SmsNote,d.State as RowState "
    u"from SmsRecordDetails d join SmsRecords r on r.ID=d.RecordId "
    u"left join SmsSendBatches b on d.State=4 and b.ID=(select x.ID from SmsSendBatches x "
    u"where x.RecordId=d.RecordId and x.LastId>=d.ID and x.FirstId<=d.ID order by x.LastId limit 1)";

const char16_t kRecipientViewMark[] = u"as RowState";

const char16_t kFieldDefinesIndex[] =
    u"CREATE UNIQUE INDEX [Idx_Title] ON [FieldDefines] ([UserId], [TableName], [Title])";

QString CreateStatement(const QString &prefix, const TableDef &table)
{
    QStringList columns;
    for (const char16_t *column : table.columns)
        columns << QString::fromUtf16(column);
    return prefix + QStringLiteral("[") + QString::fromUtf16(table.name) + QStringLiteral("] (") +
           columns.join(QLatin1Char(',')) + QStringLiteral(")");
}

struct SeedParam
{
    const char16_t *name;
    QString value;
};

QList<SeedParam> SeedParams()
{
    return {
        {u"ServerIp", QString::fromUtf8(TELVORO_DEFAULT_SERVER)},
        {u"HttpProtocol", QStringLiteral("http://")},
        {u"Func_BatchSendSMNormal", QStringLiteral("msg/HttpBatchSendSM")},
        {u"Func_BatchSendSMVar", QStringLiteral("msg/HttpVarSM")},
        {u"Func_QueryBalance", QStringLiteral("msg/QueryBalanceNew")},
        {u"Func_ChangePswd", QStringLiteral("msg/ChangePswd")},
        {u"Func_QueryReport", QStringLiteral("msg/QueryReport")},
        {u"Func_QueryReply", QStringLiteral("msg/QueryMo")},
        {u"Func_AgentUserManage", QStringLiteral("msg/AgentUserManage")},
        {u"Func_AgentRecharge", QStringLiteral("msg/AgentRecharge")},
        {u"Func_QueryAgentReport", QStringLiteral("msg/QueryAgentReport")},
        {u"AppTitle", QStringLiteral("Telvoro")},
        {u"CompanyPhone", QString::fromUtf8(TELVORO_COMPANY_PHONE)},
        {u"CompanyWebSite", QString::fromUtf8(TELVORO_COMPANY_WEBSITE)},
        {u"CompanyCopyRight", QString::fromUtf8(TELVORO_COMPANY_NAME)},
        {u"AllExportFileName", S(CommonTexts::AllCustomersFileName)},
        {u"SmsOneWordCount", QStringLiteral("70")},
        {u"SmsMultiWordCount", QStringLiteral("67")},
        {u"SmsSendNumberCountNormal", QStringLiteral("50000")},
        {u"SmsSendNumberCountVar", QStringLiteral("1000")},
    };
}

// Number prefixes per carrier id (1 China Mobile, 2 China Unicom, 3 China Telecom), in the
// order they are inserted.
struct NetCodes
{
    int typeId;
    std::initializer_list<const char16_t *> prefixes;
};
const NetCodes kNetCodes[] = {
    {1,
     {u"134", u"135", u"136", u"137", u"138", u"139", u"150", u"151", u"152", u"157", u"158", u"159", u"182", u"183",
      u"184", u"187", u"188", u"147", u"178"}},
    {2, {u"130", u"131", u"132", u"155", u"156", u"145", u"185", u"186", u"176"}},
    {3, {u"133", u"153", u"180", u"181", u"189", u"177", u"173"}},
};

// Names read from an old file are quoted as identifiers, so no name can change a statement.
QString QuoteIdentifier(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

bool IsDateTimeColumn(const QString &declType)
{
    return declType.contains(QLatin1String("date"), Qt::CaseInsensitive);
}

// A date-time text of an old file in the stored form "yyyy-MM-dd HH:mm:ss"; the empty date
// 1899-12-30 becomes "". A text that is not a date-time is kept as it is, so nothing is lost.
QString NormaliseDateTimeText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:[.,]\d+)?)?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return text;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return text;
    if (date == QDate(1899, 12, 30))
        return QStringLiteral("");
    return QDateTime(date, time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool AddMissingColumns(Database &db)
{
    for (const AddedColumn &added : kAddedColumns) {
        const QString table = QString::fromUtf16(added.table);
        if (!db.hasTable(table))
            continue; // a table this file lacks is created whole, with the column
        Statement info(db, QStringLiteral("PRAGMA table_info(") + QuoteIdentifier(table) + QStringLiteral(")"));
        bool present = false;
        while (info.step()) {
            if (info.columnText(1).compare(QString::fromUtf16(added.column), Qt::CaseInsensitive) == 0)
                present = true;
        }
        if (!info.ok())
            return false;
        if (!present &&
            !db.exec(QStringLiteral("ALTER TABLE ") + QuoteIdentifier(table) + QStringLiteral(" ADD COLUMN ") +
                     QString::fromUtf16(added.definition)))
            return false;
    }
    return true;
}

QSet<QString> IndexNames(Database &db)
{
    QSet<QString> names;
    Statement select(db, QStringLiteral("select name from sqlite_master where type='index'"));
    while (select.step())
        names.insert(select.columnText(0).toLower());
    return names;
}

// Sends kept per batch that earlier versions wrote have no id range yet. Their rows are one run
// of ids, found here while the index that holds every row by send (replaced by one without
// them) still exists. A send with no rows gets the empty range 0..-1, so it is not looked at
// again.
bool FillDetailRanges(Database &db)
{
    return db.exec(QStringLiteral(
        "update SmsRecords set "
        "FirstDetailId=coalesce((select min(ID) from SmsRecordDetails where RecordId=SmsRecords.ID),0),"
        "LastDetailId=coalesce((select max(ID) from SmsRecordDetails where RecordId=SmsRecords.ID),-1) "
        "where BatchJournal=1 and FirstDetailId is null"));
}

bool DropReplacedIndexes(Database &db)
{
    const QSet<QString> indexes = IndexNames(db);
    for (const ReplacedIndex &replaced : kReplacedIndexes) {
        if (indexes.contains(QString::fromUtf16(replaced.replacement).toLower()) &&
            !db.exec(QStringLiteral("DROP INDEX IF EXISTS ") + QuoteIdentifier(QString::fromUtf16(replaced.old))))
            return false;
    }
    return true;
}

// A view of an earlier version is dropped so that the current one is created in its place.
bool ReplaceOlderView(Database &db)
{
    QString sql;
    {
        Statement view(db, QStringLiteral("select sql from sqlite_master where type='view' and "
                                          "name='SmsRecipientStates'"));
        if (!view.step())
            return view.ok();
        sql = view.columnText(0);
    }
    return sql.contains(QString::fromUtf16(kRecipientViewMark)) || db.exec(QStringLiteral("DROP VIEW [SmsRecipientStates]"));
}

// Runs inside the schema procedure's transaction.
bool WriteSeedRows(Database &db)
{
    // The table is new, so every parameter is a new row.
    Statement param(db, QStringLiteral("insert into SystemParams (ParamName,ParamValue) values(?,?)"));
    for (const SeedParam &p : SeedParams()) {
        if (!param.bind(1, QString::fromUtf16(p.name)) || !param.bind(2, p.value) || !param.exec())
            return false;
    }

    Statement carrier(db, QStringLiteral("insert into MobileTypes (Name) values(?)"));
    for (const QString &name : {QStringLiteral("移动"), QStringLiteral("联通"), QStringLiteral("电信")}) {
        if (!carrier.bind(1, name) || !carrier.exec())
            return false;
    }

    Statement group(db, QStringLiteral("insert into SmsTypes (ID,Name) values(?,?)"));
    if (!group.bind(1, 0) || !group.bind(2, QStringLiteral("已发送")) || !group.exec())
        return false;

    Statement prefix(db, QStringLiteral("insert into MobileNetCodes (TypeId,NetCode) values(?,?)"));
    for (const NetCodes &codes : kNetCodes) {
        for (const char16_t *code : codes.prefixes) {
            if (!prefix.bind(1, codes.typeId) || !prefix.bind(2, QString::fromUtf16(code)) || !prefix.exec())
                return false;
        }
    }
    return true;
}

} // namespace

namespace {

// The columns of `table` in `db`, lower-cased.
QSet<QString> ColumnNames(Database &db, const QString &quotedTable)
{
    QSet<QString> names;
    Statement info(db, QStringLiteral("PRAGMA table_info(") + quotedTable + QStringLiteral(")"));
    while (info.step())
        names.insert(info.columnText(1).toLower());
    return names;
}

bool CopyTables(Database &oldDb, Database &newDb, const TMigrationProgress &progress)
{
    const QStringList tables = oldDb.tableNames();
    const int tableCount = static_cast<int>(tables.size());
    for (int i = 0; i < tableCount; ++i) {
        const QString &table = tables.at(i);
        const QString quoted = QuoteIdentifier(table);

        // A table this version does not know is carried over with its own definition.
        if (!newDb.hasTable(table)) {
            Statement def(oldDb, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=?"));
            def.bind(1, table);
            if (!def.step())
                return false;
            const QString sql = def.columnText(0);
            if (!sql.trimmed().startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive)) {
                newDb.setError(1, QStringLiteral("unexpected definition of table %1").arg(table));
                return false;
            }
            Statement create(newDb, sql); // refuses anything but one statement
            if (!create.exec())
                return false;
        }

        if (!newDb.exec(QStringLiteral("DELETE FROM ") + quoted))
            return false;

        qint64 rowCount = 0;
        {
            Statement count(oldDb, QStringLiteral("SELECT count(*) FROM ") + quoted);
            if (!count.step())
                return false;
            rowCount = count.columnInt(0);
        }

        Statement select(oldDb, QStringLiteral("SELECT * FROM ") + quoted);
        if (!select.ok())
            return false;
        // Columns go over by name when both tables have them. A column only the old table has
        // (an older or a modified version's) is left behind and named in the log; a column
        // only the new table has keeps its default.
        const QSet<QString> newColumns = ColumnNames(newDb, quoted);
        QList<int> copied;
        QStringList names;
        QStringList marks;
        QStringList leftBehind;
        QList<bool> isDate;
        for (int c = 0; c < select.columnCount(); ++c) {
            const QString name = select.columnName(c);
            if (!newColumns.contains(name.toLower())) {
                leftBehind << name;
                continue;
            }
            copied << c;
            names << QuoteIdentifier(name);
            marks << QStringLiteral("?");
            isDate << IsDateTimeColumn(select.columnDeclType(c));
        }
        if (!leftBehind.isEmpty()) {
            TLogHandler::Warn(QStringLiteral("database: migration leaves the columns %1 of table %2 behind "
                                             "(this version has no such columns)")
                                  .arg(leftBehind.join(QStringLiteral(", ")), table));
        }
        if (copied.isEmpty())
            continue;
        Statement insert(newDb, QStringLiteral("INSERT INTO ") + quoted + QStringLiteral(" (") +
                                    names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                                    marks.join(QLatin1Char(',')) + QStringLiteral(")"));
        if (!insert.ok())
            return false;

        qint64 row = 0;
        while (select.step()) {
            ++row;
            for (int k = 0; k < copied.size(); ++k) {
                const int c = copied.at(k);
                const bool ok = isDate.at(k) && select.columnType(c) == Statement::Type::Text
                                    ? insert.bind(k + 1, NormaliseDateTimeText(select.columnText(c)))
                                    : insert.bindColumn(k + 1, select, c);
                if (!ok)
                    return false;
            }
            if (!insert.exec())
                return false;
            // The first and last row of each table, and every 500th between, keep the label
            // moving without repainting for every row of a large table.
            if (progress && (row == 1 || row == rowCount || row % 500 == 0)) {
                progress(QStringLiteral("%1/%2(%3/%4)").arg(i + 1).arg(tableCount).arg(row).arg(rowCount));
            }
        }
        if (!select.ok())
            return false;
    }
    return true;
}

} // namespace

namespace {

std::atomic<bool> g_deferIndexBuilds{false};
std::atomic<bool> g_indexBuildsPending{false};

struct TIndexParts
{
    QString name;
    QString table;
    bool unique = false;
};

// The name and table of one of the "CREATE [UNIQUE] INDEX IF NOT EXISTS [Name] ON [Table] ..."
// statements of kIndexes.
TIndexParts IndexParts(const QString &statement)
{
    static const QRegularExpression re(QStringLiteral(R"(^CREATE (UNIQUE )?INDEX IF NOT EXISTS \[(\w+)\] ON \[(\w+)\])"));
    const QRegularExpressionMatch m = re.match(statement);
    return {m.captured(2), m.captured(3), m.hasCaptured(1)};
}

} // namespace

void DeferIndexBuilds(bool defer)
{
    g_deferIndexBuilds = defer;
}

bool IndexBuildsPending()
{
    return g_indexBuildsPending;
}

bool BuildMissingIndexes(const QString &dataDir, const TMigrationProgress &progress, QString *error)
{
    const QString dbFile = QDir::cleanPath(dataDir + QLatin1Char('/') + TDataModule1::DatabaseFileName());
    Database db;
    if (!db.open(dbFile, TDataModule1::DatabaseKey()))
        return Failed(db.errorText(), error);
    const QSet<QString> indexes = IndexNames(db);
    QStringList missing;
    for (const char16_t *index : kIndexes) {
        const QString statement = QString::fromUtf16(index);
        if (!indexes.contains(IndexParts(statement).name.toLower()))
            missing << statement;
    }
    // The sums come last: they are read from one of the indexes.
    const bool sumsMissing = !db.hasTable(QString::fromUtf16(SendDaySums::kTable));
    const qsizetype steps = missing.size() + (sumsMissing ? 1 : 0);
    for (int i = 0; i < missing.size(); ++i) {
        if (progress)
            progress(QStringLiteral("%1/%2").arg(i + 1).arg(steps));
        TLogHandler::Info(QStringLiteral("database: building index ") + IndexParts(missing.at(i)).name);
        if (!db.exec(missing.at(i))) {
            TLogHandler::Warn(QStringLiteral("database: the index was not built: ") + db.errorText());
            return Failed(db.errorText(), error);
        }
    }
    if (sumsMissing) {
        if (progress)
            progress(QStringLiteral("%1/%2").arg(steps).arg(steps));
        TLogHandler::Info(QStringLiteral("database: summing the older sends per day"));
        Transaction txn(db);
        if (!txn.active() || !SendDaySums::Create(db) || !txn.commit()) {
            TLogHandler::Warn(QStringLiteral("database: the sums were not made: ") + db.errorText());
            return Failed(db.errorText(), error);
        }
    }
    if (!DropReplacedIndexes(db))
        return Failed(db.errorText(), error);
    g_indexBuildsPending = false;
    return true;
}

bool TDataModule1::CreateSchema(Database &db, QString *error)
{
    return CreateDatabaseSchema(db, error);
}

namespace {

// The version this build's steps bring a file to (PRAGMA user_version). A file of a build
// before the numbered steps reads 0.
constexpr int kSchemaVersion = 2;

// Step 1: everything the builds before the numbered steps checked at every start, one by one,
// since a file of any of them may have some of it: the tables a file lacks, the columns added
// since, dropped indexes, the id runs of sends kept per batch, the recipients' view, and the
// seed rows with a new SystemParams table.
bool UpgradeToVersion1(Database &db, const QSet<QString> &existing)
{
    bool paramsCreated = false;
    for (const TableDef &table : kTables) {
        const QString name = QString::fromUtf16(table.name);
        if (existing.contains(name.toLower()))
            continue;
        if (!db.exec(CreateStatement(QStringLiteral("CREATE TABLE "), table)))
            return false;
        if (name == u"FieldDefines" && !db.exec(QString::fromUtf16(kFieldDefinesIndex)))
            return false;
        if (name == u"SystemParams")
            paramsCreated = true;
    }
    if (!AddMissingColumns(db))
        return false;
    for (const char16_t *drop : kDroppedIndexes) {
        if (!db.exec(QString::fromUtf16(drop)))
            return false;
    }
    if (!FillDetailRanges(db) || !ReplaceOlderView(db) || !db.exec(QString::fromUtf16(kRecipientView)))
        return false;
    // Seed rows go only with a new SystemParams table, so a file that has one gets none.
    return !paramsCreated || WriteSeedRows(db);
}

// Step 2: a saved account removed from the sign-in list keeps its row (SysUserInfo.Hidden), so
// its id is never given to another account. A new file has the column already.
bool UpgradeToVersion2(Database &db)
{
    if (ColumnNames(db, QStringLiteral("[SysUserInfo]")).contains(QStringLiteral("hidden")))
        return true;
    return db.exec(QStringLiteral("ALTER TABLE [SysUserInfo] ADD COLUMN [Hidden] VARCHAR(1)"));
}

bool ReadUserVersion(Database &db, int &version)
{
    Statement q(db, QStringLiteral("PRAGMA user_version"));
    if (!q.step())
        return false;
    version = int(q.columnInt(0));
    return true;
}

// The indexes the page queries need and the per-day sums of older sends, checked at every
// start: on a large file the window program leaves them for BuildMissingIndexes behind its
// progress window, so a file of the current version may still lack them. False on a failed
// build; nothing is written when nothing is missing, so a file that needs nothing opens even
// where it cannot be written.
bool EnsureIndexes(Database &db, const QSet<QString> &existingBefore)
{
    const QSet<QString> indexes = IndexNames(db);
    QStringList build;
    for (const char16_t *index : kIndexes) {
        const QString statement = QString::fromUtf16(index);
        const TIndexParts parts = IndexParts(statement);
        if (indexes.contains(parts.name.toLower()))
            continue;
        // Building an index over a table that already holds a million customers takes many
        // seconds: when asked to, leave that to BuildMissingIndexes, which runs behind a
        // progress window. A table made just now is empty, and a unique index is part of what
        // the data means, so those are built here.
        if (g_deferIndexBuilds && !parts.unique && existingBefore.contains(parts.table.toLower())) {
            g_indexBuildsPending = true;
            continue;
        }
        build << statement;
    }
    // The per-day sums of older sends: made at once on a new file (nothing to sum yet); on a
    // file that holds sends, summing them reads every recipient's index entry, which the
    // window program leaves for BuildMissingIndexes. Until then the statistics sum the detail
    // index themselves.
    bool makeSums = false;
    if (!db.hasTable(QString::fromUtf16(SendDaySums::kTable))) {
        if (g_deferIndexBuilds && existingBefore.contains(QStringLiteral("smsrecorddetails")))
            g_indexBuildsPending = true;
        else
            makeSums = true;
    }
    // An index that a newer one replaced goes once the newer one exists.
    bool dropReplaced = false;
    for (const ReplacedIndex &replaced : kReplacedIndexes) {
        const QString replacement = QString::fromUtf16(replaced.replacement);
        const bool replacementThere =
            indexes.contains(replacement.toLower()) ||
            std::any_of(build.cbegin(), build.cend(), [&](const QString &b) { return IndexParts(b).name == replacement; });
        if (replacementThere && indexes.contains(QString::fromUtf16(replaced.old).toLower()))
            dropReplaced = true;
    }
    if (build.isEmpty() && !makeSums && !dropReplaced)
        return true;
    Transaction txn(db);
    if (!txn.active())
        return false;
    for (const QString &statement : std::as_const(build)) {
        if (!db.exec(statement))
            return false;
    }
    if (makeSums && !SendDaySums::Create(db))
        return false;
    return DropReplacedIndexes(db) && txn.commit();
}

} // namespace

bool CreateDatabaseSchema(Database &db, QString *error)
{
    const auto failed = [&db, error](const QString &what) {
        const QString text = what + db.errorText();
        TLogHandler::Error(QStringLiteral("database: ") + text);
        return Failed(text, error);
    };
    // The temporary tables die with the connection: every start makes them.
    for (const TableDef &table : kTempTables) {
        if (!db.exec(CreateStatement(QStringLiteral("CREATE TEMPORARY TABLE "), table)))
            return failed(QStringLiteral("无法建立临时数据表："));
    }
    int version = 0;
    if (!ReadUserVersion(db, version))
        return failed(QStringLiteral("无法读取数据库的版本："));
    QSet<QString> existing;
    for (const QString &name : db.tableNames())
        existing.insert(name.toLower());
    if (version > kSchemaVersion) {
        TLogHandler::Warn(QStringLiteral("database: the file has schema version %1, this build knows up to %2")
                              .arg(version)
                              .arg(kSchemaVersion));
    }
    // Each step runs in one transaction with the new version number, so a step is either done
    // and counted or not done at all; a failed one is tried again at the next start. A new
    // file gets its tables and seed rows in step 1's transaction: another connection sees
    // either nothing or a complete new database.
    for (int step = version + 1; step <= kSchemaVersion; ++step) {
        Transaction txn(db);
        bool ok = txn.active();
        if (ok) {
            switch (step) {
            case 1:
                ok = UpgradeToVersion1(db, existing);
                break;
            case 2:
                ok = UpgradeToVersion2(db);
                break;
            default:
                ok = false;
                break;
            }
        }
        if (ok)
            ok = db.exec(QStringLiteral("PRAGMA user_version = %1").arg(step)) && txn.commit();
        if (!ok)
            return failed(QStringLiteral("无法升级数据库（第%1步）：").arg(step));
        TLogHandler::Info(QStringLiteral("database: schema version %1").arg(step));
    }
    if (!EnsureIndexes(db, existing))
        return failed(QStringLiteral("无法建立数据库索引："));
    return true;
}

bool TDataModule1::WriteSeedRows(Database &db)
{
    return ::WriteSeedRows(db);
}

namespace {

// Whether a plain file is one of ours: an earlier version's file has at least one of our tables.
bool HoldsOurTables(Database &db)
{
    const QStringList tables = db.tableNames();
    for (const TableDef &table : kTables) {
        if (tables.contains(QString::fromUtf16(table.name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

bool TDataModule1::MigrateDatabase(const QString &key)
{
    struct HookGuard
    {
        const MigrationHook &hook;
        explicit HookGuard(const MigrationHook &h)
            : hook(h)
        {
            if (hook)
                hook(true);
        }
        ~HookGuard()
        {
            if (hook)
                hook(false);
        }
        HookGuard(const HookGuard &) = delete;
        HookGuard &operator=(const HookGuard &) = delete;
    } hookGuard(m_migrationHook);

    QString error;
    if (!MigrateDatabaseFile(m_dbFile, key, m_progress, &error)) {
        Fail(error);
        return false;
    }
    return true;
}

bool MigrateDatabaseFile(const QString &dbFile, const QString &key, const TMigrationProgress &progress, QString *error)
{
    TLogHandler::Info(QStringLiteral("database: migrating the unencrypted file ") + dbFile);
    const QString shownFile = QDir::toNativeSeparators(dbFile);
    auto failed = [&](const QString &problem) {
        return Failed(QStringLiteral("无法把旧的数据库文件“%1”升级为新格式：%2\n原文件保持原样，没有任何改动；"
                                     "下次启动时会重新升级。")
                          .arg(shownFile, problem),
                      error);
    };

    // The new file is built beside the old one, which is only read. Only a complete copy
    // takes the database's name; until then nothing of the user's file is touched.
    const QString newFile = dbFile + QStringLiteral(".new");
    QFile::remove(newFile);
    QString problem;
    {
        Database newDb;
        Database oldDb;
        if (!newDb.open(newFile, key)) {
            problem = newDb.errorText();
        } else if (!oldDb.open(dbFile, QString(), Database::OpenMode::ReadOnly)) {
            problem = oldDb.errorText();
        } else if (!HoldsOurTables(oldDb)) {
            // Another program's SQLite file under our name: it is not ours to change.
            newDb.close();
            QFile::remove(newFile);
            return Failed(QStringLiteral("数据库文件“%1”不是本程序的数据库：其中没有本程序的任何数据表。"
                                         "文件没有任何改动；请把它移走或改名后重新启动程序。")
                              .arg(shownFile),
                          error);
        } else if (CreateDatabaseSchema(newDb, &problem)) {
            Transaction txn(newDb);
            // The copied sends are summed per day as a new file's sends would be.
            if (!txn.active() || !CopyTables(oldDb, newDb, progress) || !FillDetailRanges(newDb) ||
                !SendDaySums::RecountAll(newDb) || !txn.commit())
                problem = newDb.errorText().isEmpty() ? oldDb.errorText() : newDb.errorText();
        }
    }
    // Only a new file that opens with the key and checks whole takes the database's name.
    if (problem.isEmpty())
        TDataModule1::VerifyDatabaseFile(newFile, &problem);
    if (!problem.isEmpty()) {
        QFile::remove(newFile);
        return failed(problem);
    }

    // The plain file is kept as ".old". An earlier ".old" may be the only copy of data from an
    // earlier migration: it is moved aside, not deleted.
    const QString oldFile = dbFile + QStringLiteral(".old");
    if (QFileInfo::exists(oldFile)) {
        const QString aside = dbfiles::FreeName(oldFile, QLatin1Char('-') + TClock::Now().toString(u"yyyyMMddHHmmss"));
        if (!dbfiles::ReplaceWith(oldFile, aside, &problem)) {
            QFile::remove(newFile);
            return failed(problem);
        }
    }
    if (!dbfiles::CopyPrivate(dbFile, oldFile, &problem) || !dbfiles::ReplaceWith(newFile, dbFile, &problem)) {
        QFile::remove(newFile);
        return failed(problem);
    }
    return true;
}

bool TDataModule1::CopyOldTables(Database &oldDb, Database &newDb)
{
    return CopyTables(oldDb, newDb, m_progress);
}

bool IsPlainDatabaseFile(const QString &dbFile)
{
    // An encrypted file has no readable header at all, so the header alone tells a plain file
    // without paying for the key derivation of a keyed open.
    QFile file(dbFile);
    if (!file.open(QIODevice::ReadOnly) || file.read(16) != QByteArray("SQLite format 3", 16))
        return false;
    file.close();
    Database plain;
    return plain.open(dbFile, QString(), Database::OpenMode::ReadOnly);
}

bool DatabaseNeedsMigration(const QString &dataDir)
{
    return IsPlainDatabaseFile(dataDir + QLatin1Char('/') + TDataModule1::DatabaseFileName());
}

bool MigrateDatabaseIfNeeded(const QString &dataDir, const TMigrationProgress &progress, QString *error)
{
    const QString dbFile = QDir::cleanPath(dataDir + QLatin1Char('/') + TDataModule1::DatabaseFileName());
    QString problem;
    const std::unique_ptr<QLockFile> lock = dbfiles::LockDatabaseFile(dbFile, &problem);
    if (lock) {
        if (!IsPlainDatabaseFile(dbFile) || MigrateDatabaseFile(dbFile, TDataModule1::DatabaseKey(), progress, &problem))
            return true;
        TLogHandler::Error(QStringLiteral("database: ") + problem);
    }
    return Failed(problem, error);
}
