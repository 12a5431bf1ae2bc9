#pragma once

#include <QString>

#include <functional>

class QObject;

/// Where the sign-in dialog keeps a saved password: in the desktop's key store when one
/// answers (Secret Service on Linux, Credential Manager on Windows, Keychain on macOS), with
/// only a marker in SysUserInfo.UserPass; otherwise, as before, the stored password form of
/// EncodePassword in the database, which is no encryption.
///
/// Every operation is asynchronous and runs on the calling thread's event loop (the GUI
/// thread); its answer is delivered to `context` and dropped when `context` is gone. An entry
/// is named after the data folder and the account, so two data folders never share one.
class TPasswordStore final
{
public:
    /// The UserPass value of a password kept in the key store.
    static QString Marker() { return QStringLiteral("@keystore"); }
    static bool IsMarker(const QString &userPass) { return userPass == Marker(); }

    /// Whether a key store answers: `done(true)` when it does.
    static void Probe(QObject *context, std::function<void(bool available)> done);

    /// Keeps `password` of `account`; `done` receives the value for UserPass: Marker() when the
    /// key store took it, else the stored password form.
    static void Save(const QString &account, const QString &password, QObject *context,
                     std::function<void(const QString &userPass)> done);

    /// The saved password of `account` from its UserPass value; empty when there is none.
    static void Load(const QString &account, const QString &userPass, QObject *context,
                     std::function<void(const QString &password)> done);

    /// Forgets the account's entry in the key store, if it has one.
    static void Remove(const QString &account);
    /// The same, calling `done` on `context` once the key store answered or the time-out passed
    /// (a program that ends right after waits for it).
    static void Remove(const QString &account, QObject *context, std::function<void()> done);

    /// How long an operation waits for a key store that does not answer before it falls back.
    static constexpr int TimeoutMs = 30000;
};
