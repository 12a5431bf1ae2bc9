/*
 * Writes customers either to a UTF-8 tab-separated text file or to a workbook, through one sink
 * interface. BeginGroups or BeginQuery splits the work into named parts, one per group or a single
 * unnamed one. Begin keeps the chosen columns the store knows, counts every part for the progress
 * total and opens the sink. Step then fetches rows in chunks, resuming after the last written ID,
 * and writes each part's titles before its rows. Finish commits the file, and Run drives Step
 * through RunChunkedJob; Fail records the error and drops the sink.
 */
#include "core/customers/CustomerExport.h"

#include "core/customers/CustomerQuery.h"
#include "core/customers/CustomerStore.h"
#include "core/customers/CustomerType.h"
#include "core/customers/FieldDefines.h"
#include "core/db/DataModule.h"
#include "core/db/Database.h"
#include "core/office/XlsxWriter.h"
#include "core/util/DelimitedTextReader.h"

#include <QSaveFile>

#include <memory>

namespace {

// Customers read from the database per query; keeps memory flat for any size of group.
constexpr int kFetchChunk = 2000;

/// Where the rows go: a text file or a workbook.
} // namespace

// Calls come in the order Open, then BeginPart for each part with Row for each line, then Finish.
// Each returns false on failure and leaves the reason in Error.
class TCustomerExportSink
{
public:
    virtual ~TCustomerExportSink() = default;
    virtual bool Open(const QString &path) = 0;
    virtual bool BeginPart(const QString &sheetName, const QStringList &titles) = 0;
    virtual bool Row(const QStringList &values) = 0;
    virtual bool Finish() = 0;
    QString Error;
};

namespace {

class TTextSink final : public TCustomerExportSink
{
public:
    bool Open(const QString &path) override
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly)) {
            Error = m_file.errorString();
            return false;
        }
        return m_file.write("\xEF\xBB\xBF") == 3;
    }
    // One title line for the whole file; the groups' lines follow one another.
    bool BeginPart(const QString &, const QStringList &titles) override
    {
        if (m_titled)
            return true;
        m_titled = true;
        return Row(titles);
    }
    bool Row(const QStringList &values) override
    {
        // A value holding a tab, a line break or a quote is quoted, so the import reads it back
        // whole and in its column.
        const QByteArray line = JoinDelimitedFields(values, QChar(9)).toUtf8() + "\r\n";
        // A short write counts as a failure.
        return m_file.write(line) == line.size();
    }
    bool Finish() override
    {
        if (!m_file.commit()) {
            Error = m_file.errorString();
            return false;
        }
        return true;
    }

private:
    QSaveFile m_file;
    bool m_titled = false;
};

class TXlsxSink final : public TCustomerExportSink
{
public:
    // `|| Fail()` copies the writer's LastError into Error and yields false, so a failed open
    // reports the writer's reason.
    bool Open(const QString &path) override { return m_book.Open(path) || Fail(); }
    bool BeginPart(const QString &sheetName, const QStringList &titles) override
    {
        if (m_book.AddSheet(sheetName).isEmpty())
            return Fail();
        // Each sheet starts again at row 0: the titles go in row 0 and the customers from row 1.
        m_row = 0;
        return Row(titles);
    }
    bool Row(const QStringList &values) override
    {
        for (int col = 0; col < values.size(); ++col) {
            if (!m_book.WriteText(m_row, col, values.at(col)))
                return Fail();
        }
        ++m_row;
        return true;
    }
    bool Finish() override { return m_book.Close() || Fail(); }

private:
    bool Fail()
    {
        Error = m_book.LastError();
        return false;
    }

    TXlsxWriter m_book;
    int m_row = 0;
};

} // namespace

TCustomerExport::TCustomerExport(TDataModule1 &dm) : m_dm(dm) {}

QList<TExportColumn> TCustomerExport::StandardColumns(TExportFormat format)
{
    // The letter column comes from this fixed pair, never from outside.
    const QString letter =
        format == TExportFormat::Text ? QStringLiteral("StdTextColumn") : QStringLiteral("StdExcelColumn");
    QList<TExportColumn> columns;
    // Only fields with a non-empty letter column are exported, in the order of that letter. Column
    // 1 (FieldName) goes first in each brace list and column 0 (Title) second. On a failed query
    // the error is kept and an empty list is returned.
    Statement q(m_dm.Db(), QStringLiteral("select Title,FieldName from FieldDefines where %1<>''"
                                          " and TableName='CustomerInfo' and UserId=? order by %1")
                               .arg(letter));
    q.bind(1, m_dm.UserId);
    while (q.step())
        columns.append({q.columnText(1), q.columnText(0)});
    if (!q.ok()) {
        m_error = q.errorText();
        return {};
    }
    return columns;
}

QList<TExportGroup> TCustomerExport::AllGroups()
{
    QList<TExportGroup> groups;
    // One group for each customer type, with its ID and title.
    for (const TCustomerTypeInfo &type : TCustomerType::LoadTypes(m_dm))
        groups.append({type.ID, type.Title});
    return groups;
}

TCustomerExport::~TCustomerExport() = default;

bool TCustomerExport::ExportGroups(const QList<TExportGroup> &groups, const QList<TExportColumn> &columns,
                                   const QString &path, TExportFormat format, const TProgress &progress)
{
    return BeginGroups(groups, columns, path, format) && Run(progress);
}

bool TCustomerExport::ExportQuery(const TCustomerQuery &query, const QList<TExportColumn> &columns, const QString &path,
                                  TExportFormat format, const TProgress &progress)
{
    return BeginQuery(query, columns, path, format) && Run(progress);
}

bool TCustomerExport::BeginGroups(const QList<TExportGroup> &groups, const QList<TExportColumn> &columns,
                                  const QString &path, TExportFormat format)
{
    QList<std::pair<QString, TCustomerQuery>> parts;
    for (const TExportGroup &group : groups)
        parts.append({group.Title, TCustomerQuery::Group(m_dm.UserId, group.ID)});
    return Begin(parts, columns, path, format);
}

bool TCustomerExport::BeginQuery(const TCustomerQuery &query, const QList<TExportColumn> &columns, const QString &path,
                                 TExportFormat format)
{
    // A single part with an empty name.
    return Begin({{QString(), query}}, columns, path, format);
}

bool TCustomerExport::Fail(const QString &error)
{
    m_error = error;
    Abort();
    return false;
}

void TCustomerExport::Abort()
{
    m_sink.reset(); // an unfinished temporary file is removed, the target stays untouched
}

bool TCustomerExport::Begin(const QList<std::pair<QString, TCustomerQuery>> &parts, const QList<TExportColumn> &columns,
                            const QString &path, TExportFormat format)
{
    // Abort runs first, so a sink left over from an earlier export is dropped before the state is
    // reset.
    Abort();
    m_parts = parts;
    m_part = 0;
    m_partStarted = false;
    m_after = m_done = m_total = 0;
    m_cancelled = false;
    m_error.clear();
    m_titles.clear();
    m_positions.clear();
    for (const TExportColumn &column : columns) {
        // Unknown or rejected field names are skipped, which keeps titles and positions paired.
        // For example, columns A, bad and C give two titles and two positions.
        const qsizetype position = TCustomerStore::Columns().indexOf(column.FieldName);
        if (!IsCustomerFieldName(column.FieldName) || position < 0)
            continue;
        m_titles << column.Title;
        m_positions << position;
    }
    TCustomerStore store(m_dm);
    // Every part is counted before the file is opened, so a failed count ends the export without
    // touching the target.
    for (const auto &part : std::as_const(m_parts)) {
        const qint64 count = store.Count(part.second);
        if (count < 0)
            return Fail(store.LastError());
        m_total += count;
    }
    if (format == TExportFormat::Text)
        m_sink = std::make_unique<TTextSink>();
    else
        m_sink = std::make_unique<TXlsxSink>();
    if (!m_sink->Open(path))
        return Fail(m_sink->Error);
    return true;
}

TChunkedJob::TStep TCustomerExport::Step(int chunk)
{
    if (!m_sink)
        return TStep::Failed;
    TCustomerStore store(m_dm);
    QList<TCustomerRow> rows;
    QStringList values;
    // The budget is at least 1, so a zero or negative chunk still makes progress.
    int budget = qMax(1, chunk);
    while (budget > 0 && m_part < m_parts.size()) {
        const auto &part = m_parts.at(m_part);
        if (!m_partStarted) {
            if (!m_sink->BeginPart(part.first, m_titles)) {
                Fail(m_sink->Error);
                return TStep::Failed;
            }
            m_partStarted = true;
            m_after = 0;
        }
        // Each read asks for at most kFetchChunk rows. For example, a budget of 5000 reads 2000,
        // then 2000, then 1000.
        const int limit = qMin(budget, kFetchChunk);
        // A failed read fails the whole export: a file missing customers must not look
        // complete.
        if (!store.Fetch(part.second, m_after, limit, rows)) {
            Fail(store.LastError());
            return TStep::Failed;
        }
        for (const TCustomerRow &row : std::as_const(rows)) {
            // m_after carries the last written ID into the next Fetch as its starting point.
            m_after = row.ID;
            values.clear();
            for (const qsizetype position : std::as_const(m_positions))
                values << row.Values.value(position);
            if (!m_sink->Row(values)) {
                Fail(m_sink->Error);
                return TStep::Failed;
            }
        }
        m_done += rows.size();
        budget -= int(rows.size());
        // A short read ends the part. A part that exactly fills the limit, such as 2000 rows
        // against a limit of 2000, needs one more read that returns nothing. An empty part still
        // gets its titles or sheet.
        if (rows.size() < limit) {
            ++m_part;
            m_partStarted = false;
        }
    }
    // An empty list of parts is Done on the first call.
    return m_part >= m_parts.size() ? TStep::Done : TStep::More;
}

bool TCustomerExport::Finish()
{
    // Finish without an open sink, either never begun or already failed, returns false and leaves
    // m_error as it is.
    if (!m_sink)
        return false;
    if (!m_sink->Finish())
        return Fail(m_sink->Error);
    // The sink is dropped after a successful commit, so a later Abort finds nothing to discard.
    m_sink.reset();
    return true;
}

bool TCustomerExport::Run(const TProgress &progress)
{
    const TChunkedEnd end = RunChunkedJob(*this, kFetchChunk, progress);
    // A cancelled run is recorded in m_cancelled, apart from a failure; both return false.
    m_cancelled = end == TChunkedEnd::Cancelled;
    return end == TChunkedEnd::Finished;
}
