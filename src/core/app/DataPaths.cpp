#include "core/app/DataPaths.h"

#include "core/app/LogHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
QMutex g_mutex;
QString g_dataDir;
bool g_overridden = false;

bool IsWritableFolder(const QString &dir)
{
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    // QFileInfo::isWritable misreports on some file systems; a real probe file is reliable.
    QTemporaryFile probe(dir + QStringLiteral("/.telvoro-probe-XXXXXX"));
    return probe.open();
}
} // namespace

QString TDataPaths::Init(const QString &overrideDir)
{
    QString dir = overrideDir;
    if (dir.isEmpty())
        dir = qEnvironmentVariable("TELVORO_DATA_DIR");
    const bool overridden = !dir.isEmpty();
    if (dir.isEmpty()) {
        const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        dir = DefaultDir(appDir);
    }
    SetDataDir(dir);
    {
        QMutexLocker lock(&g_mutex);
        g_overridden = overridden;
    }
    return DataDir();
}

QString TDataPaths::DefaultDir(const QString &programDir)
{
    // An installed program never writes beside itself, even where it could (run as root, or
    // installed into a folder of the user's).
    if (!IsInstalled(programDir) && IsWritableFolder(programDir))
        return programDir;
    return UserDataDir();
}

QString TDataPaths::InstallMarker(const QString &programDir)
{
    return QDir::cleanPath(programDir + QStringLiteral("/" TELVORO_SHARE_FROM_BIN "/installed"));
}

bool TDataPaths::IsInstalled(const QString &programDir)
{
    return !programDir.isEmpty() && QFileInfo::exists(InstallMarker(programDir));
}

QString TDataPaths::UserDataDir()
{
    // Not AppLocalDataLocation: that one follows the application name, which differs between
    // the window program and the command-line tool.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Telvoro");
}

QString TDataPaths::InstallShareDir()
{
    const QString programDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return IsInstalled(programDir) ? QFileInfo(InstallMarker(programDir)).path() : QString();
}

bool TDataPaths::IsOverridden()
{
    QMutexLocker lock(&g_mutex);
    return g_overridden;
}

void TDataPaths::InstallDeploymentFiles()
{
    const QString target = FilePath(QStringLiteral("errmsgs.ini"));
    if (DataDir().isEmpty() || QFileInfo::exists(target))
        return;
    const QString source = QStringLiteral(":/deployment/errmsgs.ini");
    if (!QFile::copy(source, target)) {
        TLogHandler::Warn(QStringLiteral("cannot copy the status texts file to ") + target);
        return;
    }
    // A copy out of the program's resources is read-only; the user may edit this one.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
    TLogHandler::Info(QStringLiteral("status texts file installed: ") + target);
}

void TDataPaths::SetDataDir(const QString &dir)
{
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    // A folder made for the data, and the per-user one, belong to this user alone; a folder
    // the user chose that already exists (the program's own, a shared drive) keeps its rights.
    if (!QFileInfo(clean).isDir() || clean == QDir::cleanPath(UserDataDir()))
        MakePrivateFolder(clean);
    QMutexLocker lock(&g_mutex);
    g_dataDir = clean;
    g_overridden = false;
}

bool TDataPaths::MakePrivateFolder(const QString &dir)
{
    if (!QDir().mkpath(dir))
        return false;
    return QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString TDataPaths::DataDir()
{
    QMutexLocker lock(&g_mutex);
    return g_dataDir;
}

QString TDataPaths::FilePath(const QString &name)
{
    return DataDir() + QLatin1Char('/') + name;
}

QString TDataPaths::DataDirArgument(int argc, char **argv)
{
    const QByteArray flag("--data-dir");
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == flag && i + 1 < argc)
            return QString::fromLocal8Bit(argv[i + 1]);
        if (arg.startsWith(QByteArray(flag + '=')))
            return QString::fromLocal8Bit(arg.mid(flag.size() + 1));
    }
    return {};
}
