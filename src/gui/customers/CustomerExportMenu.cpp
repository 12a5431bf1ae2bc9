#include "CustomerExportMenu.h"

#include "DlgImportCustomer.h"
#include "FrmCustomer.h"

#include "app/FileChooser.h"
#include "app/MessageService.h"
#include "db/DataModule.h"

#include <QApplication>
#include <QDialog>

namespace {

struct TTexts
{
    QString SaveCaption = QStringLiteral("保存客户资料到文件...");
    QString ExcelFilter = QStringLiteral("Excel文件(*.xlsx)");
    QString TextFilter = QStringLiteral("文本文件(*.txt)");
    QString GridFileName = QStringLiteral("客户资料");
    QString NoRecords = QStringLiteral("无记录可导出！");
    QString ChooseType = QStringLiteral("请选择要导出的分组！");
    QString Done = QStringLiteral("导出文件完成！");
    QString SaveFailed = QStringLiteral("保存文件失败！");
    QString AllFileNameParam = QStringLiteral("AllExportFileName");
    QString AllFileNameDefault = QStringLiteral("所有客户资料");
};

const TTexts &Texts()
{
    static const TTexts texts;
    return texts;
}

} // namespace

bool ExportCustomers(QWidget *parent, TDataModule1 &dm, const TCustomerExportRequest &request)
{
    using TKind = TCustomerExportRequest::TKind;
    const TTexts &t = Texts();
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
    QString baseName = t.GridFileName;
    if (request.Kind == TKind::CurrentType)
        baseName = request.TypeTitle;
    else if (request.Kind == TKind::AllTypes)
        baseName = dm.GetSystemParamStr(t.AllFileNameParam, t.AllFileNameDefault);

    TFileChooser::Request ask;
    ask.caption = t.SaveCaption;
    ask.filter = request.Text ? t.TextFilter : t.ExcelFilter;
    ask.defaultSuffix = suffix;
    ask.fileName = baseName + u'.' + suffix;
    const QString path = TFileChooser::Instance().SaveFileName(parent, ask);
    if (path.isEmpty())
        return false;

    TCustomerExport exporter(dm);
    const QList<TExportColumn> columns =
        request.StdFile && request.Kind != TKind::Grid ? exporter.StandardColumns(format) : request.ShownColumns;
    // The export reads the database, which lives on this thread; it streams in chunks, so even
    // large groups take seconds, not minutes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    switch (request.Kind) {
    case TKind::Grid:
        ok = exporter.ExportQuery(request.Query, columns, path, format);
        break;
    case TKind::CurrentType:
        ok = exporter.ExportGroups({{request.TypeId, request.TypeTitle}}, columns, path, format);
        break;
    case TKind::AllTypes:
        ok = exporter.ExportGroups(exporter.AllGroups(), columns, path, format);
        break;
    }
    QApplication::restoreOverrideCursor();
    if (ok)
        MsgInfo(t.Done);
    else
        MsgErr(t.SaveFailed);
    return ok;
}

void InstallCustomerImportExport(TFrmCustomer &page, TDataModule1 &dm)
{
    auto *dialog = new TDlgImportCustomer(dm, &page);
    TFrmCustomer *owner = &page;
    TDataModule1 *data = &dm;
    page.ImportCustomers = [owner, dialog](qint64 typeId) {
        dialog->TypeId = typeId;
        return (owner->ExecDialog ? owner->ExecDialog(*dialog) : dialog->exec()) == QDialog::Accepted;
    };
    page.ExportCustomers = [owner, data](const TCustomerExportRequest &request) {
        ExportCustomers(owner, *data, request);
    };
    page.UpdateImport();
}
