/*
 * Presents one fixed temporary table as a Qt table model whose rows are read lazily through a row
 * window. Open checks the name, stores the table and captions, and counts the rows that rowCount
 * reports. The window then calls Read for the rows the view needs, either seeking after a row id
 * it holds or skipping rows from the table's start. Open, Close and Reload each reset the model
 * and clear the window. DeleteNumbersOfRows turns selected row ranges into row id ranges before
 * deleting, and the caller reloads afterwards.
 */
#include "core/sending/VarRecipientsModel.h"

#include "core/sending/VarRecipients.h"

#include "core/db/DataModule.h"

#include <limits>

TVarRecipientsModel::TVarRecipientsModel(TDataModule1 &dm, QObject *parent) : QAbstractTableModel(parent), m_dm(dm)
{
    m_window.SetSource(
        [this](const qint64 *after, qint64 skip, int limit, QList<TRow> &rows) {
            return Read(after, skip, limit, rows);
        },
        [](const TRow &row) { return row.rowid; });
}

TVarRecipientsModel::~TVarRecipientsModel() = default;

bool TVarRecipientsModel::Open(const QString &table, const QStringList &captions)
{
    beginResetModel();
    // Everything is cleared first, so any failure below leaves the model closed with no rows.
    m_window.Clear();
    m_total = 0;
    m_table.clear();
    m_captions.clear();
    // The preview table is accepted here alongside the recipient tables; only these fixed names
    // ever reach the SQL text.
    const bool known = TVarRecipients::IsRecipientTable(table) || table == TVarRecipients::PreviewTable();
    if (known && !captions.isEmpty()) {
        m_table = table;
        m_captions = captions;
        // A table that cannot be counted closes the model again, and IsOpen then reports false.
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
    m_window.Clear();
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
    m_window.Clear();
    // The table and captions stay, so a failed count leaves the model open with no rows.
    if (!Count())
        m_total = 0;
    endResetModel();
}

bool TVarRecipientsModel::Count()
{
    // count(*) includes rows without a number, unlike TVarRecipients::Count, because every row is
    // shown.
    Statement q(m_dm.Db(), QStringLiteral("select count(*) from ") + m_table);
    if (!q.step())
        return false;
    m_total = int(q.columnInt(0));
    return true;
}

bool TVarRecipientsModel::Read(const qint64 *afterRowId, qint64 skip, int limit, QList<TRow> &rows) const
{
    QStringList columns;
    for (int i = 1; i <= m_captions.size(); ++i)
        columns.append(QStringLiteral("field%1").arg(i));
    // The table name is one of the fixed names (checked by Open).
    Statement q(m_dm.Db(), QStringLiteral("select rowid,") + columns.join(QLatin1Char(',')) + QStringLiteral(" from ") +
                               m_table + QStringLiteral(" where rowid>? order by rowid limit ? offset ?"));
    // Without a row id, the lowest possible value lets every row pass, so only the offset
    // positions the read; skip 512 starts at the table's 513th row.
    q.bind(1, afterRowId ? *afterRowId : std::numeric_limits<qint64>::min());
    q.bind(2, limit);
    q.bind(3, skip);
    rows.reserve(limit);
    while (q.step()) {
        TRow row;
        row.rowid = q.columnInt(0);
        for (int c = 1; c <= columns.size(); ++c)
            row.values.append(q.columnText(c));
        rows.append(std::move(row));
    }
    return q.ok();
}

const TVarRecipientsModel::TRow *TVarRecipientsModel::Held(int row) const
{
    // Out of range or closed gives null. Otherwise the row comes from the window.
    return IsOpen() && row >= 0 && row < m_total ? m_window.Row(row) : nullptr;
}

QStringList TVarRecipientsModel::RowValues(int row) const
{
    const TRow *held = Held(row);
    return held ? held->values : QStringList();
}

bool TVarRecipientsModel::DeleteNumbersOfRows(const QList<TRowRange> &rows, QString *error)
{
    if (!IsOpen())
        return false;
    // The rows of a range are the table's rows from the first one's row id to the last one's.
    QList<std::pair<qint64, qint64>> ids;
    // All ranges are turned into row ids before anything is deleted, so a row that cannot be
    // fetched fails the call with nothing changed.
    for (const TRowRange &range : rows) {
        const TRow *first = Held(range.first);
        const qint64 firstId = first ? first->rowid : 0;
        const TRow *last = Held(range.last);
        if (!first || !last) {
            if (error)
                *error = m_dm.Db().errorText();
            return false;
        }
        ids.append({firstId, last->rowid});
    }
    Transaction tx(m_dm.Db(), Transaction::Scope::TempTablesOnly);
    // Deleting by number also reaches rows outside the selection. For a range from row id 5 to 9,
    // every row whose number appears among those rows is deleted, including one further down the
    // table.
    Statement q(m_dm.Db(), QStringLiteral("delete from ") + m_table + QStringLiteral(" where field1 in (select field1 from ") +
                               m_table + QStringLiteral(" where rowid between ? and ?)"));
    for (const auto &[first, last] : std::as_const(ids)) {
        // Each range reuses the statement, reset before it is bound again. A range whose rows an
        // earlier range already removed deletes nothing more.
        q.reset();
        if (!q.bind(1, first) || !q.bind(2, last) || !q.exec()) {
            if (error)
                *error = q.errorText();
            return false; // the transaction rolls back
        }
    }
    if (!tx.commit()) {
        if (error)
            *error = m_dm.Db().errorText();
        return false;
    }
    return true;
}

int TVarRecipientsModel::rowCount(const QModelIndex &parent) const
{
    // Returns the count taken at open or reload, not the number of rows held.
    return parent.isValid() ? 0 : m_total;
}

int TVarRecipientsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_captions.size());
}

QVariant TVarRecipientsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_captions.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const TRow *held = Held(index.row());
        // A short row gives an empty text through value() instead of failing.
        return held ? held->values.value(index.column()) : QString();
    }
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
    // Vertical headers number the rows from 1.
    return section + 1;
}
