#pragma once

#include "customers/CustomerQuery.h"
#include "customers/CustomerStore.h"
#include "util/MobileNoSet.h"

#include <QAbstractTableModel>
#include <QHash>

class TDataModule1;

/// The customers of one query for the customer grid, loaded in chunks as the view scrolls
/// (canFetchMore / fetchMore), so a group of a million customers opens at once. Columns: ID,
/// TypeId, then TCustomerStore::Columns(). Sex shows as "男" / "女", the zero birthday and
/// dates that are not set as empty cells. Customers whose number is on the account's
/// unsubscribe list are shown greyed, marked "已退订" in their tool tip.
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

    explicit TCustomerListModel(TDataModule1 &dm, QObject *parent = nullptr);

    /// Lists `query` from its start; false when the first chunk could not be read (the model
    /// is then empty).
    bool Open(const TCustomerQuery &query);
    /// Lists the current query again from its start.
    bool Reopen() { return Open(m_query); }
    const TCustomerQuery &Query() const { return m_query; }

    /// The grid column of customer column `field`, or -1.
    int ColumnOf(const QString &field) const;
    /// Column captions by field name (from the field definitions).
    void SetCaptions(const QHash<QString, QString> &captions);

    const TCustomerRow &Row(int row) const { return m_rows.at(row); }
    /// The stored text of `field` in row `row`.
    QString Value(int row, const QString &field) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    QString Display(int row, int column) const;

    /// Whether row `row`'s number is on the unsubscribe list.
    bool IsOptedOut(int row) const;

    TDataModule1 &m_dm;
    TCustomerStore m_store;
    TMobileNoSet m_optedOut; ///< the list as it was when the query was opened
    TCustomerQuery m_query;
    QList<TCustomerRow> m_rows;
    QHash<QString, QString> m_captions;
    bool m_atEnd = true;
    bool m_failed = false;
};
