#pragma once

#include "core/records/SmsRecordsStore.h"
#include "core/util/RowWindow.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class Database;
class TRowCounter;

/// A read-only table over one statement of any length. The statement is counted when it
/// opens, so the model has a row for each of its rows at once, and it holds only a window of
/// them (TRowWindow): a chunk of rows is read when the view shows one of them, and the chunks
/// used longest ago are dropped, so a send of a million recipients opens at once and stays
/// small however far it is scrolled. No statement stays open between chunks, so other work
/// on the connection (writes, temporary tables, a restore) is never blocked by an open list.
///
/// A chunk is read by a seek on the statement's own order: the values its "order by" terms
/// had in the last row of the nearest chunk read before are bound into the statement's
/// "where", so scrolling reads each chunk once however far down it is. A statement that
/// cannot be read that way (grouped, limited, or without an order) is read by the row
/// number ("limit ? offset ?").
///
/// With CountOnWorker, a statement of more rows than one chunk is not counted before it
/// shows: the model has the rows of its first chunk at once, the rest is counted on a worker
/// connection (TRowCounter, as the customer grid counts), and the model grows to every row when
/// the count arrives (CountKnown). Until then a view that reaches the end gets the next chunk.
///
/// The columns are a fixed set of the query's fields (shown or hidden); any other field of
/// the row stays reachable through Value(). Optionally the rows are grouped by one field (a
/// title row is inserted wherever its value changes) and one field is a check box whose
/// changes are handed to a store callback.
class TSqlChunkModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSqlChunkModel)

public:
    static constexpr int ChunkRows = 256;
    /// Chunks held at most.
    static constexpr int MaxChunks = 12;
    /// Persists a tick of row `row`; the row keeps its old value when this returns false.
    using CheckStore = std::function<bool(int row, bool checked)>;

    explicit TSqlChunkModel(Database &db, QObject *parent = nullptr);
    ~TSqlChunkModel() override;

    /// Replaces the statement and the columns, and counts its rows, with `count` when given
    /// (a statement whose one value is the number of rows of `query`, cheaper to run). False
    /// (the model is then empty and closed) when the statement fails; see LastError().
    bool SetQuery(const TBoundQuery &query, const QList<TMyColumnInfo> &columns, const TBoundQuery &count = {});
    /// Reads the statement again from its start (after a change of the rows).
    bool Reopen();
    /// No statement: the model is empty and closed.
    void Clear();
    bool IsOpen() const { return m_open; }
    /// Rows of data of the statement (title rows not counted); while it is being counted, the
    /// rows listed so far.
    qint64 DataRowCount() const { return m_dataRows; }
    /// Whether the statement's rows are known: false while they are counted on the worker.
    bool CountIsKnown() const { return m_countKnown; }
    /// Counts the statements set from now on (ungrouped ones longer than one chunk) on a
    /// worker connection to `dbFile` (the file of the model's connection).
    void CountOnWorker(const QString &dbFile);
    QString LastError() const { return m_error; }
    const QList<TMyColumnInfo> &Columns() const { return m_columns; }
    const TBoundQuery &Query() const { return m_query; }
    /// Whether chunks are found by a seek on the statement's order (else by row number).
    bool Seeks() const { return !m_orderTerms.isEmpty(); }

    /// Inserts a title row before each run of rows with the same value of `field` (empty: no
    /// grouping). Takes effect with the next SetQuery / Reopen.
    void SetGroupField(const QString &field) { m_groupField = field; }
    bool IsGroupRow(int row) const;
    /// The title rows, in order.
    QList<int> GroupRows() const;
    /// Shows column `field` as a check box ("1" ticked) that the user may change.
    void SetCheckField(const QString &field, CheckStore store);

    /// The value of `field` in `row` (any field of the statement; read when not held);
    /// invalid for a title row, an unknown field or a row out of range.
    QVariant Value(int row, const QString &field) const;
    /// Rows of data held in memory now.
    int HeldRows() const { return m_window.HeldRows(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    /// The count that ran on the worker arrived: the model has `rows` rows of data now.
    void CountKnown(qint64 rows);

private:
    /// A row of data: the values of the order terms (when seeking), then the fields.
    using TRow = QVariantList;
    /// One run of rows with the same group value: its title row comes before its first row.
    struct TGroup
    {
        qint64 firstData = 0; ///< the data row the run starts with
        QString title;
    };
    struct TOrderTerm
    {
        QString expr;
        bool descending = false;
    };

    /// Finds how to seek on the statement's order; leaves m_orderTerms empty when it cannot.
    void PlanSeek();
    bool Read(const TRow *after, qint64 skip, int limit, QList<TRow> &rows) const;
    /// Counts the rows (and, grouped, finds the runs); false on error.
    bool Count();
    /// The statement that counts the rows of an ungrouped statement, with its values.
    TBoundQuery CountStatement() const;
    /// Whether the statement reads a temporary table of this connection, which the worker's
    /// connection does not see.
    bool ReadsTemporaryTable() const;
    /// Lists the first chunk and leaves the count to the worker when there are more.
    bool StartCount();
    void Counted(quint64 ticket, qint64 count);
    /// The count is `rows`: the model grows (or shrinks) to them.
    void SetDataRows(qint64 rows);
    /// The data row of model row `row`; -1 for a title row or out of range.
    qint64 DataRow(int row) const;
    /// The group run that model row `row` falls in; -1 when not grouped.
    int GroupOf(int row) const;
    const TRow *Held(int row) const;
    int FieldOf(int column) const;

    Database &m_db;
    TBoundQuery m_query;
    TBoundQuery m_countQuery;
    QList<TMyColumnInfo> m_columns;
    QStringList m_fields;
    QHash<QString, int> m_fieldIndex;
    QList<TOrderTerm> m_orderTerms;
    QString m_seekHead; ///< the statement up to its "where" condition, order terms selected first
    QString m_seekWhere; ///< the statement's own condition, empty when it has none
    QString m_seekTail;  ///< the statement from its "order by"
    qint64 m_dataRows = 0;
    int m_rows = 0;
    QList<TGroup> m_groups;
    bool m_open = false;
    mutable QString m_error;
    QString m_groupField;
    QString m_checkField;
    CheckStore m_checkStore;
    mutable TRowWindow<TRow, TRow> m_window{ChunkRows, MaxChunks};
    std::unique_ptr<TRowCounter> m_counter;
    quint64 m_ticket = 0;
    bool m_countKnown = true;
    bool m_fetching = false; ///< inside fetchMore (a view may ask again from its signals)
};
