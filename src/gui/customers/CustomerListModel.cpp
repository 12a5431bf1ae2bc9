#include "CustomerListModel.h"

#include "app/Common.h"
#include "app/DateText.h"
#include "db/DataModule.h"
#include "optout/OptoutStore.h"

#include <QBrush>

#include <limits>

namespace {

const QString kSex = QStringLiteral("Sex");
const QString kBirthday = QStringLiteral("Birthday");
const QString kOptedOut = QStringLiteral("已退订");
const QString kMobileNumber = QStringLiteral("MobileNumber");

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
    if (m_count > 0) {
        beginRemoveRows({}, 0, m_count - 1);
        m_count = 0;
        endRemoveRows();
    }
    m_chunks.clear();
    m_recent.clear();
    m_lastIds.clear();
    m_query = query;
    m_optedOut.clear();
    QStringList listed;
    TOptoutStore(m_dm.Db(), m_dm.UserId).Numbers(listed);
    for (const QString &number : std::as_const(listed))
        m_optedOut.insert(number);
    const qint64 count = m_store.Count(query);
    if (count <= 0)
        return count == 0;
    m_count = int(qMin<qint64>(count, std::numeric_limits<int>::max()));
    if (!Chunk(0)) {
        m_count = 0;
        return false;
    }
    beginInsertRows({}, 0, m_count - 1);
    endInsertRows();
    return true;
}

const QList<TCustomerRow> *TCustomerListModel::Chunk(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const qint64 chunk = row / ChunkSize;
    const auto held = m_chunks.constFind(chunk);
    if (held != m_chunks.cend()) {
        if (m_recent.constLast() != chunk) {
            m_recent.removeOne(chunk);
            m_recent.append(chunk);
        }
        return &held.value();
    }
    // Seek after the nearest chunk read before this one and skip the rows in between.
    qint64 after = 0;
    qint64 skip = chunk * ChunkSize;
    auto known = m_lastIds.lowerBound(chunk);
    if (known != m_lastIds.begin()) {
        --known;
        after = known.value();
        skip = (chunk - known.key() - 1) * ChunkSize;
    }
    QList<TCustomerRow> rows;
    if (!m_store.Fetch(m_query, after, ChunkSize, rows, skip) || rows.isEmpty())
        return nullptr;
    m_lastIds.insert(chunk, rows.constLast().ID);
    while (m_recent.size() >= MaxChunks)
        m_chunks.remove(m_recent.takeFirst());
    m_recent.append(chunk);
    return &*m_chunks.insert(chunk, std::move(rows));
}

TCustomerRow TCustomerListModel::Row(int row) const
{
    const QList<TCustomerRow> *chunk = Chunk(row);
    return chunk ? chunk->value(row % ChunkSize) : TCustomerRow();
}

int TCustomerListModel::HeldRows() const
{
    int rows = 0;
    for (const QList<TCustomerRow> &chunk : m_chunks)
        rows += int(chunk.size());
    return rows;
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
    const int c = int(TCustomerStore::Columns().indexOf(field));
    return c < 0 ? QString() : Row(row).Values.value(c);
}

int TCustomerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int TCustomerListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FirstFieldColumn + int(TCustomerStore::Columns().size());
}

QString TCustomerListModel::Display(const TCustomerRow &r, int column) const
{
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
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::ForegroundRole))
        return {};
    const QList<TCustomerRow> *chunk = Chunk(index.row());
    if (!chunk || index.row() % ChunkSize >= chunk->size())
        return {};
    const TCustomerRow &row = chunk->at(index.row() % ChunkSize);
    // A customer whose number is on the unsubscribe list is greyed and says so in its tool tip.
    const bool optedOut = !m_optedOut.isEmpty() &&
                          m_optedOut.contains(row.Values.value(int(TCustomerStore::Columns().indexOf(kMobileNumber))));
    if (role == Qt::ForegroundRole)
        return optedOut ? QVariant(QBrush(Qt::gray)) : QVariant();
    const QString text = Display(row, index.column());
    return role == Qt::ToolTipRole && optedOut ? kOptedOut + QStringLiteral("：") + text : text;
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
