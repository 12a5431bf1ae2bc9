#include "core/app/SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

TSingleInstance::TSingleInstance(const QString &name, const QString &folder)
    : m_path((folder.isEmpty() ? DefaultFolder() : folder) + QLatin1Char('/') + name + QStringLiteral(".lock"))
{
}

TSingleInstance::~TSingleInstance()
{
    Release();
}

QString TSingleInstance::DefaultFolder()
{
#ifdef Q_OS_UNIX
    // The runtime folder lives as long as the user's session and belongs to that user alone.
    // Without XDG_RUNTIME_DIR Qt would warn on stderr and pick a folder itself; ours carries
    // the user id in the file name instead.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty())
            return runtime;
    }
    const QString perUser = QDir::tempPath() + QStringLiteral("/telvoro-%1").arg(::getuid());
#else
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    const QString perUser = QDir::tempPath() + QStringLiteral("/telvoro");
#endif
    QDir().mkpath(perUser);
    return perUser;
}

bool TSingleInstance::TryAcquire()
{
    if (IsHeld())
        return true;
    auto lock = std::make_unique<QLockFile>(m_path);
    // The lock is held for the whole run, so its age says nothing: it is stale only when the
    // process that wrote it no longer runs.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return true;
    }
    // Only a live holder refuses the start. A lock that cannot be made at all (an unwritable
    // folder) must not keep the user out of the program: it then runs unguarded.
    return lock->error() != QLockFile::LockFailedError;
}

void TSingleInstance::Release()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

bool TSingleInstance::IsHeld() const
{
    return m_lock && m_lock->isLocked();
}
