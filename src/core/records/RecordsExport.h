#pragma once

#include "core/office/XlsxWriter.h"
#include "core/records/SmsRecordsStore.h"
#include "core/util/ChunkedJob.h"

#include <QList>
#include <QString>

#include <memory>

class Database;
class Statement;

/// Writes the rows of a records list to an .xlsx workbook: one sheet with the workbook's
/// default name, the shown columns' titles in the first row, then one row per list row, every
/// cell as text in the list's order. The list's statement is read again from the database
/// (not from what a view has fetched), so every row is written.
///
/// The work is cut into steps of a few thousand rows so the caller can keep its window alive
/// and let the user cancel between them; the target file is replaced only when Finish()
/// succeeds, and a cancelled or failed export leaves it untouched.
class TRecordsExport final : public TChunkedJob
{
public:
    TRecordsExport(Database &db, TBoundQuery query, const QList<TMyColumnInfo> &columns);
    ~TRecordsExport() override;
    Q_DISABLE_COPY_MOVE(TRecordsExport)

    /// Starts the workbook for `path` and writes the title row. Only the shown columns are
    /// written, and a column without a title (a tick box) is left out.
    bool Open(const QString &path);
    /// Writes up to `maxRows` further rows.
    TStep Step(int maxRows) override;
    /// Rows written so far, and the number of rows of the list (counted at Open).
    qint64 Done() const override { return m_written; }
    qint64 Total() const override { return m_total; }
    /// Moves the finished workbook into place.
    bool Finish() override;
    /// Drops the workbook; the target is untouched.
    void Abort() override;
    QString LastError() const override { return m_error; }

    /// Open, every step and Finish at once (for callers without a window).
    bool Run(const QString &path);

private:
    Database &m_db;
    TBoundQuery m_query;
    QList<TMyColumnInfo> m_columns;
    QList<int> m_fieldIndexes; ///< statement column of each written column
    TXlsxWriter m_writer;
    std::unique_ptr<Statement> m_statement;
    qint64 m_written = 0;
    qint64 m_total = 0;
    QString m_error;
};
