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

QString ErrnoText(const QString &what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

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


bool CopyPrivate(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(source, in.errorString());
        return false;
    }
    const QByteArray native = QFile::encodeName(target);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = ErrnoText(QStringLiteral("cannot create"), target);
        return false;
    }
    bool ok = true;
    QByteArray buffer;
    while (ok && !in.atEnd()) {
        buffer = in.read(1 << 20);
        if (buffer.isEmpty() && in.error() != QFileDevice::NoError) {
            *error = QStringLiteral("cannot read %1: %2").arg(source, in.errorString());
            ok = false;
        } else if (!WriteAll(fd, buffer.constData(), buffer.size())) {
            *error = ErrnoText(QStringLiteral("cannot write"), target);
            ok = false;
        }
    }
    if (ok && ::fsync(fd) != 0) {
        *error = ErrnoText(QStringLiteral("cannot write"), target);
        ok = false;
    }
    ::close(fd);
    if (!ok)
        QFile::remove(target);
    return ok;
}

bool ReplaceWith(const QString &source, const QString &target, QString *error)
{
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
        *error = ErrnoText(QStringLiteral("cannot replace"), target);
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
    if (!old.isFile())
        return;
    for (const QFileInfo &file : dataDir.entryInfoList({base + QStringLiteral(".old-*")}, QDir::Files | QDir::Hidden)) {
        if (file.size() == old.size() && SameContent(file.absoluteFilePath(), old.absoluteFilePath()) &&
            QFile::remove(file.absoluteFilePath()))
            TLogHandler::Info(QStringLiteral("database: removed the duplicate copy ") + file.absoluteFilePath());
    }
}

QString FreeName(const QString &path, const QString &suffix)
{
    QString name = path + suffix;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = path + suffix + QLatin1Char('-') + QString::number(n);
    return name;
}

} // namespace dbfiles
