#pragma once

#include <QString>

#include <memory>

class QLockFile;

/// File steps of the data module that must never leave a torn or world-readable file behind.
namespace dbfiles {

/// Words for why writing a file failed, from the system's error number (ENOSPC: "磁盘空间不足")
/// or, without one, the database engine's result code (SQLITE_FULL); empty when neither says.
QString DiskFailureWords(int systemErrno, int engineCode = 0);

/// The text of a failed step on `path`: what failed, the words above when there are any, and
/// the technical detail in brackets: "无法写入文件“/d/x.db”：磁盘空间不足（No space left on device）".
QString FailureText(const QString &what, const QString &path, const QString &detail, int systemErrno,
                    int engineCode = 0);

/// Copies `source` to `target`, which must not exist yet; the copy is readable by its owner
/// only and flushed to disk before this returns. On failure the partial target is removed.
bool CopyPrivate(const QString &source, const QString &target, QString *error);

/// Renames `source` over `target` in one step (an existing target is replaced atomically).
bool ReplaceWith(const QString &source, const QString &target, QString *error);

/// A name beside `path` that no file has yet: `path` + `suffix`, then `path` + `suffix` + "-2", ...
QString FreeName(const QString &path, const QString &suffix);

/// Takes the lock of database file `dbFile` ("<dbFile>.lock"): one process at a time opens,
/// migrates and seeds a data folder's database, so that two programs started together on a new
/// folder neither both seed it nor read it half-made. Waits while another process holds it; a
/// lock left by a process that died is taken over. Null with the text to show on failure.
std::unique_ptr<QLockFile> LockDatabaseFile(const QString &dbFile, QString *error);

/// Removes what an interrupted migration, backup or restore left beside `dbFile` and in
/// `backupDir`; never a copy that holds the user's data. Call with the file's lock held.
void RemoveStaleFiles(const QString &dbFile, const QString &backupDir);

} // namespace dbfiles
