#include "VarRecipientsModel.h"

#include "VarRecipients.h"

#include "db/DataModule.h"

#include <limits>

TVarRecipientsModel::TVarRecipientsModel(TDataModule1 &dm, QObject *parent) : QAbstractTableModel(parent), m_dm(dm) {}

TVarRecipientsModel::~TVarRecipientsModel() = default;

bool TVarRecipientsModel::Open(const QString &table, const QStringList &captions)
{
    beginResetModel();
    m_rows.clear();
    m_total = 0;
    m_table.clear();
    m_captions.clear();
    const bool known = TVarRecipients::IsRecipientTable(table) || table == TVarRecipients::PreviewTable();
    if (known && !captions.isEmpty()) {
        m_table = table;
        m_captions = captions;
        if (!Count()) {
            m_table.clear();
            m_captions.clear();
        }
    }
    endResetModel();
    return IsOpen();
}

void TVarRecipientsModel::Close()
{
    beginResetModel();
    m_rows.clear();
    m_total = 0;
    m_table.clear();
    m_captions.clear();
    endResetModel();
}

void TVarRecipientsModel::Reload()
{
    if (!IsOpen())
        return;
    beginResetModel();
    m_rows.clear();
    if (!Count())
        m_total = 0;
    endResetModel();
}

bool TVarRecipientsModel::Count()
{
    Statement q(m_dm.Db(), QStringLiteral("select count(*) from ") + m_table);
    if (!q.step())
        return false;
    m_total = int(q.columnInt(0));
    return true;
}

QStringList TVarRecipientsModel::RowValues(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).values : QStringList();
}

int TVarRecipientsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TVarRecipientsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_captions.size());
}

QVariant TVarRecipientsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_captions.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_rows.at(index.row()).values.value(index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant TVarRecipientsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_captions.value(section);
    return section + 1;
}

bool TVarRecipientsModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_fetching && IsOpen() && m_rows.size() < m_total;
}

void TVarRecipientsModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    QStringList columns;
    for (int i = 1; i <= m_captions.size(); ++i)
        columns.append(QStringLiteral("field%1").arg(i));
    Statement q(m_dm.Db(), QStringLiteral("select rowid,") + columns.join(QLatin1Char(',')) + QStringLiteral(" from ") +
                               m_table + QStringLiteral(" where rowid>? order by rowid limit ?"));
    q.bind(1, m_rows.isEmpty() ? std::numeric_limits<qint64>::min() : m_rows.last().rowid);
    q.bind(2, ChunkRows);
    QList<TRow> chunk;
    chunk.reserve(ChunkRows);
    while (q.step()) {
        TRow row;
        row.rowid = q.columnInt(0);
        for (int c = 1; c <= columns.size(); ++c)
            row.values.append(q.columnText(c));
        chunk.append(std::move(row));
    }
    if (chunk.isEmpty()) {
        // The table holds fewer rows than counted (changed behind the model): stop asking.
        m_total = int(m_rows.size());
        return;
    }
    m_fetching = true;
    beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + chunk.size() - 1));
    m_rows.append(std::move(chunk));
    endInsertRows();
    m_fetching = false;
}
