#pragma once

#include "core/customers/CustomerExport.h"
#include "core/customers/CustomerQuery.h"

#include <QList>
#include <QString>

class QWidget;
class TDataModule1;
class TFrmCustomer;

/// What the customer page asks to export, from its grid menu or its group menu.
struct TCustomerExportRequest
{
    enum class TKind
    {
        Grid,        ///< the rows the page lists ("导出")
        CurrentType, ///< the selected group without its subgroups ("导出当前分组")
        AllTypes,    ///< every group ("导出所有分组")
    };
    TKind Kind = TKind::Grid;
    bool StdFile = false; ///< the standard layout, else the grid's shown columns
    bool Text = false;    ///< a text file, else a workbook
    qint64 TypeId = 0;    ///< the selected group, 0 for none
    QString TypeTitle;
    /// The grid's visible columns in their on-screen order.
    QList<TExportColumn> ShownColumns;
    TCustomerQuery Query; ///< what the grid lists
    qint64 RowCount = 0;  ///< rows the grid lists
};

/// Runs one export of the page: the checks and the save dialog at once, then the export in
/// chunks from the event loop behind a progress dialog with a cancel button, and the closing
/// message. False when no export was started.
bool ExportCustomers(QWidget *parent, TDataModule1 &dm, const TCustomerExportRequest &request);

/// Connects the page's import button to the import dialog and its export menus to
/// ExportCustomers.
void InstallCustomerImportExport(TFrmCustomer &page, TDataModule1 &dm);
