/*
 * Shows the rows of an SQL statement in a Qt table model without reading them all: rows come in
 * chunks of ChunkRows through a TRowWindow whose source is Read. SetQuery probes the statement's
 * fields. PlanSeek then tries to split the statement into head, filter and order parts, so that
 * later chunks can be read by seeking past the previous row's order values. Then the row count is
 * found either at once by Count, or from the first chunk plus a TRowCounter worker whose Counted
 * signal completes it. With a group field, Count records where each run of equal values starts,
 * and view rows interleave one title row per run with the data rows. A check column is toggled
 * through a caller-given store, after which that row's chunk is dropped so it is read again.
 */
#include "core/records/SqlChunkModel.h"

#include "core/records/SmsRecordsStore.h"
#include "core/db/Database.h"
#include "core/db/RowCounter.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A word at the statement's top level, with the position of its first character in the text.
struct TWord
{
    QString word; ///< lower case
    qsizetype pos = 0;
};

// Skips a quoted name or literal starting at `i`; returns the position after it.
qsizetype SkipQuoted(const QString &sql, qsizetype i)
{
    // A square bracket closes with ']'; every other quote closes with the same character.
    const QChar quote = sql.at(i) == u'[' ? QChar(u']') : sql.at(i);
    for (++i; i < sql.size(); ++i) {
        if (sql.at(i) != quote)
            continue;
        // A doubled quote, as in 'it''s', stays inside the literal; for brackets the first ']'
        // always ends the name.
        if (quote != u']' && i + 1 < sql.size() && sql.at(i + 1) == quote) {
            ++i; // a doubled quote stays inside
            continue;
        }
        return i + 1;
    }
    // An unclosed quote runs to the end of the text.
    return i;
}

bool IsQuote(QChar c)
{
    return c == u'\'' || c == u'"' || c == u'`' || c == u'[';
}

// The words of `sql` outside parentheses and quotes, with their places: the statement's own
// clauses, not those of its subqueries.
QList<TWord> TopLevelWords(const QString &sql)
{
    QList<TWord> words;
    int depth = 0;
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql.at(i);
        if (IsQuote(c)) {
            i = SkipQuoted(sql, i);
        } else if (c == u'(') {
            ++depth;
            ++i;
        } else if (c == u')') {
            --depth;
            ++i;
        } else if (c.isLetter() || c == u'_') {
            qsizetype j = i;
            // Digits, underscores and dots continue a word, so a qualified name like r.ID is a
            // single word.
            while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'_' || sql.at(j) == u'.'))
                ++j;
            // Words inside parentheses only move i, so in "select a from (select b from t) order
            // by a" the inner select and from are not listed.
            if (depth == 0)
                words.append({sql.mid(i, j - i).toLower(), i});
            i = j;
        } else {
            ++i;
        }
    }
    return words;
}

// `text` split at the commas outside parentheses and quotes.
QStringList SplitTopLevel(const QString &text)
{
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (IsQuote(c)) {
            i = SkipQuoted(text, i);
            continue;
        }
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (c == u',' && depth == 0) {
            // For example, "a desc, coalesce(b,0)" splits into "a desc" and " coalesce(b,0)"; the
            // comma inside the call is kept.
            parts << text.mid(start, i - start);
            start = i + 1;
        }
        ++i;
    }
    parts << text.mid(start);
    return parts;
}

QVariant ColumnValue(const Statement &q, int c)
{
    // Keeps the storage class of each value, so a value read back and bound again in a seek has
    // the type it was stored with.
    switch (q.columnType(c)) {
    case Statement::Type::Null:
        return {};
    case Statement::Type::Integer:
        return q.columnInt(c);
    case Statement::Type::Float:
        return q.columnDouble(c);
    default:
        return q.columnText(c);
    }
}

} // namespace

TSqlChunkModel::TSqlChunkModel(Database &db, QObject *parent)
    : QAbstractTableModel(parent)
    , m_db(db)
{
}

TSqlChunkModel::~TSqlChunkModel() = default;

bool TSqlChunkModel::SetQuery(const TBoundQuery &query, const QList<TMyColumnInfo> &columns, const TBoundQuery &count)
{
    // Everything tied to the old statement is cleared inside one model reset, and a count still
    // running for it is stopped.
    beginResetModel();
    m_query = query;
    m_countQuery = count;
    m_columns = columns;
    m_fields.clear();
    m_fieldIndex.clear();
    m_window.Clear();
    m_groups.clear();
    m_dataRows = 0;
    m_rows = 0;
    m_error.clear();
    m_open = false;
    m_countKnown = true;
    if (m_counter)
        m_counter->Stop();

    // The statement's own field names, read from a prepared copy that never runs.
    Statement probe(m_db, m_query.sql);
    // A statement that fails to prepare leaves the model closed, with its error text kept.
    if (probe.ok()) {
        for (int i = 0; i < probe.columnCount(); ++i) {
            m_fields << probe.columnName(i);
            m_fieldIndex.insert(probe.columnName(i), i);
        }
        // PlanSeek must run before SetSource, because the choice of a key function depends on
        // Seeks().
        PlanSeek();
        // Without a seek every chunk is read by its row number from the start.
        m_window.SetSource([this](const TRow *after, qint64 skip, int limit,
                                  QList<TRow> &rows) { return Read(after, skip, limit, rows); },
                           Seeks() ? TRowWindow<TRow, TRow>::KeyOf([this](const TRow &row) {
                               // A row's key is its leading order-term values, which the seek head
                               // puts before the statement's own fields.
                               return row.mid(0, m_orderTerms.size());
                           })
                                   : TRowWindow<TRow, TRow>::KeyOf());
        // The group field counts only when the statement actually has that field.
        const bool grouped = !m_groupField.isEmpty() && m_fieldIndex.contains(m_groupField);
        // The worker, which opens the database by file, counts only ungrouped statements that name
        // no temporary table. Grouped statements need the run positions that only Count's full
        // pass collects.
        m_open = m_counter && !grouped && !ReadsTemporaryTable() ? StartCount() : Count();
    } else {
        m_error = probe.errorText();
    }
    // A failed open leaves an empty model.
    if (!m_open) {
        m_groups.clear();
        m_dataRows = 0;
        m_rows = 0;
    }
    endResetModel();
    return m_open;
}

bool TSqlChunkModel::Reopen()
{
    // Runs the current statement again; false when none was set, or after Clear.
    if (m_query.sql.isEmpty())
        return false;
    return SetQuery(TBoundQuery(m_query), QList<TMyColumnInfo>(m_columns), TBoundQuery(m_countQuery));
}

void TSqlChunkModel::Clear()
{
    beginResetModel();
    m_query = {};
    m_countQuery = {};
    m_window.Clear();
    m_groups.clear();
    m_fields.clear();
    m_fieldIndex.clear();
    // Clear drops the order terms itself, since there is no PlanSeek call here to reset them.
    m_orderTerms.clear();
    m_dataRows = 0;
    m_rows = 0;
    m_open = false;
    m_countKnown = true;
    if (m_counter)
        m_counter->Stop();
    m_error.clear();
    endResetModel();
}

void TSqlChunkModel::CountOnWorker(const QString &dbFile)
{
    // Replaces any previous counter; from now on SetQuery hands eligible counts to it.
    m_counter = std::make_unique<TRowCounter>(dbFile);
    connect(m_counter.get(), &TRowCounter::Counted, this, &TSqlChunkModel::Counted);
}

void TSqlChunkModel::PlanSeek()
{
    m_orderTerms.clear();
    const QString &sql = m_query.sql;
    const QList<TWord> words = TopLevelWords(sql);
    // Only a plain select can seek; "select distinct", "select all", or fewer than two words are
    // read by offset.
    if (words.size() < 2 || words.at(0).word != u"select" || words.at(1).word == u"distinct" ||
        words.at(1).word == u"all")
        return;
    qsizetype fromPos = -1;
    qsizetype wherePos = -1;
    qsizetype orderPos = -1;
    qsizetype termsPos = -1;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString &w = words.at(i).word;
        // Clauses after which rows are no longer the table's rows in the statement's order.
        static const QStringList kUnseekable{u"group"_s, u"having"_s, u"limit"_s, u"offset"_s,
                                             u"union"_s, u"intersect"_s, u"except"_s, u"collate"_s};
        if (kUnseekable.contains(w))
            return;
        if (w == u"from" && fromPos < 0)
            fromPos = words.at(i).pos;
        else if (w == u"where" && orderPos < 0) {
            if (wherePos >= 0)
                return;
            wherePos = words.at(i).pos;
        } else if (w == u"order" && i + 1 < words.size() && words.at(i + 1).word == u"by") {
            if (orderPos >= 0)
                return;
            orderPos = words.at(i).pos;
            // termsPos points just past "by", which is two characters long.
            termsPos = words.at(i + 1).pos + 2;
        }
    }
    // A seek needs a from and an order by, and any where must come after the from.
    if (fromPos < 0 || orderPos < 0 || (wherePos >= 0 && wherePos < fromPos))
        return;
    QList<TOrderTerm> terms;
    for (QString term : SplitTopLevel(sql.mid(termsPos))) {
        term = term.trimmed();
        TOrderTerm t;
        // A term like "SendTime desc" becomes expr "SendTime" with descending set.
        if (term.endsWith(u" desc", Qt::CaseInsensitive)) {
            t.descending = true;
            term.chop(5);
        } else if (term.endsWith(u" asc", Qt::CaseInsensitive)) {
            term.chop(4);
        }
        t.expr = term.trimmed();
        // Terms are repeated in the seek head and the seek conditions, where a "?" would take
        // values meant for other parameters, so such a term disables seeking.
        if (t.expr.isEmpty() || t.expr.contains(u'?'))
            return;
        terms << t;
    }
    QStringList exprs;
    for (const TOrderTerm &t : std::as_const(terms))
        exprs << t.expr;
    // Six is the length of "select".
    const qsizetype selectEnd = words.at(0).pos + 6;
    const qsizetype bodyEnd = wherePos >= 0 ? wherePos : orderPos;
    // For "select a,b from t where x=? order by a", the head is "select a, a,b from t ", the where
    // part is " x=? ", and the tail is "order by a", so every row read begins with its order
    // values.
    m_seekHead = sql.left(selectEnd) + QLatin1Char(' ') + exprs.join(QLatin1Char(',')) + QLatin1Char(',') +
                 sql.mid(selectEnd, bodyEnd - selectEnd);
    m_seekWhere = wherePos >= 0 ? sql.mid(wherePos + 5, orderPos - wherePos - 5) : QString();
    m_seekTail = sql.mid(orderPos);
    // The terms must make a statement of their own (a term naming an output alias may not).
    Statement check(m_db, m_seekHead + (m_seekWhere.isEmpty() ? QString() : u" where "_s + m_seekWhere) + m_seekTail);
    if (check.ok())
        m_orderTerms = terms;
}

TBoundQuery TSqlChunkModel::CountStatement() const
{
    if (!m_countQuery.sql.isEmpty())
        return m_countQuery;
    // Counted without the statement's fields and order when it can be taken apart. The
    // statement's fields stay (they may hold "?" marks) but are worked out for one row only,
    // the count's.
    if (Seeks()) {
        // For "select a,b from t where x=? order by a", the count is "select count(*), a,b from t
        // where x=? " with the same values.
        const qsizetype fields = TopLevelWords(m_query.sql).at(0).pos + 6;
        return {u"select count(*),"_s + m_query.sql.mid(fields, m_query.sql.size() - m_seekTail.size() - fields),
                m_query.values};
    }
    // Otherwise the whole statement is wrapped and its rows are counted.
    return {u"select count(*) from ("_s + m_query.sql + u")"_s, m_query.values};
}

bool TSqlChunkModel::Count()
{
    // -1 when there is no group field or the statement lacks it.
    const int groupField = m_groupField.isEmpty() ? -1 : int(m_fieldIndex.value(m_groupField, -1));
    if (groupField < 0) {
        const TBoundQuery count = CountStatement();
        Statement q(m_db, count.sql);
        if (!BindValues(q, count.values) || !q.step()) {
            m_error = q.errorText();
            return false;
        }
        m_dataRows = q.columnInt(0);
        // The view's row count is clamped to int, while m_dataRows keeps the full count.
        m_rows = int(std::min<qint64>(m_dataRows, std::numeric_limits<int>::max()));
        return true;
    }
    // Grouped: one pass over the rows finds where each run starts.
    Statement q(m_db, m_query.sql);
    if (!BindValues(q, m_query.values)) {
        m_error = q.errorText();
        return false;
    }
    qint64 rows = 0;
    QString last;
    while (q.step()) {
        const QString group = q.columnText(groupField);
        // A new run starts at the first row and at each change of the group value, so groups A, A,
        // B give runs {0, A} and {2, B}.
        if (rows == 0 || group != last)
            m_groups.append({rows, group});
        last = group;
        ++rows;
    }
    if (!q.ok()) {
        m_error = q.errorText();
        return false;
    }
    m_dataRows = rows;
    // Each run adds one title row, so 3 data rows in 2 runs make 5 view rows.
    m_rows = int(std::min<qint64>(rows + m_groups.size(), std::numeric_limits<int>::max()));
    return true;
}

bool TSqlChunkModel::ReadsTemporaryTable() const
{
    // By name: a false match only means counting here, as without a worker.
    Statement q(m_db, u"select name from sqlite_temp_master where type='table'"_s);
    while (q.step()) {
        const QString table = q.columnText(0);
        if (m_query.sql.contains(table, Qt::CaseInsensitive) || m_countQuery.sql.contains(table, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool TSqlChunkModel::StartCount()
{
    // The first chunk is what the view shows first anyway; only a full one means more rows.
    m_error.clear();
    const QList<TRow> *first = m_window.Chunk(0);
    if (!first) {
        if (m_error.isEmpty())
            m_error = m_db.errorText();
        return false;
    }
    m_dataRows = first->size();
    m_rows = int(m_dataRows);
    // A first chunk shorter than ChunkRows is the whole result, so the count is known without the
    // worker.
    if (m_dataRows < ChunkRows)
        return true;
    // Until the count arrives, canFetchMore lets the view pull further chunks.
    m_countKnown = false;
    const TBoundQuery count = CountStatement();
    // The ticket identifies this count, so Counted can tell its result from a stale one.
    m_ticket = m_counter->Start(count.sql,
                                [values = count.values](Statement &q) { return BindValues(q, values); });
    return true;
}

void TSqlChunkModel::Counted(quint64 ticket, qint64 count)
{
    // Ignores results of an older count, and results that arrive after fetchMore already reached
    // the end.
    if (ticket != m_ticket || m_countKnown)
        return;
    if (count < 0) {
        // The worker could not run it (a statement over a temporary table of this
        // connection, or a file it could not open): counted here.
        const TBoundQuery statement = CountStatement();
        Statement q(m_db, statement.sql);
        // If counting here fails too, the rows already listed stand as the count.
        count = BindValues(q, statement.values) && q.step() ? q.columnInt(0) : m_dataRows;
    }
    SetDataRows(count);
}

void TSqlChunkModel::SetDataRows(qint64 rows)
{
    // Known before the rows are announced: whoever reacts to the signals fetches no more.
    m_countKnown = true;
    const int shown = int(std::min<qint64>(rows, std::numeric_limits<int>::max()));
    m_dataRows = rows;
    // The listed rows grow or shrink to the new count, each change inside the matching begin/end
    // calls.
    if (shown > m_rows) {
        beginInsertRows({}, m_rows, shown - 1);
        m_rows = shown;
        endInsertRows();
    } else if (shown < m_rows) {
        // Fewer than the rows already listed: rows were removed meanwhile.
        beginRemoveRows({}, shown, m_rows - 1);
        m_rows = shown;
        endRemoveRows();
    }
    emit CountKnown(rows);
}

bool TSqlChunkModel::canFetchMore(const QModelIndex &parent) const
{
    // m_fetching blocks a nested fetch started while the insert signals of a running fetch are
    // being handled.
    return !parent.isValid() && !m_countKnown && !m_fetching;
}

void TSqlChunkModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // The next chunk after the rows listed so far; a short one is the end of the statement.
    const qint64 first = m_rows;
    // While the count is unknown, m_rows is a whole number of full chunks, so this reads the next
    // chunk.
    const QList<TRow> *chunk = m_window.Chunk(first / ChunkRows);
    const int added = chunk ? int(chunk->size()) : 0;
    if (added > 0) {
        m_fetching = true;
        beginInsertRows({}, int(first), int(first + added - 1));
        m_rows = int(first + added);
        m_dataRows = m_rows;
        endInsertRows();
        m_fetching = false;
    }
    // A short or missing chunk is the end of the statement, so the worker is stopped and the
    // listed rows become the count.
    if (added < ChunkRows) {
        if (m_counter)
            m_counter->Stop();
        SetDataRows(m_rows);
    }
}

bool TSqlChunkModel::Read(const TRow *after, qint64 skip, int limit, QList<TRow> &rows) const
{
    QString sql;
    QVariantList seek;
    if (!Seeks()) {
        // Wrapped, so a statement with a "limit" of its own is read in chunks too.
        sql = u"select * from ("_s + m_query.sql + u")"_s;
    } else if (!after) {
        // The first chunk of a seek has no previous row, so only the statement's own filter
        // applies.
        sql = m_seekHead + (m_seekWhere.isEmpty() ? QString() : u" where "_s + m_seekWhere) + m_seekTail;
    } else {
        // The rows after `after` in the statement's order: those past it on the first term
        // that differs. NULL comes first in an ascending order and last in a descending one.
        QStringList anyOf;
        QStringList equalSoFar;
        for (int i = 0; i < m_orderTerms.size(); ++i) {
            const TOrderTerm &t = m_orderTerms.at(i);
            const QString e = QLatin1Char('(') + t.expr + QLatin1Char(')');
            const QVariant &v = after->at(i);
            QString past;
            QVariantList pastValues;
            // After a null in an ascending order, only non-null values come after it. In a
            // descending order nulls come last, so nothing comes after a null on this term and it
            // adds no alternative.
            if (v.isNull()) {
                past = t.descending ? u"0"_s : QString(e + u" is not null"_s);
            } else {
                // In descending order, smaller values and nulls come after; in ascending order,
                // only larger values do.
                past = t.descending ? QString(u"("_s + e + u"<? or "_s + e + u" is null)"_s) : QString(e + u">?"_s);
                pastValues << v;
            }
            if (past != u"0") {
                // The values bound so far are those of the equal terms before this one.
                QVariantList values;
                // Null terms are matched by "is null" and bind no value, so only non-null earlier
                // values are collected.
                for (int j = 0; j < i; ++j) {
                    if (!after->at(j).isNull())
                        values << after->at(j);
                }
                // After the row (5, 'x') on "a asc, b desc", the condition is "((a)>?) or ((a)=?
                // and ((b)<? or (b) is null))", with seek values 5, 5, 'x'.
                anyOf << u"("_s + (equalSoFar + QStringList{past}).join(u" and "_s) + QLatin1Char(')');
                seek << values << pastValues;
            }
            equalSoFar << (v.isNull() ? e + u" is null"_s : e + u"=?"_s);
        }
        // The condition "0" matches no row when nothing can follow the previous row.
        const QString condition = anyOf.isEmpty() ? u"0"_s : anyOf.join(u" or "_s);
        // The statement's own filter comes first, in parentheses, so its "?" marks take
        // m_query.values before the seek values.
        sql = m_seekHead + u" where "_s + (m_seekWhere.isEmpty() ? QString() : u"("_s + m_seekWhere + u") and "_s) +
              u"("_s + condition + u") "_s + m_seekTail;
    }
    Statement q(m_db, sql + u" limit ? offset ?"_s);
    const int n = int(m_query.values.size());
    const int s = int(seek.size());
    // Parameters are numbered in order: the statement's values from 1, then the seek values from
    // n+1, then limit and offset.
    if (!BindValues(q, m_query.values) || !BindValues(q, seek, n + 1) || !q.bind(n + s + 1, limit) ||
        !q.bind(n + s + 2, skip)) {
        m_error = q.errorText();
        return false;
    }
    while (q.step()) {
        TRow row;
        row.reserve(q.columnCount());
        for (int c = 0; c < q.columnCount(); ++c)
            row << ColumnValue(q, c);
        rows.append(std::move(row));
    }
    if (!q.ok()) {
        m_error = q.errorText();
        return false;
    }
    return true;
}

int TSqlChunkModel::GroupOf(int row) const
{
    if (m_groups.isEmpty())
        return -1;
    // The last run whose title row is at or before `row`.
    int lo = 0;
    int hi = int(m_groups.size()) - 1;
    while (lo < hi) {
        // Rounding mid up means lo = mid always moves forward. A run's title row sits at firstData
        // plus the run's index, because each earlier run adds one title row.
        const int mid = (lo + hi + 1) / 2;
        if (m_groups.at(mid).firstData + mid <= row)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

qint64 TSqlChunkModel::DataRow(int row) const
{
    if (row < 0 || row >= m_rows)
        return -1;
    const int g = GroupOf(row);
    if (g < 0)
        return row;
    const qint64 title = m_groups.at(g).firstData + g;
    // With title rows at 0 and 3, view row 4 is data row 4 - 1 - 1 = 2; a title row gives -1.
    return row == title ? -1 : row - g - 1;
}

const TSqlChunkModel::TRow *TSqlChunkModel::Held(int row) const
{
    const qint64 data = DataRow(row);
    // Null for title rows and out-of-range rows; otherwise whatever the window holds for that data
    // row.
    return data < 0 ? nullptr : m_window.Row(data);
}

bool TSqlChunkModel::IsGroupRow(int row) const
{
    const int g = GroupOf(row);
    return g >= 0 && row >= 0 && row < m_rows && m_groups.at(g).firstData + g == row;
}

QList<int> TSqlChunkModel::GroupRows() const
{
    QList<int> rows;
    for (int g = 0; g < m_groups.size(); ++g)
        rows << int(m_groups.at(g).firstData + g);
    return rows;
}

void TSqlChunkModel::SetCheckField(const QString &field, CheckStore store)
{
    m_checkField = field;
    m_checkStore = std::move(store);
}

QVariant TSqlChunkModel::Value(int row, const QString &field) const
{
    const int f = int(m_fieldIndex.value(field, -1));
    const TRow *held = f < 0 ? nullptr : Held(row);
    // Field positions are shifted by the number of order terms, which a seeking read puts before
    // the statement's own fields.
    return held ? held->value(m_orderTerms.size() + f) : QVariant();
}

int TSqlChunkModel::FieldOf(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return -1;
    return int(m_fieldIndex.value(m_columns.at(column).FieldName, -1));
}

int TSqlChunkModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TSqlChunkModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TSqlChunkModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    if (IsGroupRow(index.row())) {
        return role == Qt::DisplayRole && index.column() == 0 ? QVariant(m_groups.at(GroupOf(index.row())).title)
                                                              : QVariant();
    }
    const int f = FieldOf(index.column());
    if (f < 0)
        return {};
    const bool check = m_columns.at(index.column()).FieldName == m_checkField;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::CheckStateRole: {
        // The check column answers only CheckStateRole, and every other column answers only
        // DisplayRole.
        if (check != (role == Qt::CheckStateRole))
            return {};
        const TRow *row = Held(index.row());
        const QVariant value = row ? row->value(m_orderTerms.size() + f) : QVariant();
        // A stored "1" is ticked; anything else, including a row not held yet, is unticked.
        if (check)
            return value.toString() == u"1" ? Qt::Checked : Qt::Unchecked;
        return value.toString();
    }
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
    const qint64 data = DataRow(index.row());
    // The store receives the view row number, and must succeed before the model reports any
    // change.
    if (data < 0 || !m_checkStore(index.row(), checked))
        return false;
    // The row is read again with its stored tick.
    m_window.Drop(data / ChunkRows);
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
    // Vertical headers and out-of-range sections fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns.at(section).Caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}
