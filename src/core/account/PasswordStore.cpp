/*
 * Wraps QKeychain read, write and delete jobs behind callbacks. Each public method builds a job
 * for one entry, names it with EntryKey and hands it to Run. Run delivers a single answer on the
 * caller's context, whether the job finishes first or the time-out fires first. Save falls back to
 * the database form from EncodePassword when the store does not take the password, and Load
 * reaches the store only when UserPass holds the marker.
 */
#include "core/account/PasswordStore.h"

#include "core/app/Common.h"
#include "core/app/DataPaths.h"
#include "core/app/LogHandler.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

const QString kService = QStringLiteral("Telvoro");

QString EntryKey(const QString &account)
{
    // Prefixing the data folder keeps two data folders from sharing an entry for the same account;
    // for example, folder D and account a give the key D|a.
    return TDataPaths::DataDir() + QLatin1Char('|') + account;
}

// Starts `job` and calls `done(job)` once, on `context`, when the job finished or the key store
// did not answer within the time-out (the job's error is then not NoError). The job deletes
// itself afterwards.
void Run(QKeychain::Job *job, QObject *context, std::function<void(QKeychain::Job *job, bool answered)> done)
{
    job->setAutoDelete(false);
    // Both lambdas share this flag, so whichever of finished and the timer comes second finds it
    // true and does nothing.
    auto state = std::make_shared<bool>(false); // answered already
    QPointer<QObject> guard(context);
    auto finish = [job, guard, done, state](bool answered) {
        if (*state)
            return;
        *state = true;
        // The job is still deleted when context is gone; only the callback is skipped.
        if (guard)
            done(job, answered);
        job->deleteLater();
    };
    QObject::connect(job, &QKeychain::Job::finished, job, [finish] { finish(true); });
    // The timer is tied to the job, so it does not fire once the job is destroyed.
    QTimer::singleShot(TPasswordStore::TimeoutMs, job, [finish] { finish(false); });
    job->start();
}

} // namespace

void TPasswordStore::Probe(QObject *context, std::function<void(bool available)> done)
{
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(EntryKey(QStringLiteral("@probe")));
    Run(job, context, [done](QKeychain::Job *j, bool answered) {
        // EntryNotFound counts as available because the probe key need not exist; only getting an
        // answer matters.
        const bool available = answered && (j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound);
        if (!available)
            TLogHandler::Info(QStringLiteral("no key store for saved passwords: ") + j->errorString());
        done(available);
    });
}

void TPasswordStore::Save(const QString &account, const QString &password, QObject *context,
                          std::function<void(const QString &userPass)> done)
{
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setKey(EntryKey(account));
    job->setTextData(password);
    Run(job, context, [done, password](QKeychain::Job *j, bool answered) {
        if (answered && j->error() == QKeychain::NoError) {
            done(Marker());
            return;
        }
        TLogHandler::Info(QStringLiteral("saved password kept in the database: no key store (") + j->errorString() +
                          QLatin1Char(')'));
        done(EncodePassword(password));
    });
}

void TPasswordStore::Load(const QString &account, const QString &userPass, QObject *context,
                          std::function<void(const QString &password)> done)
{
    if (!IsMarker(userPass)) {
        done(DecodePassword(userPass));
        return;
    }
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(EntryKey(account));
    Run(job, context, [done](QKeychain::Job *j, bool answered) {
        const auto *read = static_cast<QKeychain::ReadPasswordJob *>(j);
        done(answered && j->error() == QKeychain::NoError ? read->textData() : QString());
    });
}

void TPasswordStore::Remove(const QString &account)
{
    auto *job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(EntryKey(account));
    // There is no callback or time-out here: the job deletes itself once it finishes.
    job->setAutoDelete(true);
    job->start();
}

void TPasswordStore::Remove(const QString &account, QObject *context, std::function<void()> done)
{
    auto *job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(EntryKey(account));
    Run(job, context, [done = std::move(done)](QKeychain::Job *, bool) { done(); });
}
