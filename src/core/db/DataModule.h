#pragma once

#include "core/db/Database.h"
#include "core/gateway/GatewayPaths.h"
#include "core/sending/SmsCost.h"
#include "core/util/MobileNoSet.h"

#include <QHash>
#include <QList>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

/// The data module: owns the connection to the local encrypted database "msgkeep.db" for the
/// life of the process, creates or upgrades its tables, turns an old unencrypted file into an
/// encrypted one, caches the system parameters the program reads everywhere, and offers
/// backup, restore and the clean-up of old send history.
///
/// Construction does all of the opening work; failures do not throw: IsOpen() is then false
/// and LastError() holds the text to show. Existing files are never deleted: a file that is
/// neither a database of this key nor a plain SQLite file is left where it is.
///
/// Only the user-interface thread uses it (the cached gateway paths may be read anywhere).
class TDataModule1 final
{
public:
    /// Progress of the migration of an old file, as "i/n(j/m)": table i of n, row j of m.
    using ProgressCallback = std::function<void(const QString &progressText)>;
    /// Called with true just before a migration starts and with false once it has finished
    /// (successfully or not), so a window can be shown and hidden around it.
    using MigrationHook = std::function<void(bool started)>;

    /// Opens (creating or migrating as needed) "<dataDir>/msgkeep.db" and loads the cached
    /// parameters. An empty `dataDir` means TDataPaths::DataDir().
    explicit TDataModule1(const QString &dataDir = QString(), ProgressCallback progress = {},
                          MigrationHook migrationHook = {});
    ~TDataModule1();
    TDataModule1(const TDataModule1 &) = delete;
    TDataModule1 &operator=(const TDataModule1 &) = delete;

    /// The key of the database file: TELVORO_DB_KEY when set, else the historical key.
    static QString DatabaseKey();
    /// File names inside the data folder.
    static QString DatabaseFileName() { return QStringLiteral("msgkeep.db"); }
    static QString BackupFolderName() { return QStringLiteral("dbbacks"); }

    // Fields of the signed-in account (set by the sign-in step).
    int UserId = 0;
    bool UserChanged = false;
    QString UserName;

    /// Full path of the backup folder, with a trailing "/".
    QString DatabaseBackupDir() const { return m_backupDir; }
    /// Full path of "msgkeep.db".
    QString DatabaseFile() const { return m_dbFile; }

    bool IsOpen() const;
    /// Text of the last failure of opening, migration, backup or restore (empty when none).
    QString LastError() const { return m_lastError; }
    /// The main connection, for the other subsystems' statements.
    Database &Db() { return *m_db; }
    /// Closes the main connection (before a restore replaces the file).
    void Close();

    // Cached parameters, read once at construction; a later change takes effect at the next start.
    const QString &Func_BatchSendSMSNormal() const { return m_paths.Func_BatchSendSMSNormal; }
    const QString &Func_BatchSendSMSVar() const { return m_paths.Func_BatchSendSMSVar; }
    const QString &Func_QueryBalance() const { return m_paths.Func_QueryBalance; }
    const QString &Func_ChangePswd() const { return m_paths.Func_ChangePswd; }
    const QString &Func_QueryReport() const { return m_paths.Func_QueryReport; }
    const QString &Func_QueryReply() const { return m_paths.Func_QueryReply; }
    const QString &Func_AgentUserManage() const { return m_paths.Func_AgentUserManage; }
    const QString &Func_AgentRecharge() const { return m_paths.Func_AgentRecharge; }
    const QString &Func_QueryAgentReport() const { return m_paths.Func_QueryAgentReport; }
    const QString &CompanyPhone() const { return m_companyPhone; }
    const QString &CompanyWebSite() const { return m_companyWebSite; }
    const QString &CompanyCopyRight() const { return m_companyCopyRight; }
    /// One entry per line: label "=" QQ number.
    const QStringList &ServiceQQs() const { return m_serviceQQs; }
    int SmsOneWordCount() const { return m_smsOneWordCount; }
    int SmsMultiWordCount() const { return m_smsMultiWordCount; }
    int SmsSendNumberCountNormal() const { return m_smsSendNumberCountNormal; }
    int SmsSendNumberCountVar() const { return m_smsSendNumberCountVar; }
    /// The cached gateway operation paths as one value (safe to copy to a worker thread).
    TGatewayPaths GatewayPaths() const { return m_paths; }

    // System parameters. No operation reports an error: a failed read yields the default,
    // a failed write leaves the table unchanged.
    QString GetSystemParam(const QString &paramname, const QString &defval);
    QString GetSystemParamStr(const QString &paramname, const QString &defval);
    /// `defval` for an absent row, an empty value or text that is not a decimal integer.
    int GetSystemParamInt(const QString &paramname, int defval);
    void SetSystemParam(const QString &paramname, const QString &paramval);
    QString GetServerIp();
    void SetServerIp(const QString &value);
    /// HttpProtocol + ServerIp + "/", the prefix of every gateway request URL.
    QString GetUrlPath();

    /// Id of the last row inserted on the main connection; 1 when `table` has no rows or on
    /// any failure. `table` is a fixed table name from the code.
    qint64 GetLastInsertId(const QString &table);
    /// max(column) + 1 over the rows of `table` that meet `condition` (fixed SQL text built by
    /// the code; empty for all rows): 1 when there is no value or on error, 0 when the largest
    /// value is not a number. `table` and `column` are fixed names from the code.
    qint64 GetMaxId(const QString &table, const QString &column, const QString &condition = QString());

    /// Writes a consistent copy of the open database to `dbfile` (empty: DatabaseBackupDir +
    /// "yyyyMMddHHmmss" + ".db" from the current time). Replaces the target only on success.
    bool BackupDatabase(const QString &dbfile = QString());
    /// Replaces "msgkeep.db" with a copy of `dbfile`, atomically. Call Close() first.
    bool RestoreDatabase(const QString &dbfile);
    /// Whether `dbfile` is a database that opens with this program's key (false for a plain
    /// SQLite file, a foreign file or a missing one). Never changes the file.
    bool TryNewDatabase(const QString &dbfile);
    /// When AutoDeleteRecords is "1": deletes this account's sends (with their detail rows)
    /// dated before today minus RecordSaveDays days. Errors are absorbed.
    void ClearHistoryRecords();

    /// Eleven ASCII digits beginning with "1".
    static bool IsMobileNo(const QString &s);

    /// The path the migration keeps the old file under: the database file + ".old".
    QString OldDatabaseFile() const { return m_dbFile + QStringLiteral(".old"); }

    // Send records and billing units.
    /// Billing units of one message with the cached unit sizes; `len` gets its UTF-16 length.
    int CalSmsCostCount(const QString &note, int &len) const;
    /// Units of one text to every number; writes one tmpSmsRecordDetails row per recipient
    /// (ID = position from 1) and splits the numbers into batches of SmsSendNumberCountNormal.
    /// `db`: another connection to the same file to hold the rows (a send counts a large list
    /// on its worker thread that way); none: the main connection.
    int CalNormalSmsCostCount(const QString &SmsNote, const QStringList &lstsetnumbers, QList<TSmsBatch> &lstnumbers,
                              int &tocount, Database *db = nullptr);
    /// Units of a variable message over the rows of `TableName` ("tmpCustomerInfo" or
    /// "tmpCustomerExcel"; columns field1 = number, field2... = the values of `ListFields`
    /// from the second on). Writes the detail rows with each filled text and splits the
    /// entries into batches of SmsSendNumberCountVar. "," and ";" in values become "，" and
    /// "；"; `changedValues` receives how many values were changed so.
    int CalVarSmsCostCount(const QString &SmsNote, const QString &TableName, const QStringList &ListFields,
                           QList<TSmsBatch> &lstparams, int &tocount, int *changedValues = nullptr);
    /// The text of one recipient: the placeholders of `ListFields` filled from `rowValues`.
    static QString MakeVarSmsNote(const QString &SmsNote, const QStringList &ListFields, const QStringList &rowValues);
    /// The text sent for a variable message, with "{$var}" marks.
    static QString MakeVarSmsSendNote(const QString &SmsNote, const QStringList &ListFields);
    /// Creates or empties tmpSmsRecordDetails of connection `db` (none: the main connection).
    void CreateTmpSmsRecordDetails(Database *db = nullptr);
    /// The only tables that may hold a variable send's values ("tmpCustomerInfo",
    /// "tmpCustomerExcel"): their names go into SQL text, so they come from this list only.
    static bool IsVarTableName(const QString &name);
    /// Creates (or empties and widens) a variable send's value table: one ntext column
    /// field1... per entry. Only "tmpCustomerInfo" and "tmpCustomerExcel" are accepted.
    bool CreateSmsVarTempTable(const QString &tblname, const QStringList &lstfields);
    /// Stores a send's record; its id, or 0 when it could not be stored.
    qint64 SaveSmsRecord(const QString &SendType, const QString &SmsNote, int TotalCount, const QString &InvestReplys,
                         const QString &TimerTime);
    /// Stamps the detail rows startid..endid with `time` ("yyyy-MM-dd HH:mm:ss"; empty: now).
    void SetSmsRecordDetailSendTime(int startid, int endid, const QString &time = QString());
    /// At the end of a send, in one transaction: the record's SendCount and the detail rows
    /// from position `firstUnsaved` on; Success 1 up to position `lastAccepted`, else 0.
    /// `sendtime`, when given, replaces the rows' SendTime (the start of the last batch tried).
    bool SaveSmsRecordDetails(qint64 recordid, int sendcount, int firstUnsaved = 1, int lastAccepted = 0,
                              const QString &sendtime = QString());
    /// Units the gateway accepted today for the signed-in account.
    int GetTodaySendSmsCount();
    /// Appends the numbers of the customers of one group that are not yet in `taken`.
    void GetCustomerMobileNumbers(qint64 typeId, QStringList &list, TMobileNoSet &taken);
    /// A stored send of the signed-in account: its type and text, and with `numbers` its
    /// recipients, each once, in order. False when there is no such record.
    bool ReadSmsRecord(qint64 id, QString &sendType, QString &smsNote, QStringList *numbers);
    /// The default field definitions and the first group "客户" of a new local user.
    void CreateCustomFields();

private:
    /// The record's SendCount and the detail rows at positions first..last in one transaction;
    /// Success 1 up to `lastAccepted`; SendTime `sendtime`, or the row's own when empty.
    bool WriteDetailRows(qint64 recordid, int sendcount, int first, int last, int lastAccepted, const QString &sendtime);
    bool OpenDatabase();
    bool MigrateDatabase(const QString &key);
    bool CopyOldTables(Database &oldDb, Database &newDb);
    void LoadCachedParams();
    void Fail(const QString &text);

    // Shared by the main connection and the new file that a migration builds.
    static void CreateSchema(Database &db);
    static bool WriteSeedRows(Database &db);
    static QString ReadParam(Database &db, const QString &paramname, const QString &defval);
    static bool WriteParam(Database &db, const QString &paramname, const QString &paramval);

    QString m_dataDir;
    QString m_dbFile;
    QString m_backupDir;
    QString m_lastError;
    ProgressCallback m_progress;
    MigrationHook m_migrationHook;
    std::unique_ptr<Database> m_db;

    TGatewayPaths m_paths;
    QString m_companyPhone;
    QString m_companyWebSite;
    QString m_companyCopyRight;
    QStringList m_serviceQQs;
    int m_smsOneWordCount = 70;
    int m_smsMultiWordCount = 67;
    int m_smsSendNumberCountNormal = 50000;
    int m_smsSendNumberCountVar = 1000;
};
