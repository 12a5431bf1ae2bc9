#pragma once

#include "core/customers/CustomerQuery.h"
#include "core/util/ChunkedJob.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class TDataModule1;

/// One column of an export: the customer column and the title written above it.
struct TExportColumn
{
    QString FieldName;
    QString Title;
};

/// One group to export and its title (the work sheet's name in a workbook).
struct TExportGroup
{
    qint64 ID = 0;
    QString Title;
};

enum class TExportFormat
{
    Text, ///< UTF-8 with byte order mark, CR LF, values separated by tabs, a title line first
    Xlsx, ///< a workbook of text cells, titles in the first row of every sheet
};

class TCustomerExportSink;

/// Writes the signed-in user's customers to a file. Values are written as stored (Sex "1"/"2",
/// dates "yyyy-MM-dd"), without quoting. The file is written under a temporary name and moved
/// over `path` only when everything was written, so a failed or cancelled export leaves an
/// existing file as it was. Column names are checked against the customer columns; unknown
/// ones are left out.
///
/// A window runs it in steps (Begin…, Step until it answers Done, Finish) so that it stays
/// alive between chunks; ExportGroups and ExportQuery do all steps in one call.
class TCustomerExport final : public TChunkedJob
{
public:
    /// Customers written so far, and the number to write. Return false to cancel.
    using TProgress = std::function<bool(qint64 done, qint64 total)>;

    explicit TCustomerExport(TDataModule1 &dm);
    ~TCustomerExport() override;
    Q_DISABLE_COPY_MOVE(TCustomerExport)

    /// The standard layout's columns of `format` in their letters' order; empty on error.
    QList<TExportColumn> StandardColumns(TExportFormat format);
    /// Every group of the user in tree order (a group before its subgroups).
    QList<TExportGroup> AllGroups();

    /// The customers directly in each of `groups`, one after another (text) or one sheet per
    /// group (workbook).
    bool ExportGroups(const QList<TExportGroup> &groups, const QList<TExportColumn> &columns, const QString &path,
                      TExportFormat format, const TProgress &progress = {});
    /// The customers `query` lists (the page's list), one sheet in a workbook.
    bool ExportQuery(const TCustomerQuery &query, const QList<TExportColumn> &columns, const QString &path,
                     TExportFormat format, const TProgress &progress = {});

    bool BeginGroups(const QList<TExportGroup> &groups, const QList<TExportColumn> &columns, const QString &path,
                     TExportFormat format);
    bool BeginQuery(const TCustomerQuery &query, const QList<TExportColumn> &columns, const QString &path,
                    TExportFormat format);
    /// Writes up to `chunk` customers.
    TStep Step(int chunk) override;
    /// Completes the file and moves it into place.
    bool Finish() override;
    /// Drops the unfinished file; an existing file of the name stays as it was.
    void Abort() override;

    qint64 Done() const override { return m_done; }
    qint64 Total() const override { return m_total; }
    bool Cancelled() const { return m_cancelled; }
    QString LastError() const override { return m_error; }

private:
    bool Begin(const QList<std::pair<QString, TCustomerQuery>> &parts, const QList<TExportColumn> &columns,
               const QString &path, TExportFormat format);
    bool Run(const TProgress &progress);
    bool Fail(const QString &error);

    TDataModule1 &m_dm;
    QList<std::pair<QString, TCustomerQuery>> m_parts; // sheet name, customers
    QStringList m_titles;
    QList<qsizetype> m_positions; // of the columns among the store's values
    std::unique_ptr<TCustomerExportSink> m_sink;
    int m_part = 0;
    bool m_partStarted = false;
    qint64 m_after = 0;
    qint64 m_done = 0;
    qint64 m_total = 0;
    bool m_cancelled = false;
    QString m_error;
};
