#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

/// One connection to an SQLCipher database file. Every operation reports failure through its
/// result and errorText(); nothing throws.
///
/// A non-empty key encrypts the file. Without a key, with a wrong key, or with a key on a plain
/// file, SQLCipher opens the file anyway and the first statement fails with SQLITE_NOTADB:
/// open() therefore runs a first read itself and fails when the file does not match the key.
class Database final
{
public:
    enum class OpenMode {
        ReadWriteCreate, ///< creates a missing file (readable by its owner only)
        ReadWrite,       ///< the file must exist
        ReadOnly,        ///< the file must exist; nothing is written
    };

    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    /// Cipher page size of the files this program creates: one AES block chain and one HMAC per
    /// 4 KiB written, not per KiB.
    static constexpr int kPageSize = 4096;
    /// The engine's earlier default, which files of earlier versions have.
    static constexpr int kOldPageSize = 1024;

    /// Opens `path`, keyed with `key` (empty: a plain SQLite file). Refuses to run when the
    /// linked engine is not SQLCipher, so that a plain file is never written by accident.
    /// Fails (and stays closed) when the file does not match the key.
    /// An encrypted file is read with whichever cipher page size it was written with (4 KiB
    /// or 1 KiB); a new one gets `pageSize` (0: kPageSize).
    /// The key derived from `key` and an existing file's salt is remembered for the process:
    /// the next connection to the same file (a worker's, a check's) opens without deriving it
    /// again.

    bool open(const QString &path, const QString &key, OpenMode mode = OpenMode::ReadWriteCreate, int pageSize = 0);
    void close();
    /// Makes the statement running on this connection (on another thread) stop soon with
    /// SQLITE_INTERRUPT; the one call that may come from any thread.
    void interrupt();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    /// The cipher page size of the open file (0: a plain file or none open).
    int pageSize() const { return m_pageSize; }

    /// Runs fixed SQL text from the code (one or more statements; no values in it).
    bool exec(const QString &sql);

    qint64 lastInsertRowId() const;
    /// Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;

    /// Names of the tables in the main schema, without SQLite's own "sqlite_" tables.
    QStringList tableNames();
    /// Whether `table` exists (without regard to case).
    bool hasTable(const QString &table);

    /// Copies this whole database into `targetPath` with the online backup API, so the copy
    /// is consistent even while this connection is in use. The target is keyed with `key`
    /// (use the same key as this connection) and gets this file's page size, which the backup
    /// API requires of an encrypted copy. A file already at `targetPath` is removed first, so
    /// pass a temporary name and rename it into place on success.
    bool backupTo(const QString &targetPath, const QString &key);

    QString errorText() const { return m_error; }
    /// The SQLite result code of the last failure (0 when none).
    int errorCode() const { return m_errorCode; }
    /// The operating system's error number behind the last failure of a file operation (a full
    /// disk: ENOSPC), 0 when there was none or it is not known.
    int systemErrno() const { return m_systemErrno; }

    /// Whether the open file passes the engine's quick check of its pages and indexes; false
    /// with the engine's first finding in errorText().
    bool quickCheck();

    /// While set, a statement of this connection asks `keepGoing` every few thousand steps of
    /// the engine and stops with kInterrupted once it answers false (a long CREATE INDEX that
    /// the user cancels). An empty function removes it.
    void setProgressCheck(std::function<bool()> keepGoing);
    /// errorCode() of a statement stopped by interrupt() or the progress check.
    static constexpr int kInterrupted = 9;

    /// The raw handle, for Statement and Transaction.
    sqlite3 *handle() const { return m_db; }

    /// Records a failure with exactly this text.
    void setError(int code, const QString &text);
    /// Records a failure of `what`, followed by the engine's own message.
    void setEngineError(int code, const QString &what);
    void clearError();

private:
    /// open() with `key` as the engine takes it: a passphrase, or a raw key "x'...'".
    bool openKeyed(const QString &path, const QByteArray &key, OpenMode mode, int pageSize);
    /// Reads the first page with the cipher page size `pageSize`; false with the error recorded.
    bool readFirstPage(int pageSize);

    sqlite3 *m_db = nullptr;
    std::function<bool()> m_keepGoing;
    QString m_path;
    int m_pageSize = 0;
    QString m_error;
    int m_errorCode = 0;
    int m_systemErrno = 0;
};

/// One prepared statement: prepare once, then bind / step / reset as often as needed.
/// Bind indexes start at 1 (as in SQL's "?" numbering); column indexes start at 0.
class Statement final
{
public:
    enum class Type { Integer, Float, Text, Blob, Null };

    Statement(Database &db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    /// False when preparing failed or the last bind/step failed; see errorText().
    bool ok() const { return m_stmt != nullptr && m_error.isEmpty(); }
    QString errorText() const { return m_error; }

    bool bind(int index, qint64 value);
    bool bind(int index, int value) { return bind(index, static_cast<qint64>(value)); }
    bool bind(int index, double value);
    /// Binds the text as UTF-8; a null QString binds the empty text, not NULL.
    bool bind(int index, const QString &value);
    /// Binds UTF-8 text that the engine copies; for hot loops that convert into one buffer.
    bool bindUtf8(int index, const char *data, int size);
    bool bind(int index, const QByteArray &blob);
    bool bindNull(int index);
    /// Binds column `column` of the current row of `source`, keeping its storage type.
    bool bindColumn(int index, const Statement &source, int column);
    int parameterCount() const;

    /// Moves to the next row: true when there is one. False at the end and on error;
    /// ok() tells them apart.
    bool step();
    /// Runs a statement that returns no rows (or ignores them), then resets it for another
    /// run with new bindings. True on success.
    bool exec();
    /// Makes the statement ready to run again; the bindings stay.
    void reset();
    void clearBindings();

    int columnCount() const;
    QString columnName(int column) const;
    /// The declared type of the column in its table ("DateTime", "integer", ...); empty for
    /// an expression.
    QString columnDeclType(int column) const;
    Type columnType(int column) const;
    bool columnIsNull(int column) const;
    QString columnText(int column) const;
    qint64 columnInt(int column) const;
    double columnDouble(int column) const;
    QByteArray columnBlob(int column) const;

    sqlite3_stmt *handle() const { return m_stmt; }

private:
    bool check(int rc, const char *what);

    Database &m_db;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_error;
};

/// A transaction that rolls back on destruction unless commit() succeeded.
/// Binds `values` to `statement`'s "?" marks from `first` on (QString, integers, double, null).
bool BindValues(Statement &statement, const QVariantList &values, int first = 1);

class Transaction final
{
public:
    /// What the transaction writes.
    enum class Scope {
        /// Tables of the file: the write lock is taken at the start, so a second writer waits
        /// (up to the busy time-out) for the first instead of failing.
        File,
        /// Only temporary tables of this connection: no lock on the file is taken for them, so
        /// the transaction neither waits for nor holds back another program's write.
        TempTablesOnly,
    };
    /// Begins at once; active() tells whether that worked.
    explicit Transaction(Database &db, Scope scope = Scope::File);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool active() const { return m_active; }
    bool commit();
    void rollback();

private:
    Database &m_db;
    bool m_active = false;
};
