#pragma once

#include "core/util/Texts.h"

#include <QString>
#include <QStringView>

#include <memory>

class QLockFile;

/// Keeps a second copy of the program from running in the same user session. The lock is a
/// lock file in the user's runtime folder; a copy that died without releasing it leaves a
/// stale file that the next start detects and takes over.
class TSingleInstance final
{
public:
    static constexpr QStringView LockName = u"Tarnix_SMSCLIENT";
    /// Text and title of the message shown when another copy already runs.
    static constexpr QStringView RefusedText = u"系统已运行！";
    static constexpr QStringView RefusedTitle = CommonTexts::Prompt;

    /// `folder` empty: the user's runtime folder (or the temporary folder, per user id).
    explicit TSingleInstance(const QString &name = LockName.toString(), const QString &folder = QString());
    ~TSingleInstance();
    Q_DISABLE_COPY_MOVE(TSingleInstance)

    /// Takes the lock; false only when another live holder has it. True when already held here,
    /// and also when no lock file can be made at all (IsHeld() then stays false).
    bool TryAcquire();
    /// Gives the lock up (also done by the destructor), so a restarted copy can take it.
    void Release();
    bool IsHeld() const;

    QString LockFilePath() const { return m_path; }

    /// The folder used when the constructor is given none.
    static QString DefaultFolder();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
