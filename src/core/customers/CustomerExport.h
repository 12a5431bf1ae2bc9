#pragma once

#include <QList>
#include <QString>

#include <functional>

class TCustomerQuery;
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

/// Writes the signed-in user's customers to a file. Values are written as stored (Sex "1"/"2",
/// dates "yyyy-MM-dd"), without quoting. The file is written under a temporary name and moved
/// over `path` only when everything was written, so a failed or cancelled export leaves an
/// existing file as it was. Column names are checked against the customer columns; unknown
/// ones are left out.
class TCustomerExport final
{
public:
    /// Customers written so far, and the number to write (-1 when not known). Return false to
    /// cancel.
    using TProgress = std::function<bool(qint64 done, qint64 total)>;

    explicit TCustomerExport(TDataModule1 &dm);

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

    bool Cancelled() const { return m_cancelled; }
    QString LastError() const { return m_error; }

private:
    struct TPart
    {
        QString SheetName;
        const TCustomerQuery *Query;
    };
    bool Export(const QList<TPart> &parts, const QList<TExportColumn> &columns, const QString &path,
                TExportFormat format, const TProgress &progress);

    TDataModule1 &m_dm;
    bool m_cancelled = false;
    QString m_error;
};
