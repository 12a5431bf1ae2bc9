/*
 * Runs the customer page's exports and connects its import, export and file-drop signals.
 * ExportCustomers checks the request, asks for a file name, and starts a TCustomerExport over the
 * grid's query, over one group or over all groups. It then hands the exporter to DriveChunkedJob,
 * whose end callback shows the closing message. InstallCustomerImportExport creates one import
 * dialog, which serves both imports from the button and dropped files.
 */
#include "gui/customers/CustomerExportMenu.h"

#include "gui/customers/DlgImportCustomer.h"
#include "gui/customers/FrmCustomer.h"

#include "core/customers/CustomerTexts.h"
#include "core/db/DataModule.h"
#include "core/util/Texts.h"
#include "gui/widgets/FileChooser.h"
#include "gui/widgets/MessageService.h"
#include "gui/widgets/FileDrop.h"
#include "gui/widgets/Job.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace {

// Built once, on first use, by Texts(). AllFileNameParam is the name of the system parameter that
// holds the file name of an all-groups export.
struct TTexts
{
    QString SaveCaption = S(CustomerTexts::ExportCaption);
    QString ExcelFilter = S(CommonTexts::XlsxFiles);
    QString TextFilter = S(CommonTexts::TextFiles);
    QString GridFileName = S(CustomerTexts::Customers);
    QString NoRecords = S(CommonTexts::NothingToExport);
    QString ChooseType = QStringLiteral("请选择要导出的分组！");
    QString Done = S(CommonTexts::ExportDone);
    QString SaveFailed = S(CommonTexts::SaveFileFailed);
    QString AllFileNameParam = QStringLiteral("AllExportFileName");
    QString AllFileNameDefault = S(CommonTexts::AllCustomersFileName);
    QString Exporting = QStringLiteral("正在导出客户资料，请稍候...");
    QString Packing = QStringLiteral("正在压缩保存文件，请稍候...");
};

const TTexts &Texts()
{
    static const TTexts texts;
    return texts;
}

// Customers written per turn of the event loop, and how long before the progress shows.
constexpr int kExportChunk = 5000;

} // namespace

bool ExportCustomers(QWidget *parent, TDataModule1 &dm, const TCustomerExportRequest &request)
{
    using TKind = TCustomerExportRequest::TKind;
    const TTexts &t = Texts();
    // An empty grid, or a group export with no group selected, stops before the save dialog
    // appears.
    if (request.Kind == TKind::Grid && request.RowCount == 0) {
        MsgWarn(t.NoRecords);
        return false;
    }
    if (request.Kind == TKind::CurrentType && request.TypeId <= 0) {
        MsgWarn(t.ChooseType);
        return false;
    }
    const TExportFormat format = request.Text ? TExportFormat::Text : TExportFormat::Xlsx;
    const QString suffix = request.Text ? QStringLiteral("txt") : QStringLiteral("xlsx");
    // The suggested name is the grid caption, the group's title or the stored parameter. For
    // example, group "VIP" with Text set suggests "VIP.txt".
    QString baseName = t.GridFileName;
    if (request.Kind == TKind::CurrentType)
        baseName = request.TypeTitle;
    else if (request.Kind == TKind::AllTypes)
        baseName = dm.GetSystemParamStr(t.AllFileNameParam, t.AllFileNameDefault);

    TFileChooser::Request ask;
    ask.key = QStringLiteral("CustomerExport");
    ask.caption = t.SaveCaption;
    ask.filter = request.Text ? t.TextFilter : t.ExcelFilter;
    ask.defaultSuffix = suffix;
    ask.fileName = baseName + u'.' + suffix;
    // An empty path means the user cancelled the dialog, and nothing is started.
    const QString path = TFileChooser::Instance().SaveFileName(parent, ask);
    if (path.isEmpty())
        return false;

    auto exporter = std::make_shared<TCustomerExport>(dm);
    // The standard layout applies only to group exports. A grid export always writes the grid's
    // shown columns.
    const QList<TExportColumn> columns =
        request.StdFile && request.Kind != TKind::Grid ? exporter->StandardColumns(format) : request.ShownColumns;
    bool begun = false;
    switch (request.Kind) {
    case TKind::Grid:
        begun = exporter->BeginQuery(request.Query, columns, path, format);
        break;
    case TKind::CurrentType:
        // Only the selected group itself, passed as a single id and title pair.
        begun = exporter->BeginGroups({{request.TypeId, request.TypeTitle}}, columns, path, format);
        break;
    case TKind::AllTypes:
        begun = exporter->BeginGroups(exporter->AllGroups(), columns, path, format);
        break;
    }
    if (!begun) {
        MsgErr(t.SaveFailed);
        return false;
    }
    // The export reads the database, which lives on this thread: it runs in chunks from the
    // event loop, so the window keeps painting and the user can cancel. Packing the workbook
    // (seconds for a million customers) reads only its own files: that runs on a worker.
    TChunkedDrive how;
    how.label = t.Exporting;
    how.objectName = QStringLiteral("pnlExportProgress");
    how.chunk = kExportChunk;
    how.finishing = t.Packing;
    how.finishOnWorker = true;
    // The callback looks the texts up again instead of capturing t. An end other than Finished or
    // Failed shows no message.
    DriveChunkedJob(parent, exporter, how, [](TChunkedEnd end) {
        if (end == TChunkedEnd::Finished)
            MsgInfo(Texts().Done);
        else if (end == TChunkedEnd::Failed)
            MsgErr(Texts().SaveFailed);
    });
    // True means the export was started, not that it has finished.
    return true;
}

void InstallCustomerImportExport(TFrmCustomer &page, TDataModule1 &dm)
{
    auto *dialog = new TDlgImportCustomer(dm, &page);
    TFrmCustomer *owner = &page;
    TDataModule1 *data = &dm;
    // The dialog is this connection's context object. Each request sets the dialog's TypeId before
    // running it.
    QObject::connect(owner, &TFrmCustomer::ImportRequested, dialog, [owner, dialog](qint64 typeId) {
        dialog->TypeId = typeId;
        if (owner->Exec(*dialog) == QDialog::Accepted)
            owner->CustomersImported();
    });
    QObject::connect(owner, &TFrmCustomer::ExportRequested, owner,
                     [owner, data](const TCustomerExportRequest &request) { ExportCustomers(owner, *data, request); });
    // A file dropped on the page goes through the import button, opened with that file.
    AcceptFileDrops(&page, kDelimitedTextSuffixes + kWorkbookSuffixes, [owner, dialog](const QString &file) {
        // The preset is cleared after the import, so a later click on the import button opens
        // without this file.
        dialog->PresetFile(file);
        owner->ImportCustomers();
        dialog->PresetFile(QString());
    });
    page.UpdateImport();
}
