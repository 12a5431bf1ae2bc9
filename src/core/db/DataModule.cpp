#include "core/db/DataModule.h"
#include "core/db/FileOps.h"
#include "core/db/Migration.h"
#include "core/db/RecordRows.h"

#include "core/app/Clock.h"
#include "core/app/DataPaths.h"
#include "core/app/LogHandler.h"
#include "core/util/Failure.h"
#include "core/util/MobileNoFilter.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

#include <cmath>

namespace {

// Table and column names reach SQL text only when they are plain identifiers from the code.
bool IsPlainIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// What the user reads when the file is neither this program's database nor an old plain one:
// the engine's own text stays in brackets for support, the hint says what to do.
QString UnreadableFileText(const QString &dbFile, const QString &engineText)
{
    return QStringLiteral("数据库文件“%1”无法打开：它不是本程序的数据库，或者文件已损坏（%2）。\n"
                          "请用备份文件夹 dbbacks 中的备份替换它，或把它移走后重新启动程序。")
        .arg(QDir::toNativeSeparators(dbFile), engineText);
}

} // namespace

TDataModule1::TDataModule1(const QString &dataDir, ProgressCallback progress, MigrationHook migrationHook)
    : m_progress(std::move(progress))
    , m_migrationHook(std::move(migrationHook))
    , m_db(std::make_unique<Database>())
{
    m_dataDir = dataDir.isEmpty() ? TDataPaths::DataDir() : QDir::cleanPath(QDir(dataDir).absolutePath());
    if (m_dataDir.isEmpty()) {
        Fail(QStringLiteral("the data folder is not set"));
    } else {
        m_backupDir = m_dataDir + QLatin1Char('/') + BackupFolderName() + QLatin1Char('/');
        m_dbFile = m_dataDir + QLatin1Char('/') + DatabaseFileName();
        // Before anything of this process writes to the file.
        m_fileCheck = std::make_unique<TFileCheck>(m_dbFile);
        TDataPaths::MakePrivateFolder(m_backupDir);
        QString lockError;
        const std::unique_ptr<QLockFile> lock = dbfiles::LockDatabaseFile(m_dbFile, &lockError);
        if (!lock) {
            Fail(lockError);
        } else {
            dbfiles::RemoveStaleFiles(m_dbFile, m_backupDir);
            QString schemaError;
            // A file whose tables cannot be made or upgraded is not used: the program would
            // otherwise start and fail at the first write.
            if (OpenDatabase() && !CreateSchema(*m_db, &schemaError)) {
                Fail(schemaError);
                m_db->close();
            }
        }
    }
    if (!m_fileCheck)
        m_fileCheck = std::make_unique<TFileCheck>(m_dbFile);
    // Without a database the built-in defaults apply.
    LoadCachedParams();
}

TDataModule1::~TDataModule1() = default;

QString TDataModule1::DatabaseKey()
{
    const QString key = qEnvironmentVariable("TELVORO_DB_KEY");
    return key.isEmpty() ? QStringLiteral("Wm4#tZ9e") : key;
}

bool TDataModule1::IsOpen() const
{
    return m_db && m_db->isOpen();
}

void TDataModule1::Close()
{
    m_db->close();
    // Whatever replaces the file is checked on its own terms.
    m_fileCheck->Forget();
}

void TDataModule1::Fail(const QString &text)
{
    m_lastError = text;
    TLogHandler::Error(QStringLiteral("database: ") + text);
}

bool TDataModule1::OpenDatabase()
{
    const QString key = DatabaseKey();
    if (m_db->open(m_dbFile, key))
        return true;
    const QString keyedError = m_db->errorText();

    // Only an old plain SQLite file is migrated. A file encrypted with another key or a damaged
    // one is left exactly as it is: copying it would risk the only copy of the user's data.
    const bool exists = QFileInfo::exists(m_dbFile);
    Database plain;
    if (!exists || !plain.open(m_dbFile, QString(), Database::OpenMode::ReadOnly)) {
        Fail(exists ? UnreadableFileText(m_dbFile, keyedError) : keyedError);
        return false;
    }
    plain.close();

    // On failure the old file stays where it was and the module stays closed.
    if (!MigrateDatabase(key))
        return false;
    if (!m_db->open(m_dbFile, key)) {
        Fail(m_db->errorText());
        return false;
    }
    return true;
}

qint64 TDataModule1::GetLastInsertId(const QString &table)
{
    if (!IsPlainIdentifier(table))
        return 1;
    Statement q(*m_db, QStringLiteral("select last_insert_rowid() as ID from ") + table + QStringLiteral(" limit 1"));
    return q.step() ? q.columnInt(0) : 1;
}

qint64 TDataModule1::GetMaxId(const QString &table, const QString &column, const QString &condition)
{
    if (!IsPlainIdentifier(table) || !IsPlainIdentifier(column))
        return 1;
    QString sql = QStringLiteral("select max(cast(") + column + QStringLiteral(" as signed)) as MaxId from ") + table;
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    Statement q(*m_db, sql);
    if (!q.step())
        return 1;
    switch (q.columnType(0)) {
    case Statement::Type::Null:
        return 1;
    case Statement::Type::Integer:
        return q.columnInt(0) + 1;
    case Statement::Type::Float:
        return static_cast<qint64>(std::trunc(q.columnDouble(0))) + 1;
    default: {
        const QString text = q.columnText(0).trimmed();
        if (text.isEmpty())
            return 1;
        bool ok = false;
        const qint64 asInt = text.toLongLong(&ok);
        if (ok)
            return asInt + 1;
        const double asDecimal = text.toDouble(&ok);
        return ok ? static_cast<qint64>(std::trunc(asDecimal)) + 1 : 0;
    }
    }
}

bool TDataModule1::VerifyDatabaseFile(const QString &file, QString *error)
{
    Database copy;
    if (!copy.open(file, DatabaseKey(), Database::OpenMode::ReadOnly) || !copy.quickCheck()) {
        return Failed(dbfiles::FailureText(QStringLiteral("文件无法作为数据库打开"), file, copy.errorText(),
                                           copy.systemErrno(), copy.errorCode()),
                      error);
    }
    return true;
}

bool TDataModule1::BackupDatabase(const QString &dbfile)
{
    m_lastBackupFile.clear();
    if (!IsOpen()) {
        Fail(QStringLiteral("数据库没有打开"));
        return false;
    }
    QString target = dbfile;
    if (target.isEmpty()) {
        TDataPaths::MakePrivateFolder(m_backupDir);
        target = m_backupDir + TClock::Now().toString(u"yyyyMMddHHmmss") + QStringLiteral(".db");
    }
    // The online backup copies a consistent state even while this connection is in use; the
    // copy gets a temporary name and replaces the target only once it is complete and opens
    // with the key and passes the quick check: a copy cut short by a full disk is never taken
    // for a backup.
    // A connection of its own reads only committed data, whatever the main connection is
    // doing, and an open write transaction there cannot make the backup fail.
    const QString temp = dbfiles::FreeName(target, QStringLiteral(".part"));
    Database source;
    QString error;
    if (!source.open(m_dbFile, DatabaseKey(), Database::OpenMode::ReadOnly)) {
        error = dbfiles::FailureText(QStringLiteral("无法读取数据库文件"), m_dbFile, source.errorText(),
                                     source.systemErrno(), source.errorCode());
    } else if (!source.backupTo(temp, DatabaseKey())) {
        error = dbfiles::FailureText(QStringLiteral("无法写入备份文件"), target, source.errorText(),
                                     source.systemErrno(), source.errorCode());
    } else {
        source.close();
        if (VerifyDatabaseFile(temp, &error))
            dbfiles::ReplaceWith(temp, target, &error);
    }
    if (!error.isEmpty()) {
        Fail(error);
        QFile::remove(temp);
        return false;
    }
    m_lastBackupFile = target;
    return true;
}

bool TDataModule1::RestoreDatabase(const QString &dbfile)
{
    // The copy is checked before it takes the database's name, so a copy cut short by a full
    // disk never replaces the file.
    const QString temp = dbfiles::FreeName(m_dbFile, QStringLiteral(".restore"));
    QString error;
    if (!dbfiles::CopyPrivate(dbfile, temp, &error) || !VerifyDatabaseFile(temp, &error) ||
        !dbfiles::ReplaceWith(temp, m_dbFile, &error)) {
        Fail(error);
        QFile::remove(temp);
        return false;
    }
    return true;
}

bool TDataModule1::RestoreWithSafetyCopy(const QString &dbfile, QString *error)
{
    QString reason;
    if (!VerifyDatabaseFile(dbfile, &reason))
        return Failed(QStringLiteral("无法打开选择的数据库！") + reason, error);
    // Nothing is replaced before the current file has a copy that opens and checks whole.
    if (!BackupDatabase()) {
        return Failed(QStringLiteral("无法先备份当前的数据库，恢复已取消，当前数据库没有任何改动：") + m_lastError,
                      error);
    }
    TLogHandler::Info(QStringLiteral("database: restoring ") + dbfile + QStringLiteral("; the current file was saved as ") +
                      m_lastBackupFile);
    const QString safetyCopy = m_lastBackupFile;
    Close();
    if (!RestoreDatabase(dbfile)) {
        m_lastBackupFile = safetyCopy;
        return Failed(QStringLiteral("无法替换当前数据库，恢复失败，当前数据库没有任何改动：") + m_lastError, error);
    }
    m_lastBackupFile = safetyCopy;
    return true;
}

bool TDataModule1::TryNewDatabase(const QString &dbfile)
{
    // An empty file would open as a new empty database: it is no backup.
    const QFileInfo info(dbfile);
    if (!info.isFile() || info.size() == 0)
        return false;
    return VerifyDatabaseFile(dbfile, nullptr);
}

QList<TDataModule1::TBackupInfo> TDataModule1::ListBackups(const QString &backupDir)
{
    QList<TBackupInfo> list;
    const QDir dir(backupDir);
    for (const QFileInfo &file : dir.entryInfoList({QStringLiteral("*.db")}, QDir::Files, QDir::Name)) {
        TBackupInfo b;
        b.File = file.absoluteFilePath();
        b.Size = file.size();
        // The window's names carry the time of the backup; others have their file's time.
        b.Time = QDateTime::fromString(file.completeBaseName(), QStringLiteral("yyyyMMddHHmmss"));
        if (!b.Time.isValid())
            b.Time = file.lastModified();
        b.Opens = file.size() > 0 && VerifyDatabaseFile(b.File, &b.Problem);
        list.append(b);
    }
    return list;
}

void TDataModule1::ClearHistoryRecords()
{
    if (!IsOpen() || GetSystemParam(QStringLiteral("AutoDeleteRecords"), QString()) != u"1")
        return;
    const int days = GetSystemParamInt(QStringLiteral("RecordSaveDays"), 0);
    const QString cutoff = TClock::Today().addDays(-days).toString(u"yyyy-MM-dd");

    // A send dated before the cut-off day goes with its detail rows; the cut-off day stays.
    const QString condition = QStringLiteral("strftime('%Y-%m-%d',SendTime)<? and UserId=?");
    Transaction txn(*m_db);
    if (!txn.active())
        return;
    // Each send's detail rows go by the condition an index serves (RecordRowsOf).
    QList<qint64> sends;
    {
        Statement old(*m_db, QStringLiteral("select ID from SmsRecords where ") + condition);
        if (!old.bind(1, cutoff) || !old.bind(2, UserId))
            return;
        while (old.step())
            sends.append(old.columnInt(0));
        if (!old.ok())
            return;
    }
    for (const qint64 send : std::as_const(sends)) {
        TRecordRows rows;
        if (!RecordRowsOf(*m_db, send, QString(), QStringLiteral("State"), rows))
            return;
        Statement details(*m_db, QStringLiteral("delete from SmsRecordDetails where ") + rows.condition);
        if (!BindValues(details, rows.values) || !details.exec())
            return; // rolled back by the transaction
    }
    Statement batches(*m_db, QStringLiteral("delete from SmsSendBatches where RecordId in "
                                            "(select ID from SmsRecords where ") +
                                 condition + QStringLiteral(")"));
    Statement records(*m_db, QStringLiteral("delete from SmsRecords where ") + condition);
    for (Statement *q : {&batches, &records}) {
        if (!q->bind(1, cutoff) || !q->bind(2, UserId) || !q->exec())
            return; // rolled back by the transaction
    }
    txn.commit();
}

bool TDataModule1::IsVarTableName(const QString &name)
{
    return name == QLatin1String("tmpCustomerInfo") || name == QLatin1String("tmpCustomerExcel") ||
           name == QLatin1String("tmpResendVar");
}

bool TDataModule1::IsMobileNo(const QString &s)
{
    return TMobileNoFilter::IsMobileNo(s);
}
