#pragma once

#include "records/SmsRecordsStore.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class Database;

/// A read-only table over one statement that reads its rows in chunks as a view scrolls to
/// them (canFetchMore / fetchMore), so a history of any length opens at once. Each chunk is a
/// fresh "limit ? offset ?" read: no statement stays open between chunks, so other work on
/// the connection (writes, temporary tables, a restore) is never blocked by an open list.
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
    /// Persists a tick of row `row`; the row keeps its old value when this returns false.
    using CheckStore = std::function<bool(int row, bool checked)>;

    explicit TSqlChunkModel(Database &db, QObject *parent = nullptr);
    ~TSqlChunkModel() override;

    /// Replaces the statement and the columns, and reads the first chunk. False (the model
    /// is then empty and closed) when the statement fails; see LastError().
    bool SetQuery(const TBoundQuery &query, const QList<TMyColumnInfo> &columns);
    /// Reads the statement again from its start (after a change of the rows).
    bool Reopen();
    /// No statement: the model is empty and closed.
    void Clear();
    bool IsOpen() const { return m_open; }
    /// Rows of data read so far (title rows not counted).
    int DataRowCount() const { return m_dataRows; }
    QString LastError() const { return m_error; }
    const QList<TMyColumnInfo> &Columns() const { return m_columns; }
    const TBoundQuery &Query() const { return m_query; }

    /// Inserts a title row before each run of rows with the same value of `field` (empty: no
    /// grouping). Takes effect with the next SetQuery / Reopen.
    void SetGroupField(const QString &field) { m_groupField = field; }
    bool IsGroupRow(int row) const;
    /// Shows column `field` as a check box ("1" ticked) that the user may change.
    void SetCheckField(const QString &field, CheckStore store);

    /// The value of `field` in `row` (any field of the statement); invalid for a title row,
    /// an unknown field or a row out of range.
    QVariant Value(int row, const QString &field) const;
    /// Reads every remaining chunk.
    void FetchAll();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    struct TRow
    {
        QVariantList values; ///< by field index; empty for a title row
        QString title;       ///< the group value of a title row
    };
    /// Reads the next chunk into `rows`; false on error.
    bool ReadChunk(QList<TRow> &rows);
    int FieldOf(int column) const;

    Database &m_db;
    TBoundQuery m_query;
    QList<TMyColumnInfo> m_columns;
    QStringList m_fields;
    QHash<QString, int> m_fieldIndex;
    QList<TRow> m_rows;
    /// A chunk is being inserted: a view or proxy that asks for more from the insertion
    /// signals waits for its next call, so chunks never land out of order.
    bool m_fetching = false;
    int m_dataRows = 0;
    bool m_open = false;
    bool m_atEnd = true;
    QString m_error;
    QString m_groupField;
    QString m_lastGroup;
    QString m_checkField;
    CheckStore m_checkStore;
};
