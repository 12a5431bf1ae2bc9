/*
 * Carries out the data module's file steps with POSIX calls where Qt gives too little control:
 * copying into a new owner-only file that is flushed before it counts, renaming over a target,
 * taking the per-file open lock, clearing what cut-short operations left behind, and picking
 * unused names. Failures come back as text from FailureText, which turns a system errno or an
 * engine result code into words through DiskFailureWords. The errno paths go through ErrnoText,
 * which must run straight after the failing call.
 */
#include "core/db/FileOps.h"

#include "core/app/LogHandler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Takes errno before anything else runs, because building the strings below could overwrite it.
QString ErrnoText(const QString &what, const QString &path)
{
    const int err = errno;
    return dbfiles::FailureText(what, path, QString::fromLocal8Bit(std::strerror(err)), err);
}

// Loops because write may take fewer bytes than asked for, and a signal (EINTR) is retried. On any
// other failure errno is left set for ErrnoText.
bool WriteAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// How long a second process waits for the first to finish opening (and perhaps migrating) the
// same file before it gives up.
constexpr int kOpenLockWaitMs = 10 * 60 * 1000;

// A file that will not open, or a different size, counts as different. Otherwise the files are
// compared in 1 MiB chunks, and a failed read (an empty chunk) also gives false.
bool SameContent(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray chunk = fa.read(1 << 20);
        if (chunk.isEmpty() || chunk != fb.read(chunk.size()))
            return false;
    }
    return true;
}

} // namespace

namespace dbfiles {

// The system error number is asked first and wins; the engine code decides only when the errno
// maps to no words.
QString DiskFailureWords(int systemErrno, int engineCode)
{
    switch (systemErrno) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EFBIG:
        return QStringLiteral("文件大小超出限制");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    default:
        break;
    }
    // Masking drops the extended code bits: 266 (SQLITE_IOERR_READ) & 0xff gives 10, the plain I/O
    // error.
    switch (engineCode & 0xff) { // the primary result code
    case 13: // SQLITE_FULL
        return QStringLiteral("磁盘空间不足");
    case 8: // SQLITE_READONLY
        return QStringLiteral("没有写入权限");
    case 10: // SQLITE_IOERR
        return QStringLiteral("磁盘读写出错");
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return QStringLiteral("文件已损坏或不是本程序的数据库");
    default:
        return QString();
    }
}

// With words, the detail goes in full-width brackets after them; without words, it follows "："
// directly. The path is shown with native separators.
QString FailureText(const QString &what, const QString &path, const QString &detail, int systemErrno,
                    int engineCode)
{
    const QString words = DiskFailureWords(systemErrno, engineCode);
    QString text = what + QStringLiteral("“") + QDir::toNativeSeparators(path) + QStringLiteral("”");
    if (!words.isEmpty())
        text += QStringLiteral("：") + words;
    if (!detail.isEmpty())
        text += words.isEmpty() ? QString(QStringLiteral("：") + detail)
                                : QString(QStringLiteral("（") + detail + QStringLiteral("）"));
    return text;
}

// Waits up to ten minutes. LockFailedError means another process holds the lock; any other error
// means the lock file could not be made in the folder.
std::unique_ptr<QLockFile> LockDatabaseFile(const QString &dbFile, QString *error)
{
    auto lock = std::make_unique<QLockFile>(dbFile + QStringLiteral(".lock"));
    lock->setStaleLockTime(0); // a long migration is no sign of a dead owner
    if (lock->tryLock(kOpenLockWaitMs))
        return lock;
    const QString shown = QDir::toNativeSeparators(dbFile);
    *error = lock->error() == QLockFile::LockFailedError
                 ? QStringLiteral("数据库文件“%1”正被另一个程序打开，请稍后再试。").arg(shown)
                 : QStringLiteral("无法在数据文件夹中使用数据库文件“%1”：文件夹不存在或不可写。").arg(shown);
    return nullptr;
}


// The source is opened first, so a missing source creates nothing. The target is made with open()
// so that its mode is fixed at creation.
bool CopyPrivate(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = FailureText(QStringLiteral("无法读取文件"), source, in.errorString(), 0);
        return false;
    }
    const QByteArray native = QFile::encodeName(target);
    // O_EXCL fails when the name exists, a symlink included, so nothing already there is
    // overwritten or followed. The umask can only narrow 0600.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = ErrnoText(QStringLiteral("无法创建文件"), target);
        return false;
    }
    bool ok = true;
    QByteArray buffer;
    while (ok && !in.atEnd()) {
        buffer = in.read(1 << 20);
        // An empty read is a failure only when the device reports an error; otherwise nothing is
        // written and the loop tests atEnd again.
        if (buffer.isEmpty() && in.error() != QFileDevice::NoError) {
            *error = FailureText(QStringLiteral("无法读取文件"), source, in.errorString(), 0);
            ok = false;
        } else if (!WriteAll(fd, buffer.constData(), buffer.size())) {
            *error = ErrnoText(QStringLiteral("无法写入文件"), target);
            ok = false;
        }
    }
    // fsync runs before close, so the copy is on disk before this returns true.
    if (ok && ::fsync(fd) != 0) {
        *error = ErrnoText(QStringLiteral("无法写入文件"), target);
        ok = false;
    }
    ::close(fd);
    // Any failure, a failed fsync included, removes the partly written target.
    if (!ok)
        QFile::remove(target);
    return ok;
}

// On POSIX this is rename(2), which replaces the target in one step on the same file system and
// fails across file systems.
bool ReplaceWith(const QString &source, const QString &target, QString *error)
{
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
        *error = ErrnoText(QStringLiteral("无法替换文件"), target);
        return false;
    }
    return true;
}

void RemoveStaleFiles(const QString &dbFile, const QString &backupDir)
{
    // Temporary files of a backup, restore or migration that was cut short. They are only ever
    // written and renamed within one operation, so one that has not been touched for a while
    // belongs to no running operation. The new file of a migration is built under the lock
    // held here, so any found now is stale.
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-10 * 60);
    const QFileInfo db(dbFile);
    const QString base = db.fileName();
    // whateverItsAge skips the ten-minute cutoff. Only the ".new" files get it, because they are
    // made under the lock held here.
    auto removeStale = [&](const QDir &dir, const QStringList &patterns, bool whateverItsAge) {
        for (const QFileInfo &file : dir.entryInfoList(patterns, QDir::Files | QDir::Hidden)) {
            if (!whateverItsAge && file.lastModified() > cutoff)
                continue;
            if (QFile::remove(file.absoluteFilePath()))
                TLogHandler::Info(QStringLiteral("database: removed the stale file ") + file.absoluteFilePath());
        }
    };
    const QDir dataDir = db.absoluteDir();
    removeStale(dataDir, {base + QStringLiteral(".new"), base + QStringLiteral(".new-*")}, true);
    removeStale(dataDir, {base + QStringLiteral(".restore"), base + QStringLiteral(".restore-*")}, false);
    removeStale(QDir(backupDir), {QStringLiteral("*.part"), QStringLiteral("*.part-*")}, false);

    // Copies an earlier migration moved aside are the user's data; only an exact duplicate of
    // the current ".old" copy is redundant.
    const QFileInfo old(dbFile + QStringLiteral(".old"));
    // Without a current ".old" copy there is nothing to compare against, so every ".old-*" copy
    // stays.
    if (!old.isFile())
        return;
    for (const QFileInfo &file : dataDir.entryInfoList({base + QStringLiteral(".old-*")}, QDir::Files | QDir::Hidden)) {
        // The size test comes first, so SameContent never reads a file that cannot match.
        if (file.size() == old.size() && SameContent(file.absoluteFilePath(), old.absoluteFilePath()) &&
            QFile::remove(file.absoluteFilePath()))
            TLogHandler::Info(QStringLiteral("database: removed the duplicate copy ") + file.absoluteFilePath());
    }
}

// If x.db.old and x.db.old-2 exist, FreeName("x.db", ".old") gives x.db.old-3.
QString FreeName(const QString &path, const QString &suffix)
{
    QString name = path + suffix;
    // isSymLink also catches a dangling link, which exists() reports as absent.
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = path + suffix + QLatin1Char('-') + QString::number(n);
    return name;
}

} // namespace dbfiles
