#pragma once

#include "core/util/RowWindow.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

class TDataModule1;

/// A read-only table model over one of the variable send's temporary tables (the recipient
/// tables and the preview table of TVarRecipients): columns field1... captioned by the
/// caller, rows in table order. The table is counted when it opens, so the model has a row
/// for each of its rows at once; it holds only a window of them (TRowWindow, seeking on the
/// row id), read as the view shows them, so a table of a million rows opens at once and stays
/// small however far it is scrolled.
class TVarRecipientsModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TVarRecipientsModel)

public:
    static constexpr int ChunkRows = 256;
    /// Chunks held at most.
    static constexpr int MaxChunks = 12;

    explicit TVarRecipientsModel(TDataModule1 &dm, QObject *parent = nullptr);
    ~TVarRecipientsModel() override;

    /// Shows `table` with one column per caption. False (and closed) for a table name that is
    /// not one of the fixed names, or when the table cannot be read.
    bool Open(const QString &table, const QStringList &captions);
    /// Shows nothing.
    void Close();
    /// Reads the table again from its start (after rows were added or deleted).
    void Reload();

    bool IsOpen() const { return !m_table.isEmpty(); }
    QString Table() const { return m_table; }
    QStringList Captions() const { return m_captions; }
    /// Rows in the table when it was last counted.
    int TotalRows() const { return m_total; }
    /// The values of row `row`, one per column (read when not held); empty out of range.
    QStringList RowValues(int row) const;
    /// Rows held in memory now.
    int HeldRows() const { return m_window.HeldRows(); }

    /// Deletes from the table every row whose number (field1) is the number of a row in
    /// `rows` (row ranges of this model, as selected in its view), in one transaction; the
    /// rows are found by their place in the table, never read into memory, so deleting a
    /// selection of all rows costs no more than clearing. False (nothing deleted) on error,
    /// with its text in `error`. The caller reloads.
    bool DeleteNumbersOfRows(const QList<TRowRange> &rows, QString *error = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct TRow
    {
        qint64 rowid = 0;
        QStringList values;
    };
    bool Count();
    bool Read(const qint64 *afterRowId, qint64 skip, int limit, QList<TRow> &rows) const;
    const TRow *Held(int row) const;

    TDataModule1 &m_dm;
    QString m_table;
    QStringList m_captions;
    int m_total = 0;
    mutable TRowWindow<TRow, qint64> m_window{ChunkRows, MaxChunks};
};
