#include "core/db/Database.h"

#include <sqlite3.h>

#include <openssl/evp.h>

#include <QFile>
#include <QHash>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

// Creates `path` empty and readable by its owner only, unless it exists already. SQLite gives
// its journal files the mode of the database file, so they stay private too.
bool CreatePrivateFile(const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno == EEXIST)
        return true;
    *error = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

QString EngineMessage(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
}

// The page size in the header of the rollback journal beside `path`, 0 when there is none.
// A journal left by a write that never finished is played back by the first read, at the
// journal's page size and before the key is checked, so the first read must already use that
// size: the cipher would otherwise decrypt pages of one size in buffers of another. The header
// itself is not encrypted.
int JournalPageSize(const QString &path)
{
    QFile journal(path + QStringLiteral("-journal"));
    if (!journal.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = journal.read(28);
    static const char kMagic[] = {'\xd9', '\xd5', '\x05', '\xf9', '\x20', '\xa1', '\x63', '\xd7'};
    if (header.size() < 28 || !header.startsWith(QByteArray(kMagic, sizeof kMagic)))
        return 0;
    const auto *b = reinterpret_cast<const unsigned char *>(header.constData()) + 24;
    const int size = int((quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]));
    return size == Database::kPageSize || size == Database::kOldPageSize ? size : 0;
}

// The engine turns the passphrase into the page key with PBKDF2-HMAC-SHA1 over the salt that
// starts the file, 64,000 rounds: about 27 ms for every connection. The same derivation is done
// here once per passphrase and salt, and each connection gets the result as a raw key with
// that salt ("x'<key><salt>'"), which the engine takes as it is.
constexpr int kKdfRounds = 64000;
constexpr int kKeyBytes = 32;
constexpr int kSaltBytes = 16;

// The salt of an existing encrypted file; empty for a missing, short or plain SQLite file.
QByteArray FileSalt(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(kSaltBytes);
    if (head.size() != kSaltBytes || head.startsWith(QByteArrayLiteral("SQLite format 3")))
        return {};
    return head;
}

// The raw key for `passphrase` on a file with `salt`, derived at most once per process.
QByteArray RawKey(const QByteArray &passphrase, const QByteArray &salt)
{
    static std::mutex mutex;
    static QHash<QByteArray, QByteArray> derived;
    const QByteArray id = salt + passphrase;
    QByteArray key;
    {
        std::lock_guard lock(mutex);
        key = derived.value(id);
    }
    if (key.isEmpty()) {
        key.resize(kKeyBytes);
        if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.constData(), int(passphrase.size()),
                                   reinterpret_cast<const unsigned char *>(salt.constData()), kSaltBytes, kKdfRounds,
                                   kKeyBytes, reinterpret_cast<unsigned char *>(key.data())) != 1)
            return {};
        std::lock_guard lock(mutex);
        derived.insert(id, key);
    }
    return QByteArrayLiteral("x'") + key.toHex() + salt.toHex() + '\'';
}

} // namespace

Database::~Database()
{
    close();
}

void Database::setError(int code, const QString &text)
{
    m_errorCode = code;
    m_error = text;
    m_systemErrno = 0;
}

void Database::setEngineError(int code, const QString &what)
{
    const QString engine = EngineMessage(m_db);
    setError(code, engine.isEmpty() ? what : what + QStringLiteral(": ") + engine);
    if (m_db)
        m_systemErrno = sqlite3_system_errno(m_db);
}

void Database::clearError()
{
    m_errorCode = 0;
    m_error.clear();
    m_systemErrno = 0;
}

bool Database::quickCheck()
{
    Statement q(*this, QStringLiteral("PRAGMA quick_check"));
    if (!q.step()) {
        if (q.errorText().isEmpty())
            setError(SQLITE_ERROR, QStringLiteral("quick_check gave no answer"));
        return false;
    }
    const QString first = q.columnText(0);
    if (first == QLatin1String("ok"))
        return true;
    setError(SQLITE_CORRUPT, QStringLiteral("quick_check: ") + first);
    return false;
}

bool Database::open(const QString &path, const QString &key, OpenMode mode, int pageSize)
{
    if (!key.isEmpty()) {
        const QByteArray passphrase = key.toUtf8();
        const QByteArray salt = FileSalt(path);
        const QByteArray raw = salt.isEmpty() ? QByteArray() : RawKey(passphrase, salt);
        if (!raw.isEmpty()) {
            if (openKeyed(path, raw, mode, pageSize))
                return true;
            // A file whose key was derived otherwise (or a wrong passphrase): the engine
            // derives it itself and reports its own error.
            if (m_errorCode != SQLITE_NOTADB)
                return false;
        }
        return openKeyed(path, passphrase, mode, pageSize);
    }
    return openKeyed(path, QByteArray(), mode, pageSize);
}

bool Database::openKeyed(const QString &path, const QByteArray &key, OpenMode mode, int pageSize)
{
    close();
    clearError();

    int flags = SQLITE_OPEN_READWRITE;
    if (mode == OpenMode::ReadOnly)
        flags = SQLITE_OPEN_READONLY;
    if (mode == OpenMode::ReadWriteCreate) {
        flags |= SQLITE_OPEN_CREATE;
        QString createError;
        if (!CreatePrivateFile(path, &createError)) {
            m_errorCode = SQLITE_CANTOPEN;
            m_error = createError;
            return false;
        }
    }

    const QByteArray native = QFile::encodeName(path);
    int rc = sqlite3_open_v2(native.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        setEngineError(rc, QStringLiteral("cannot open %1").arg(path));
        close();
        return false;
    }
    m_path = path;
    sqlite3_busy_timeout(m_db, 5000);

    if (!key.isEmpty()) {
        rc = sqlite3_key(m_db, key.constData(), static_cast<int>(key.size()));
        if (rc != SQLITE_OK) {
            setEngineError(rc, QStringLiteral("cannot set the key of %1").arg(path));
            close();
            return false;
        }
    }

    // A build that linked plain SQLite instead of SQLCipher would ignore the key and write the
    // file in the clear without any error: refuse to work with it.
    {
        Statement version(*this, QStringLiteral("PRAGMA cipher_version"));
        if (!version.step() || version.columnText(0).isEmpty()) {
            const QString what = QStringLiteral("the database engine has no encryption support");
            close();
            m_errorCode = SQLITE_ERROR;
            m_error = what;
            return false;
        }
    }

    // The key is checked only when the first page is read: do that now. The cipher page size
    // lies inside the encryption too, so a file that does not read at the size tried first is
    // tried at the other one. That costs no second key derivation (the derived key is kept), so
    // a file of an earlier version opens as fast as a new one.
    int first = pageSize > 0 ? pageSize : kPageSize;
    if (const int journal = JournalPageSize(path))
        first = journal;
    if (key.isEmpty())
        first = 0;
    if (readFirstPage(first))
        return true;
    const int firstCode = m_errorCode;
    const QString firstError = m_error;
    if (first != 0 && firstCode == SQLITE_NOTADB && readFirstPage(first == kPageSize ? kOldPageSize : kPageSize))
        return true;
    close();
    m_errorCode = firstCode;
    m_error = firstError;
    return false;
}

bool Database::readFirstPage(int pageSize)
{
    if (pageSize > 0 && !exec(QStringLiteral("PRAGMA cipher_page_size = %1").arg(pageSize)))
        return false;
    Statement probe(*this, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!probe.step()) {
        const int code = sqlite3_errcode(m_db);
        setError(code == SQLITE_OK ? SQLITE_ERROR : code,
                 QStringLiteral("cannot read %1: %2").arg(m_path, probe.errorText()));
        return false;
    }
    m_pageSize = pageSize;
    clearError();
    return true;
}

void Database::close()
{
    if (m_db) {
        // Statements and backups are owned by RAII objects; close_v2 copes with any left over.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_keepGoing = {};
    m_path.clear();
    m_pageSize = 0;
}

static_assert(Database::kInterrupted == SQLITE_INTERRUPT);

void Database::setProgressCheck(std::function<bool()> keepGoing)
{
    m_keepGoing = std::move(keepGoing);
    if (!m_db)
        return;
    if (!m_keepGoing) {
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        return;
    }
    // About a millisecond of work between two questions.
    sqlite3_progress_handler(
        m_db, 10000,
        [](void *self) { return static_cast<Database *>(self)->m_keepGoing() ? 0 : 1; }, this);
}

void Database::interrupt()
{
    if (m_db)
        sqlite3_interrupt(m_db);
}

bool Database::exec(const QString &sql)
{
    if (!m_db) {
        m_errorCode = SQLITE_MISUSE;
        m_error = QStringLiteral("the database is not open");
        return false;
    }
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, utf8.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        setEngineError(rc, QStringLiteral("statement failed"));
        return false;
    }
    clearError();
    return true;
}

qint64 Database::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int Database::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

QStringList Database::tableNames()
{
    QStringList names;
    Statement q(*this, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                                      "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
    while (q.step())
        names << q.columnText(0);
    return names;
}

bool Database::hasTable(const QString &table)
{
    Statement q(*this, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND lower(name)=lower(?)"));
    q.bind(1, table);
    return q.step();
}

bool Database::backupTo(const QString &targetPath, const QString &key)
{
    if (!m_db) {
        m_errorCode = SQLITE_MISUSE;
        m_error = QStringLiteral("the database is not open");
        return false;
    }
    QFile::remove(targetPath);
    Database target;
    if (!target.open(targetPath, key, OpenMode::ReadWriteCreate, m_pageSize)) {
        m_errorCode = target.errorCode();
        m_error = target.errorText();
        m_systemErrno = target.systemErrno();
        return false;
    }
    sqlite3_backup *backup = sqlite3_backup_init(target.handle(), "main", m_db, "main");
    if (!backup) {
        m_errorCode = sqlite3_errcode(target.handle());
        m_error = QStringLiteral("backup failed: ") + EngineMessage(target.handle());
        return false;
    }
    const int rc = sqlite3_backup_step(backup, -1);
    // The engine does not always keep the system's reason for a failed write of the copy; it is
    // still in errno right after the step.
    const int stepErrno = errno;
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        m_errorCode = rc;
        m_error = QStringLiteral("backup failed: ") + QString::fromUtf8(sqlite3_errstr(rc));
        m_systemErrno = sqlite3_system_errno(target.handle());
        if (m_systemErrno == 0 && ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_FULL))
            m_systemErrno = stepErrno;
        target.close();
        QFile::remove(targetPath);
        return false;
    }
    clearError();
    return true;
}

// ---------------------------------------------------------------------------------------------

Statement::Statement(Database &db, const QString &sql)
    : m_db(db)
{
    if (!db.handle()) {
        m_error = QStringLiteral("the database is not open");
        return;
    }
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(db.handle(), utf8.constData(), static_cast<int>(utf8.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        m_db.setEngineError(rc, QStringLiteral("cannot prepare statement"));
        m_error = m_db.errorText();
        return;
    }
    // One statement per object: anything after the first would silently never run.
    if (tail && !QByteArray(tail).trimmed().isEmpty()) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        m_error = QStringLiteral("more than one statement in one prepared text");
        m_db.setError(SQLITE_MISUSE, m_error);
    }
}

Statement::~Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

bool Statement::check(int rc, const char *what)
{
    if (rc == SQLITE_OK)
        return true;
    m_db.setEngineError(rc, QString::fromLatin1(what));
    m_error = m_db.errorText();
    return false;
}

bool Statement::bind(int index, qint64 value)
{
    return m_stmt && check(sqlite3_bind_int64(m_stmt, index, value), "bind failed");
}

bool Statement::bind(int index, double value)
{
    return m_stmt && check(sqlite3_bind_double(m_stmt, index, value), "bind failed");
}

bool Statement::bind(int index, const QString &value)
{
    if (!m_stmt)
        return false;
    const QByteArray utf8 = value.toUtf8();
    return check(sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT),
                 "bind failed");
}

bool Statement::bindUtf8(int index, const char *data, int size)
{
    if (!m_stmt)
        return false;
    return check(sqlite3_bind_text(m_stmt, index, data, size, SQLITE_TRANSIENT), "bind failed");
}

bool Statement::bind(int index, const QByteArray &blob)
{
    if (!m_stmt)
        return false;
    return check(sqlite3_bind_blob(m_stmt, index, blob.constData(), static_cast<int>(blob.size()), SQLITE_TRANSIENT),
                 "bind failed");
}

bool Statement::bindNull(int index)
{
    return m_stmt && check(sqlite3_bind_null(m_stmt, index), "bind failed");
}

bool Statement::bindColumn(int index, const Statement &source, int column)
{
    if (!m_stmt || !source.m_stmt)
        return false;
    return check(sqlite3_bind_value(m_stmt, index, sqlite3_column_value(source.m_stmt, column)), "bind failed");
}

int Statement::parameterCount() const
{
    return m_stmt ? sqlite3_bind_parameter_count(m_stmt) : 0;
}

bool Statement::step()
{
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        check(rc, "statement failed");
    return false;
}

bool Statement::exec()
{
    if (!m_stmt)
        return false;
    m_error.clear();
    while (step()) {
    }
    const bool success = m_error.isEmpty();
    sqlite3_reset(m_stmt);
    return success;
}

void Statement::reset()
{
    if (m_stmt)
        sqlite3_reset(m_stmt);
    if (m_stmt)
        m_error.clear();
}

void Statement::clearBindings()
{
    if (m_stmt)
        sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString Statement::columnName(int column) const
{
    return m_stmt ? QString::fromUtf8(sqlite3_column_name(m_stmt, column)) : QString();
}

QString Statement::columnDeclType(int column) const
{
    return m_stmt ? QString::fromUtf8(sqlite3_column_decltype(m_stmt, column)) : QString();
}

Statement::Type Statement::columnType(int column) const
{
    if (!m_stmt)
        return Type::Null;
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return Type::Integer;
    case SQLITE_FLOAT:
        return Type::Float;
    case SQLITE_TEXT:
        return Type::Text;
    case SQLITE_BLOB:
        return Type::Blob;
    default:
        return Type::Null;
    }
}

bool Statement::columnIsNull(int column) const
{
    return columnType(column) == Type::Null;
}

QString Statement::columnText(int column) const
{
    if (!m_stmt)
        return {};
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    return text ? QString::fromUtf8(text, size) : QString();
}

qint64 Statement::columnInt(int column) const
{
    return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

double Statement::columnDouble(int column) const
{
    return m_stmt ? sqlite3_column_double(m_stmt, column) : 0.0;
}

QByteArray Statement::columnBlob(int column) const
{
    if (!m_stmt)
        return {};
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? QByteArray(data, size) : QByteArray();
}

// ---------------------------------------------------------------------------------------------

Transaction::Transaction(Database &db, Scope scope)
    : m_db(db)
{
    // A writer takes the write lock at the start and so waits (up to the busy time-out) for
    // another writer to finish. A deferred BEGIN that read first would instead fail at once
    // with "database is locked" when both tried to write, since neither can wait for the other.
    // A read-only connection cannot take the write lock and needs none; neither does one that
    // writes only its temporary tables.
    const bool readOnly = m_db.handle() && sqlite3_db_readonly(m_db.handle(), "main") == 1;
    const bool deferred = readOnly || scope == Scope::TempTablesOnly;
    m_active = m_db.exec(deferred ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    if (!m_db.exec(QStringLiteral("COMMIT")))
        return false; // still open: the destructor rolls it back
    m_active = false;
    return true;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    // Some errors (a full disk, for one) end the transaction by themselves.
    if (m_db.handle() && !sqlite3_get_autocommit(m_db.handle())) {
        const QString keep = m_db.errorText();
        const int keepCode = m_db.errorCode();
        m_db.exec(QStringLiteral("ROLLBACK"));
        m_db.setError(keepCode, keep);
    }
}

bool BindValues(Statement &statement, const QVariantList &values, int first)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        bool ok = false;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            ok = statement.bind(first + i, v.toLongLong());
            break;
        case QMetaType::Double:
            ok = statement.bind(first + i, v.toDouble());
            break;
        default:
            ok = v.isNull() && v.typeId() != QMetaType::QString ? statement.bindNull(first + i)
                                                                  : statement.bind(first + i, v.toString());
        }
        if (!ok)
            return false;
    }
    return true;
}
