#include "core/db/FileCheck.h"

#include "core/app/Clock.h"
#include "core/app/LogHandler.h"
#include "core/db/Database.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>

#include <atomic>
#include <sys/stat.h>

namespace {

std::atomic<int> g_runs{0};

/// What changes whenever anything writes the file or replaces it. The engine rewrites the first
/// page at every commit, and the cipher gives each page written a new random IV, so the hash of
/// the first page changes with every commit even within one tick of the file system's clock.
struct TIdentity
{
    qint64 Size = -1;
    qint64 MtimeNs = 0;
    qint64 Inode = 0;
    QByteArray FirstPage; ///< hash of the first 4 KiB, hex
    bool operator==(const TIdentity &) const = default;
};

bool IdentityOf(const QString &file, TIdentity &id)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    id.Size = qint64(st.st_size);
    id.MtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    id.Inode = qint64(st.st_ino);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    id.FirstPage = QCryptographicHash::hash(f.read(Database::kPageSize), QCryptographicHash::Sha1).toHex();
    return true;
}

/// One line: size, modification time in ns, inode, the first page's hash, and the time of the
/// check in ms since the epoch, separated by spaces.
bool ReadStamp(const QString &stamp, TIdentity &id, QDateTime &checkedAt)
{
    QFile f(stamp);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> parts = f.read(256).trimmed().split(' ');
    if (parts.size() != 5)
        return false;
    bool ok[4] = {};
    id.Size = parts[0].toLongLong(&ok[0]);
    id.MtimeNs = parts[1].toLongLong(&ok[1]);
    id.Inode = parts[2].toLongLong(&ok[2]);
    id.FirstPage = parts[3];
    checkedAt = QDateTime::fromMSecsSinceEpoch(parts[4].toLongLong(&ok[3]));
    return ok[0] && ok[1] && ok[2] && ok[3];
}

} // namespace

TFileCheck::TFileCheck(const QString &dbFile)
    : m_file(dbFile)
{
    TIdentity stamped;
    TIdentity now;
    QDateTime checkedAt;
    if (!ReadStamp(StampFile(dbFile), stamped, checkedAt) || !IdentityOf(dbFile, now) || !(stamped == now))
        return;
    const qint64 age = checkedAt.secsTo(TClock::Now());
    if (age >= 0 && age < kTrustSeconds)
        m_wholeSince = checkedAt;
}

bool TFileCheck::Due() const
{
    if (!m_wholeSince.isValid())
        return true;
    const qint64 age = m_wholeSince.secsTo(TClock::Now());
    return age < 0 || age >= kTrustSeconds;
}

void TFileCheck::FoundWhole(const QDateTime &checkedAt)
{
    m_wholeSince = checkedAt;
}

void TFileCheck::Forget()
{
    m_wholeSince = QDateTime();
    if (!m_file.isEmpty())
        QFile::remove(StampFile(m_file));
}

void TFileCheck::SendEnded()
{
    TIdentity now;
    if (m_file.isEmpty())
        return;
    if (Due() || !IdentityOf(m_file, now)) {
        QFile::remove(StampFile(m_file));
        return;
    }
    QSaveFile stamp(StampFile(m_file));
    if (!stamp.open(QIODevice::WriteOnly))
        return;
    stamp.write(QByteArray::number(now.Size) + ' ' + QByteArray::number(now.MtimeNs) + ' ' +
                QByteArray::number(now.Inode) + ' ' + now.FirstPage + ' ' +
                QByteArray::number(m_wholeSince.toMSecsSinceEpoch()) + '\n');
    // A stamp that cannot be written only costs the next start a check.
    if (!stamp.commit())
        QFile::remove(StampFile(m_file));
}

QString TFileCheck::Run(const QString &file, const QString &key)
{
    ++g_runs;
    QElapsedTimer timer;
    timer.start();
    // A connection of its own that cannot write: the check never changes the file.
    Database db;
    const bool whole = db.open(file, key, Database::OpenMode::ReadOnly) && db.quickCheck();
    TLogHandler::Info(QStringLiteral("database: whole-file check %1 in %2 ms")
                          .arg(whole ? QStringLiteral("passed") : db.errorText())
                          .arg(timer.elapsed()));
    return whole ? QString() : db.errorText();
}

int TFileCheck::Runs()
{
    return g_runs;
}

QString TFileCheck::StampFile(const QString &dbFile)
{
    return dbFile + QStringLiteral(".checked");
}
