#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

class Statement;

/// Counts the rows of a list on a connection of its own to the database file, on a worker
/// thread, so that a window shows the first rows of a large list at once and the number of
/// rows when it is known. One count runs at a time: starting another abandons the one still
/// running (it is interrupted and never reported). The connection is opened with the first
/// count and kept, so the key derivation is paid once. The customer grid and the records
/// page count their lists with it.
class TRowCounter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TRowCounter)

public:
    /// Binds the values of a count statement; false when that fails.
    using TBinder = std::function<bool(Statement &statement)>;

    /// `dbFile`: the database file, opened read-only with the program's key.
    explicit TRowCounter(QString dbFile, QObject *parent = nullptr);
    /// Abandons a running count and waits for the worker.
    ~TRowCounter() override;

    /// Starts running `countStatement` (its one value is the number of rows) with the values
    /// `bind` gives it, and returns the ticket Counted reports it with. `bind` runs on the
    /// worker: it must hold its values by copy.
    quint64 Start(const QString &countStatement, TBinder bind);
    /// Abandons the running count, if any; nothing is reported for it.
    void Stop();

signals:
    /// The count of the statement started with `ticket`; -1 when the file could not be read
    /// or the statement failed there (it may read a temporary table of the window's own
    /// connection): then the caller counts on its own connection.
    void Counted(quint64 ticket, qint64 count);

private:
    struct TState;
    std::shared_ptr<TState> m_state;
    QThreadPool m_pool;
};
