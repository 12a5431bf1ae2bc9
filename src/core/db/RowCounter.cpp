#include "core/db/RowCounter.h"

#include "core/db/DataModule.h"
#include "core/db/Database.h"

#include <atomic>
#include <mutex>

struct TRowCounter::TState
{
    QString File;
    /// The ticket of the count that is wanted; a task with another ticket is stale.
    std::atomic<quint64> Latest{0};
    /// Guards Db's handle against the interrupt from the window's thread while the worker
    /// opens it.
    std::mutex Lock;
    Database Db; ///< used by the worker only (one task at a time)
};

TRowCounter::TRowCounter(QString dbFile, QObject *parent)
    : QObject(parent)
    , m_state(std::make_shared<TState>())
{
    m_state->File = std::move(dbFile);
    m_pool.setMaxThreadCount(1);
    // The worker keeps the connection between counts; its thread is not given back.
    m_pool.setExpiryTimeout(-1);
}

TRowCounter::~TRowCounter()
{
    Stop();
    m_pool.clear();
    m_pool.waitForDone();
}

void TRowCounter::Stop()
{
    ++m_state->Latest;
    // Any statement running now belongs to an abandoned count. While the worker holds the
    // lock it is opening the file, and runs nothing stale after that: no need to wait for it.
    const std::unique_lock<std::mutex> lock(m_state->Lock, std::try_to_lock);
    if (lock.owns_lock())
        m_state->Db.interrupt();
}

quint64 TRowCounter::Start(const QString &countStatement, TBinder bind)
{
    Stop();
    const quint64 ticket = m_state->Latest.load();
    m_pool.start([this, state = m_state, countStatement, bind = std::move(bind), ticket] {
        if (state->Latest.load() != ticket)
            return;
        {
            const std::lock_guard<std::mutex> lock(state->Lock);
            if (!state->Db.isOpen())
                state->Db.open(state->File, TDataModule1::DatabaseKey(), Database::OpenMode::ReadOnly);
        }
        qint64 count = -1;
        if (state->Db.isOpen() && state->Latest.load() == ticket) {
            Statement q(state->Db, countStatement);
            if (bind(q) && q.step())
                count = q.columnInt(0);
        }
        if (state->Latest.load() != ticket)
            return;
        // The counter outlives its tasks (its destructor waits for them). The call is queued to
        // the counter's thread and dropped if the counter is deleted before it runs.
        QMetaObject::invokeMethod(
            this,
            [this, ticket, count] {
                if (m_state->Latest.load() == ticket)
                    emit Counted(ticket, count);
            },
            Qt::QueuedConnection);
    });
    return ticket;
}
