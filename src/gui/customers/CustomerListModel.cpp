#include "gui/customers/CustomerListModel.h"

#include "core/app/Common.h"
#include "core/app/DateText.h"
#include "core/db/DataModule.h"
#include "core/optout/OptoutStore.h"
#include "core/customers/CustomerTexts.h"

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
    , m_counter(dm.DatabaseFile())
{
    connect(&m_counter, &TRowCounter::Counted, this, &TCustomerListModel::Counted);
    m_window.SetSource(
        [this](const qint64 *afterId, qint64 skip, int limit, QList<TCustomerRow> &rows) {
            return m_store.Fetch(m_query, afterId ? *afterId : 0, limit, rows, skip);
        },
        [](const TCustomerRow &row) { return row.ID; });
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
    m_window.Clear();
    m_query = query;
    m_optedOut.clear();
    QStringList listed;
    TOptoutStore(m_dm.Db(), m_dm.UserId).Numbers(listed);
    for (const QString &number : std::as_const(listed))
        m_optedOut.insert(number);
    m_counter.Stop();
    m_total = 0;
    m_countHeld = false;
    // The first chunk tells whether the list is longer: only then is it counted, on the
    // worker, while the view shows these rows.
    QList<TCustomerRow> rows;
    if (!m_store.Fetch(query, 0, ChunkSize, rows)) {
        SetTotal(0);
        return false;
    }
    if (rows.isEmpty()) {
        SetTotal(0);
        return true;
    }
    const int first = int(rows.size());
    m_window.Keep(0, std::move(rows));
    beginInsertRows({}, 0, first - 1);
    m_count = first;
    endInsertRows();
    if (first < ChunkSize) {
        SetTotal(first);
    } else {
        m_total = -1;
        m_countHeld = m_pauses > 0;
        if (!m_countHeld)
            m_ticket = StartCount(query);
    }
    return true;
}

void TCustomerListModel::PauseCounting()
{
    if (m_pauses++ == 0 && m_total < 0) {
        m_counter.Stop();
        m_countHeld = true;
    }
}

void TCustomerListModel::ResumeCounting()
{
    if (m_pauses == 0 || --m_pauses > 0)
        return;
    if (m_countHeld && m_total < 0)
        m_ticket = StartCount(m_query);
    m_countHeld = false;
}

quint64 TCustomerListModel::StartCount(const TCustomerQuery &query)
{
    return m_counter.Start(QStringLiteral("select count(*) from CustomerInfo where ") + query.Where(),
                           [query](Statement &q) {
                               query.Bind(q);
                               return true;
                           });
}

void TCustomerListModel::Counted(quint64 ticket, qint64 count)
{
    if (ticket != m_ticket || m_total >= 0)
        return;
    // The worker could not read the file: count on the window's own connection.
    if (count < 0)
        count = m_store.Count(m_query);
    SetTotal(qMax<qint64>(count, 0));
}

void TCustomerListModel::SetTotal(qint64 total)
{
    const int rows = int(qMin<qint64>(total, std::numeric_limits<int>::max()));
    // Known before the rows are announced: whoever reacts to the signals fetches no more.
    m_total = total;
    if (rows > m_count) {
        beginInsertRows({}, m_count, rows - 1);
        m_count = rows;
        endInsertRows();
    } else if (rows < m_count) {
        // Fewer than the rows already read: customers were removed meanwhile.
        beginRemoveRows({}, rows, m_count - 1);
        m_count = rows;
        endRemoveRows();
    }
    emit CountKnown(total);
}

bool TCustomerListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_total < 0 && !m_fetching;
}

void TCustomerListModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // The next chunk after the rows listed so far; a short one is the end of the list.
    const int first = m_count;
    const QList<TCustomerRow> *chunk = m_window.Chunk(first / ChunkSize);
    const int added = chunk ? int(chunk->size()) : 0;
    if (added > 0) {
        // A view or proxy that asks for more from the insertion signals waits for its next
        // call, so a chunk is never read twice or listed out of order.
        m_fetching = true;
        beginInsertRows({}, first, first + added - 1);
        m_count = first + added;
        endInsertRows();
        m_fetching = false;
    }
    if (added < ChunkSize) {
        m_counter.Stop();
        SetTotal(m_count);
    }
}

const TCustomerRow *TCustomerListModel::Held(int row) const
{
    return row >= 0 && row < m_count ? m_window.Row(row) : nullptr;
}

TCustomerRow TCustomerListModel::Row(int row) const
{
    const TCustomerRow *held = Held(row);
    return held ? *held : TCustomerRow();
}

int TCustomerListModel::HeldRows() const
{
    return m_window.HeldRows();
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
        return stored == u"1" ? S(CustomerTexts::Male) : stored == u"2" ? S(CustomerTexts::Female) : QString();
    if (TCustomerStore::IsDateColumn(field))
        return DateCell(stored, field == kBirthday);
    return stored;
}

QVariant TCustomerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::ForegroundRole))
        return {};
    const TCustomerRow *held = Held(index.row());
    if (!held)
        return {};
    const TCustomerRow &row = *held;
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
