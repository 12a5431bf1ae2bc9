#include "CustomerListModel.h"

#include "app/Common.h"
#include "app/DateText.h"
#include "db/DataModule.h"
#include "optout/OptoutStore.h"

#include <QBrush>

namespace {

const QString kSex = QStringLiteral("Sex");
const QString kBirthday = QStringLiteral("Birthday");
const QString kOptedOut = QStringLiteral("已退订");

QString FieldOf(int column)
{
    if (column == TCustomerListModel::ColumnID)
        return QStringLiteral("ID");
    if (column == TCustomerListModel::ColumnTypeId)
        return QStringLiteral("TypeId");
    return TCustomerStore::Columns().value(column - TCustomerListModel::FirstFieldColumn);
}

// A date column shows the date of its stored text; text that is no date shows as stored.
QString DateCell(const QString &stored, bool zeroAsEmpty)
{
    if (stored.isEmpty())
        return stored;
    const QDateTime when = ParseDateTimeText(stored);
    if (IsZeroDate(when.date()))
        return zeroAsEmpty ? QString() : DateToText(when.date());
    return when.isValid() ? DateToText(when.date()) : stored;
}

} // namespace

TCustomerListModel::TCustomerListModel(TDataModule1 &dm, QObject *parent)
    : QAbstractTableModel(parent)
    , m_dm(dm)
    , m_store(dm)
{
}

bool TCustomerListModel::Open(const TCustomerQuery &query)
{
    // Rows are removed rather than the model reset, so the view keeps its column state
    // (hidden columns, widths, order).
    if (!m_rows.isEmpty()) {
        beginRemoveRows({}, 0, int(m_rows.size()) - 1);
        m_rows.clear();
        endRemoveRows();
    }
    m_query = query;
    m_optedOut.clear();
    QStringList listed;
    TOptoutStore(m_dm.Db(), m_dm.UserId).Numbers(listed);
    for (const QString &number : std::as_const(listed))
        m_optedOut.insert(number);
    m_atEnd = false;
    m_failed = false;
    fetchMore({});
    return !m_failed;
}

int TCustomerListModel::ColumnOf(const QString &field) const
{
    for (int c = 0; c < columnCount(); ++c) {
        if (FieldOf(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

void TCustomerListModel::SetCaptions(const QHash<QString, QString> &captions)
{
    m_captions = captions;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QString TCustomerListModel::Value(int row, const QString &field) const
{
    if (row < 0 || row >= m_rows.size())
        return QString();
    const int c = int(TCustomerStore::Columns().indexOf(field));
    return c < 0 ? QString() : m_rows.at(row).Values.value(c);
}

int TCustomerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TCustomerListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FirstFieldColumn + int(TCustomerStore::Columns().size());
}

QString TCustomerListModel::Display(int row, int column) const
{
    const TCustomerRow &r = m_rows.at(row);
    if (column == ColumnID)
        return QString::number(r.ID);
    if (column == ColumnTypeId)
        return QString::number(r.TypeId);
    const QString field = FieldOf(column);
    const QString stored = r.Values.value(column - FirstFieldColumn);
    if (field == kSex)
        return stored == u"1" ? QStringLiteral("男") : stored == u"2" ? QStringLiteral("女") : QString();
    if (TCustomerStore::IsDateColumn(field))
        return DateCell(stored, field == kBirthday);
    return stored;
}

QVariant TCustomerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole)
        return Display(index.row(), index.column());
    if (role == Qt::ToolTipRole) {
        const QString text = Display(index.row(), index.column());
        return IsOptedOut(index.row()) ? kOptedOut + QStringLiteral("：") + text : text;
    }
    if (role == Qt::ForegroundRole && IsOptedOut(index.row()))
        return QBrush(Qt::gray);
    return {};
}

bool TCustomerListModel::IsOptedOut(int row) const
{
    return !m_optedOut.isEmpty() && m_optedOut.contains(Value(row, QStringLiteral("MobileNumber")));
}

QVariant TCustomerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return section + 1; // row numbers in the indicator column
    const QString field = FieldOf(section);
    return m_captions.value(field, field);
}

bool TCustomerListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void TCustomerListModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    QList<TCustomerRow> chunk;
    const qint64 after = m_rows.isEmpty() ? 0 : m_rows.constLast().ID;
    if (!m_store.Fetch(m_query, after, ChunkSize, chunk))
        m_failed = true;
    if (m_failed || chunk.size() < ChunkSize)
        m_atEnd = true;
    if (chunk.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(chunk.size()) - 1);
    m_rows.append(std::move(chunk));
    endInsertRows();
}
