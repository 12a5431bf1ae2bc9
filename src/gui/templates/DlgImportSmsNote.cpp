#include "DlgImportSmsNote.h"

#include "BackgroundJob.h"
#include "SheetColumnsPicker.h"
#include "ui_DlgImportSmsNote.h"

#include "app/FileChooser.h"
#include "app/MessageService.h"
#include "office/WorkbookReader.h"
#include "templates/SmsNoteImport.h"

namespace {

const QString kChooseCaption = QStringLiteral("选择导入文件...");
const QString kTextFilter = QStringLiteral("文本文件(*.txt)");
const QString kExcelFilter = QStringLiteral("Excel文件(*.xls *.xlsx)");
const QString kNoFile = QStringLiteral("请选择要导入的文件！");
const QString kCannotOpen = QStringLiteral("无法打开文件！");
const QString kNoColumn = QStringLiteral("请选择要导入的列！");
const QString kNothingFound = QStringLiteral("没有找到短信用语！");
const QString kReading = QStringLiteral("正在读取短信用语...");

} // namespace

TDlgImportSmsNote::TDlgImportSmsNote(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::DlgImportSmsNote>())
{
    m_ui->setupUi(this);
    m_job = new TBackgroundJob(this);
    m_sheets = new TSheetColumnsPicker(this, m_ui->cmbWorkSheets, m_ui->lstCols, *m_job,
                                       [](const TWorkbookReader &reader) { return TSmsNoteImport::Columns(reader); });
    connect(m_sheets, &TSheetColumnsPicker::ColumnsListed, this, [this] { m_sheets->CheckAll(true); });
    connect(m_ui->optText, &QRadioButton::toggled, this, &TDlgImportSmsNote::SourceChanged);
    connect(m_ui->btnSelectFile, &QToolButton::clicked, this, &TDlgImportSmsNote::ChooseFile);
    connect(m_ui->btnOk, &QPushButton::clicked, this, &TDlgImportSmsNote::accept);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TDlgImportSmsNote::reject);
    SourceChanged();
}

TDlgImportSmsNote::~TDlgImportSmsNote() = default;

bool TDlgImportSmsNote::IsExcel() const
{
    return m_ui->optExcel->isChecked();
}

int TDlgImportSmsNote::FirstRow() const
{
    return m_ui->chkFirstRow->isChecked() ? 1 : 0;
}

void TDlgImportSmsNote::SourceChanged()
{
    m_ui->pcOptions->setCurrentWidget(IsExcel() ? m_ui->tsExcel : m_ui->tsText);
    m_ui->chkFirstRow->setVisible(IsExcel());
    m_ui->edtFile->clear();
    m_sheets->Clear();
}

void TDlgImportSmsNote::ChooseFile()
{
    if (m_job->IsRunning())
        return;
    TFileChooser::Request request;
    request.caption = kChooseCaption;
    request.filter = IsExcel() ? kExcelFilter : kTextFilter;
    const QString fileName = TFileChooser::Instance().OpenFileName(this, request);
    if (fileName.isEmpty())
        return;
    m_ui->edtFile->setText(fileName);
    if (!IsExcel())
        return;
    m_sheets->Open(fileName, [this](bool listed) {
        if (!listed)
            m_ui->edtFile->clear();
    });
}

void TDlgImportSmsNote::accept()
{
    if (m_job->IsRunning())
        return;
    const QString fileName = m_ui->edtFile->text();
    if (fileName.isEmpty()) {
        MsgWarn(kNoFile);
        return;
    }
    auto notes = std::make_shared<QStringList>();
    if (!IsExcel()) {
        auto status = std::make_shared<TImportStatus>(TImportStatus::Ok);
        m_job->Start(
            kReading,
            [notes, status, fileName](const TImportProgress &progress) {
                *status = TSmsNoteImport::ReadText(fileName, *notes, progress);
            },
            [this, notes, status](bool cancelled) {
                if (cancelled || *status == TImportStatus::Cancelled)
                    return;
                if (*status != TImportStatus::Ok) {
                    MsgWarn(kCannotOpen);
                    return;
                }
                ReadFinished(*notes);
            });
        return;
    }

    const QList<int> cols = m_sheets->CheckedColumns();
    const std::shared_ptr<const TWorkbookReader> reader = m_sheets->Reader();
    if (cols.isEmpty() || !reader) {
        MsgWarn(kNoColumn);
        return;
    }
    auto complete = std::make_shared<bool>(false);
    const int firstRow = FirstRow();
    m_job->Start(
        kReading,
        [notes, complete, reader, cols, firstRow](const TImportProgress &progress) {
            *complete = TSmsNoteImport::ReadSheet(*reader, cols, firstRow, *notes, progress);
        },
        [this, notes, complete](bool cancelled) {
            if (!cancelled && *complete)
                ReadFinished(*notes);
        });
}

void TDlgImportSmsNote::ReadFinished(const QStringList &notes)
{
    if (notes.isEmpty()) {
        MsgWarn(kNothingFound);
        return;
    }
    m_list = notes;
    QDialog::accept();
}
