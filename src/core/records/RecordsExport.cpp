/*
 * Streams the rows of one bound records query into an xlsx workbook, a chunk at a time. Open
 * counts the rows, prepares the statement, maps each written column to a statement column and
 * writes the title row. Step then copies rows until the statement runs out, and Finish closes the
 * workbook or Abort drops it. Every failure stores its text before returning, and the failures in
 * Open after the statement is prepared and those in Step also call Abort, which releases the
 * statement. Run chains the same calls for callers without a window.
 */
#include "core/records/RecordsExport.h"

#include "core/db/Database.h"

TRecordsExport::TRecordsExport(Database &db, TBoundQuery query, const QList<TMyColumnInfo> &columns)
    : m_db(db)
    , m_query(std::move(query))
{
    for (const TMyColumnInfo &c : columns) {
        if (c.Visible && !c.Caption.isEmpty())
            m_columns << c;
    }
}

TRecordsExport::~TRecordsExport() = default;

bool TRecordsExport::Open(const QString &path)
{
    m_written = 0;
    m_total = 0;
    m_error.clear();
    {
        // The total comes from wrapping the list's own statement as a subquery with the same bound
        // values. If counting fails, the total stays 0 and the export still goes on.
        Statement count(m_db, QStringLiteral("select count(*) from (") + m_query.sql + QStringLiteral(")"));
        if (BindValues(count, m_query.values) && count.step())
            m_total = count.columnInt(0);
    }
    m_statement = std::make_unique<Statement>(m_db, m_query.sql);
    if (!m_statement->ok() || !BindValues(*m_statement, m_query.values)) {
        m_error = m_statement->errorText();
        m_statement.reset();
        return false;
    }
    m_fieldIndexes.clear();
    // A column whose field the statement does not return gets index -1, and Step then writes no
    // cell for it.
    for (const TMyColumnInfo &c : std::as_const(m_columns)) {
        int index = -1;
        for (int i = 0; i < m_statement->columnCount(); ++i) {
            if (m_statement->columnName(i) == c.FieldName) {
                index = i;
                break;
            }
        }
        m_fieldIndexes << index;
    }
    if (!m_writer.Open(path) || m_writer.AddSheet().isEmpty()) {
        m_error = m_writer.LastError();
        Abort();
        return false;
    }
    for (int c = 0; c < m_columns.size(); ++c)
        m_writer.WriteText(0, c, m_columns.at(c).Caption);
    return true;
}

TRecordsExport::TStep TRecordsExport::Step(int maxRows)
{
    if (!m_statement)
        return TStep::Failed;
    for (int n = 0; n < maxRows; ++n) {
        // A false step is either the end of the rows or an error, and ok() tells which one it is.
        if (!m_statement->step()) {
            if (!m_statement->ok()) {
                m_error = m_statement->errorText();
                Abort();
                return TStep::Failed;
            }
            m_statement.reset();
            return TStep::Done;
        }
        // Row 0 holds the titles, so data rows are shifted down by one. For example, once 4096
        // rows are written, the next row goes to sheet row 4097.
        const int row = int(m_written + 1);
        for (int c = 0; c < m_fieldIndexes.size(); ++c) {
            const int f = m_fieldIndexes.at(c);
            if (f >= 0 && !m_writer.WriteText(row, c, m_statement->columnText(f))) {
                m_error = m_writer.LastError();
                Abort();
                return TStep::Failed;
            }
        }
        ++m_written;
    }
    return TStep::More;
}

bool TRecordsExport::Finish()
{
    m_statement.reset();
    if (!m_writer.Close()) {
        m_error = m_writer.LastError();
        return false;
    }
    return true;
}

void TRecordsExport::Abort()
{
    m_statement.reset();
    m_writer.Discard();
}

bool TRecordsExport::Run(const QString &path)
{
    return Open(path) && RunChunkedJob(*this, 4096) == TChunkedEnd::Finished;
}
