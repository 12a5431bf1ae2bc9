#pragma once

#include "core/customers/CustomerQuery.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>

/// Counts the customers of a query on a connection of its own to the database file, on a
/// worker thread, so that a window shows the first rows of a large list at once and the
/// number of rows when it is known. One count runs at a time: starting another abandons the
/// one still running (it is interrupted and never reported). The connection is opened with
/// the first count and kept, so the key derivation is paid once.
class TCustomerCounter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCustomerCounter)

public:
    /// `dbFile`: the database file, opened read-only with the program's key.
    explicit TCustomerCounter(QString dbFile, QObject *parent = nullptr);
    /// Abandons a running count and waits for the worker.
    ~TCustomerCounter() override;

    /// Starts counting `query` and returns the ticket Counted reports it with.
    quint64 Start(const TCustomerQuery &query);
    /// Abandons the running count, if any; nothing is reported for it.
    void Stop();

signals:
    /// The count of the query started with `ticket`; -1 when the file could not be read
    /// (then the caller counts on its own connection).
    void Counted(quint64 ticket, qint64 count);

private:
    struct TState;
    std::shared_ptr<TState> m_state;
    QThreadPool m_pool;
};
