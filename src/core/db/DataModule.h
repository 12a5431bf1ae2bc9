#pragma once

#include "core/db/Database.h"
#include "core/db/FileCheck.h"

#include <QDateTime>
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
/// Only the user-interface thread uses it (the parameters cached at start may be read anywhere).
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
    /// When the file is read whole before a send (see TFileCheck).
    TFileCheck &FileCheck() { return *m_fileCheck; }

    // Cached parameters, read once at construction; a later change takes effect at the next start.
    /// The value a parameter had when the module was opened, by the rules of GetSystemParam.
    QString CachedParam(const QString &paramname, const QString &defval) const;
    /// The same by the rules of GetSystemParamInt.
    int CachedParamInt(const QString &paramname, int defval) const;
    const QString &CompanyPhone() const { return m_companyPhone; }
    const QString &CompanyWebSite() const { return m_companyWebSite; }
    const QString &CompanyCopyRight() const { return m_companyCopyRight; }
    /// One entry per line: label "=" QQ number.
    const QStringList &ServiceQQs() const { return m_serviceQQs; }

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
    /// "yyyyMMddHHmmss" + ".db" from the current time). The target is replaced only by a copy
    /// that opens with the key and passes the quick check; false with the reason (a full disk)
    /// in LastError(), and nothing left behind.
    bool BackupDatabase(const QString &dbfile = QString());
    /// The file the last successful BackupDatabase wrote.
    QString LastBackupFile() const { return m_lastBackupFile; }
    /// Replaces "msgkeep.db" with a checked copy of `dbfile`, atomically. Call Close() first.
    bool RestoreDatabase(const QString &dbfile);
    /// The whole restore: `dbfile` must open with the key and check whole, then the current file
    /// gets a checked copy in the backup folder (LastBackupFile), then the connection closes and
    /// the file is replaced. When a step fails nothing is changed and `error` says why; the
    /// connection is then closed only if the last step failed.
    bool RestoreWithSafetyCopy(const QString &dbfile, QString *error);
    /// Whether `dbfile` is a database that opens with this program's key and checks whole
    /// (false for a plain SQLite file, a foreign, damaged, empty or missing one). Never changes
    /// the file.
    bool TryNewDatabase(const QString &dbfile);
    /// Whether `file` opens with the key and passes PRAGMA quick_check; false with the reason.
    static bool VerifyDatabaseFile(const QString &file, QString *error);

    /// One file of the backup folder.
    struct TBackupInfo
    {
        QString File;
        QDateTime Time; ///< from a "yyyyMMddHHmmss.db" name, else the file's modification time
        qint64 Size = 0;
        bool Opens = false; ///< opens with the key and checks whole
        QString Problem;    ///< why not
    };
    /// The "*.db" files of `backupDir`, by name.
    static QList<TBackupInfo> ListBackups(const QString &backupDir);
    /// When AutoDeleteRecords is "1": deletes this account's sends (with their detail rows)
    /// dated before today minus RecordSaveDays days. Errors are absorbed.
    void ClearHistoryRecords();

    /// Eleven ASCII digits beginning with "1".
    static bool IsMobileNo(const QString &s);

    /// The path the migration keeps the old file under: the database file + ".old".
    QString OldDatabaseFile() const { return m_dbFile + QStringLiteral(".old"); }

    /// The only tables that may hold a variable send's values ("tmpCustomerInfo",
    /// "tmpCustomerExcel", and "tmpResendVar" for sending a stored one again): temporary tables of the main connection whose names go into SQL
    /// text, so every subsystem that reads them takes the names from this list only.
    static bool IsVarTableName(const QString &name);

private:
    bool OpenDatabase();
    bool MigrateDatabase(const QString &key);
    bool CopyOldTables(Database &oldDb, Database &newDb);
    void LoadCachedParams();
    void Fail(const QString &text);

    // Shared by the main connection and the new file that a migration builds.
    static bool CreateSchema(Database &db, QString *error);
    static bool WriteSeedRows(Database &db);
    static QString ReadParam(Database &db, const QString &paramname, const QString &defval);
    static bool WriteParam(Database &db, const QString &paramname, const QString &paramval);

    QString m_dataDir;
    QString m_dbFile;
    QString m_backupDir;
    QString m_lastError;
    QString m_lastBackupFile;
    ProgressCallback m_progress;
    MigrationHook m_migrationHook;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<TFileCheck> m_fileCheck;

    QHash<QString, QString> m_cachedParams;
    QString m_companyPhone;
    QString m_companyWebSite;
    QString m_companyCopyRight;
    QStringList m_serviceQQs;
};
