#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

class TDataModule1;

/// A read-only table model over one of the variable send's temporary tables (the recipient
/// tables and the preview table of TVarRecipients): columns field1... captioned by the
/// caller, rows in table order. Rows are read in chunks as the view scrolls (canFetchMore /
/// fetchMore), each chunk by a seek on the row id, so a table of a million rows opens at once
/// and scrolling to its end stays linear.
class TVarRecipientsModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TVarRecipientsModel)

public:
    static constexpr int ChunkRows = 256;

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
    /// Rows in the table (also those not read yet).
    int TotalRows() const { return m_total; }
    /// The values of a row already read, one per column; empty for any other row.
    QStringList RowValues(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    struct TRow
    {
        qint64 rowid = 0;
        QStringList values;
    };
    bool Count();

    TDataModule1 &m_dm;
    QString m_table;
    QStringList m_captions;
    QList<TRow> m_rows;
    int m_total = 0;
    /// A chunk is being inserted: whoever reacts to the insertion signals and asks for more
    /// (a view, a proxy) waits for the next call instead of reading the same rows again.
    bool m_fetching = false;
};
