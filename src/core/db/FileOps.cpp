#include "FileOps.h"

#include <QFile>
#include <QFileInfo>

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

} // namespace

namespace dbfiles {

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

QString FreeName(const QString &path, const QString &suffix)
{
    QString name = path + suffix;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = path + suffix + QLatin1Char('-') + QString::number(n);
    return name;
}

} // namespace dbfiles
