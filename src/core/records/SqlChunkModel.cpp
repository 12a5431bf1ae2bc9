#include "SqlChunkModel.h"

#include "db/Database.h"

TSqlChunkModel::TSqlChunkModel(Database &db, QObject *parent)
    : QAbstractTableModel(parent)
    , m_db(db)
{
}

TSqlChunkModel::~TSqlChunkModel() = default;

bool TSqlChunkModel::SetQuery(const TBoundQuery &query, const QList<TMyColumnInfo> &columns)
{
    beginResetModel();
    m_query = query;
    m_columns = columns;
    m_fields.clear();
    m_fieldIndex.clear();
    m_rows.clear();
    m_dataRows = 0;
    m_lastGroup.clear();
    m_error.clear();
    m_open = false;
    m_atEnd = true;

    // The statement's own field names, read from a prepared copy that never runs.
    Statement probe(m_db, m_query.sql);
    if (probe.ok()) {
        for (int i = 0; i < probe.columnCount(); ++i) {
            m_fields << probe.columnName(i);
            m_fieldIndex.insert(probe.columnName(i), i);
        }
        m_open = true;
        m_atEnd = false;
        QList<TRow> rows;
        if (ReadChunk(rows)) {
            m_rows = std::move(rows);
        } else {
            m_open = false;
            m_atEnd = true;
        }
    } else {
        m_error = probe.errorText();
    }
    endResetModel();
    return m_open;
}

bool TSqlChunkModel::Reopen()
{
    if (m_query.sql.isEmpty())
        return false;
    return SetQuery(TBoundQuery(m_query), QList<TMyColumnInfo>(m_columns));
}

void TSqlChunkModel::Clear()
{
    beginResetModel();
    m_query = {};
    m_rows.clear();
    m_fields.clear();
    m_fieldIndex.clear();
    m_dataRows = 0;
    m_open = false;
    m_atEnd = true;
    m_error.clear();
    endResetModel();
}

bool TSqlChunkModel::ReadChunk(QList<TRow> &rows)
{
    Statement q(m_db, m_query.sql + QStringLiteral(" limit ? offset ?"));
    const int n = int(m_query.values.size());
    if (!BindValues(q, m_query.values) || !q.bind(n + 1, ChunkRows) || !q.bind(n + 2, m_dataRows)) {
        m_error = q.errorText();
        return false;
    }
    const int groupField = m_groupField.isEmpty() ? -1 : int(m_fieldIndex.value(m_groupField, -1));
    int read = 0;
    while (q.step()) {
        TRow row;
        row.values.reserve(q.columnCount());
        for (int c = 0; c < q.columnCount(); ++c) {
            switch (q.columnType(c)) {
            case Statement::Type::Null:
                row.values << QVariant();
                break;
            case Statement::Type::Integer:
                row.values << QVariant(q.columnInt(c));
                break;
            case Statement::Type::Float:
                row.values << QVariant(q.columnDouble(c));
                break;
            default:
                row.values << QVariant(q.columnText(c));
            }
        }
        if (groupField >= 0) {
            const QString group = row.values.at(groupField).toString();
            if (m_dataRows + read == 0 || group != m_lastGroup)
                rows.append(TRow{{}, group});
            m_lastGroup = group;
        }
        rows.append(std::move(row));
        ++read;
    }
    if (!q.ok()) {
        m_error = q.errorText();
        return false;
    }
    m_dataRows += read;
    if (read < ChunkRows)
        m_atEnd = true;
    return true;
}

bool TSqlChunkModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_fetching && m_open && !m_atEnd;
}

void TSqlChunkModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    QList<TRow> rows;
    if (!ReadChunk(rows)) {
        m_atEnd = true; // what was read stays listed
        return;
    }
    if (rows.isEmpty())
        return;
    m_fetching = true;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    m_rows.append(std::move(rows));
    endInsertRows();
    m_fetching = false;
}

void TSqlChunkModel::FetchAll()
{
    while (canFetchMore({}))
        fetchMore({});
}

bool TSqlChunkModel::IsGroupRow(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).values.isEmpty();
}

void TSqlChunkModel::SetCheckField(const QString &field, CheckStore store)
{
    m_checkField = field;
    m_checkStore = std::move(store);
}

QVariant TSqlChunkModel::Value(int row, const QString &field) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const int f = int(m_fieldIndex.value(field, -1));
    const QVariantList &values = m_rows.at(row).values;
    return f >= 0 && f < values.size() ? values.at(f) : QVariant();
}

int TSqlChunkModel::FieldOf(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return -1;
    return int(m_fieldIndex.value(m_columns.at(column).FieldName, -1));
}

int TSqlChunkModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TSqlChunkModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TSqlChunkModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TRow &row = m_rows.at(index.row());
    if (row.values.isEmpty())
        return role == Qt::DisplayRole && index.column() == 0 ? QVariant(row.title) : QVariant();
    const int f = FieldOf(index.column());
    if (f < 0 || f >= row.values.size())
        return {};
    const bool check = m_columns.at(index.column()).FieldName == m_checkField;
    switch (role) {
    case Qt::DisplayRole:
        return check ? QVariant() : QVariant(row.values.at(f).toString());
    case Qt::CheckStateRole:
        if (check)
            return row.values.at(f).toString() == u"1" ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

bool TSqlChunkModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || IsGroupRow(index.row()) ||
        m_columns.value(index.column()).FieldName != m_checkField || !m_checkStore)
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    if (!m_checkStore(index.row(), checked))
        return false;
    m_rows[index.row()].values[FieldOf(index.column())] = checked ? QStringLiteral("1") : QStringLiteral("0");
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags TSqlChunkModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!IsGroupRow(index.row()) && !m_checkField.isEmpty() &&
        m_columns.value(index.column()).FieldName == m_checkField)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TSqlChunkModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns.at(section).Caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}
