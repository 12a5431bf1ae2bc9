#pragma once

#include "core/customers/CustomerQuery.h"
#include "core/customers/CustomerStore.h"
#include "core/db/RowCounter.h"
#include "core/util/MobileNoSet.h"
#include "core/util/RowWindow.h"

#include <QAbstractTableModel>
#include <QHash>

class TDataModule1;

/// The customers of one query for the customer grid. Opening a list reads its first chunk
/// only, so the view paints at once however long the list is; a list longer than one chunk is
/// counted on a worker connection meanwhile (TRowCounter), and once the count arrives the
/// model has a row for every customer the query matches (CountKnown). Until then the view can
/// still scroll on: each time it reaches the end, the next chunk is added. The model holds only
/// a window of the rows (TRowWindow, seeking on the customer id: the list is in id order), so
/// the memory stays small for a list of a million customers, scrolled from the first row to
/// the last and back. Columns: ID, TypeId, then TCustomerStore::Columns(). Sex shows as "男" / "女", the
/// zero birthday and dates that are not set as empty cells. Customers whose number is on the
/// account's unsubscribe list are greyed and marked "已退订" in their tool tip.
class TCustomerListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCustomerListModel)

public:
    static constexpr int ColumnID = 0;
    static constexpr int ColumnTypeId = 1;
    static constexpr int FirstFieldColumn = 2;
    /// Rows read per chunk.
    static constexpr int ChunkSize = 256;
    /// Chunks held at most.
    static constexpr int MaxChunks = 12;

    explicit TCustomerListModel(TDataModule1 &dm, QObject *parent = nullptr);

    /// Lists `query` from its start; false when its first chunk could not be read (the model
    /// is then empty).
    bool Open(const TCustomerQuery &query);
    /// The number of customers the query matches; -1 while it is being counted.
    qint64 Total() const { return m_total; }
    /// Holds the count while the page may write: a running count is abandoned (a write would
    /// wait for the reader) and starts again at the matching ResumeCounting, unless the list
    /// was opened again meanwhile. Calls nest.
    void PauseCounting();
    void ResumeCounting();
    /// Lists the current query again from its start.
    bool Reopen() { return Open(m_query); }
    const TCustomerQuery &Query() const { return m_query; }

    /// The grid column of customer column `field`, or -1.
    int ColumnOf(const QString &field) const;
    /// Column captions by field name (from the field definitions).
    void SetCaptions(const QHash<QString, QString> &captions);

    /// Row `row` (read when it is not held); an empty row (ID 0) out of range or on error.
    TCustomerRow Row(int row) const;
    /// The id of row `row`, 0 when there is none.
    qint64 IdAt(int row) const { return Row(row).ID; }
    /// The stored text of `field` in row `row`.
    QString Value(int row, const QString &field) const;
    /// Rows held in memory now.
    int HeldRows() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    /// The list's count is known: Total() is `total` and the model has that many rows.
    void CountKnown(qint64 total);

private:
    /// Starts counting `query` on the worker; the ticket Counted reports it with.
    quint64 StartCount(const TCustomerQuery &query);
    void Counted(quint64 ticket, qint64 count);
    /// Sets the list's count and gives the model that many rows.
    void SetTotal(qint64 total);
    QString Display(const TCustomerRow &row, int column) const;
    /// Row `row` of the model, read when needed; null out of range or when it cannot be read.
    const TCustomerRow *Held(int row) const;

    TDataModule1 &m_dm;
    mutable TCustomerStore m_store;
    TMobileNoSet m_optedOut; ///< the unsubscribe list as it was when the query was opened
    TCustomerQuery m_query;
    int m_count = 0;     ///< rows of the model
    qint64 m_total = 0;  ///< rows of the list; -1 while counted
    TRowCounter m_counter;
    quint64 m_ticket = 0; ///< the count the model waits for
    bool m_fetching = false; ///< a fetched chunk is being announced
    int m_pauses = 0;     ///< PauseCounting calls not yet resumed
    bool m_countHeld = false; ///< a count was abandoned by a pause
    mutable TRowWindow<TCustomerRow, qint64> m_window{ChunkSize, MaxChunks};
    QHash<QString, QString> m_captions;
};
