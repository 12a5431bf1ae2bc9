#pragma once

#include <QDateTime>
#include <QString>

/// When the database file gets its whole-file check (PRAGMA quick_check) before a send.
///
/// Reading the whole file takes a while on a large one (0.7 s at 250 MB) and only finds damage
/// that something other than the engine did to it, so it is not run before every send: once
/// per start of the program, again after an unclean end, and at least once a day. A clean check
/// is remembered for the life of the process; a send that ends cleanly also leaves a stamp
/// beside the file (its size, modification time, inode and a hash of its first page at that
/// moment, and when the file last checked whole), so the next start, e.g. the next run of the
/// command line, trusts the file only if nothing has touched it since. Any write after the
/// stamp, including one by a process that was killed, changes one of them and so asks for a
/// check again.
///
/// Lives on the thread that owns the data module; Run() is for any thread.
class TFileCheck final
{
public:
    /// How long a clean check is trusted through stamps before the file is read again.
    static constexpr qint64 kTrustSeconds = 24 * 60 * 60;

    /// Takes what the stamp beside `dbFile` says; call before this process writes to the file.
    explicit TFileCheck(const QString &dbFile);

    /// Whether the next send must check the whole file first.
    bool Due() const;
    /// The file passed a check that started at `checkedAt`.
    void FoundWhole(const QDateTime &checkedAt);
    /// A send was left unfinished (killed process, lost power): nothing is trusted, and the
    /// stamp goes.
    void Forget();
    /// A send ended with everything it wrote committed: stamps the file as it is now, if this
    /// process has it as whole.
    void SendEnded();

    /// Opens `file` read-only with `key` and reads all of it; empty when it is whole, else the
    /// engine's finding. Counts towards Runs().
    static QString Run(const QString &file, const QString &key);
    /// How many whole-file checks this process ran.
    static int Runs();
    /// The stamp beside `dbFile`.
    static QString StampFile(const QString &dbFile);

private:
    QString m_file;
    QDateTime m_wholeSince; ///< start of the check the trust rests on; invalid: not trusted
};
