/*
 * Dialog that imports SMS phrases from a text file or a workbook sheet. The source radio buttons
 * switch the options page and clear the chosen file and columns. A file is chosen through the
 * picker or by dropping it on the dialog; a drop also sets the source from the file's suffix.
 * accept reads the file on a worker through the shared TJob, collecting phrases into a shared
 * list. ReadFinished keeps the phrases in m_list and closes with OK, or warns when none were
 * found.
 */
#include "gui/templates/DlgImportSmsNote.h"

#include "gui/widgets/Job.h"
#include "gui/widgets/ImportReading.h"
#include "gui/widgets/SheetColumnsPicker.h"
#include "ui_DlgImportSmsNote.h"

#include "gui/widgets/MessageService.h"
#include "core/office/WorkbookReader.h"
#include "core/templates/SmsNoteImport.h"
#include "gui/widgets/FileDrop.h"
#include "core/util/Texts.h"

namespace {

const QString kNoFile = S(CommonTexts::ChooseFileToImport);
const QString kNothingFound = QStringLiteral("没有找到短信用语！");
const QString kReading = QStringLiteral("正在读取短信用语...");

} // namespace

TDlgImportSmsNote::TDlgImportSmsNote(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::DlgImportSmsNote>())
{
    m_ui->setupUi(this);
    m_job = new TJob(this);
    m_sheets = new TSheetColumnsPicker(this, m_ui->cmbWorkSheets, m_ui->lstCols, *m_job,
                                       [](const TWorkbookReader &reader) { return TSmsNoteImport::Columns(reader); });
    // Every column is ticked as soon as a sheet's columns are listed.
    connect(m_sheets, &TSheetColumnsPicker::ColumnsListed, this, [this] { m_sheets->CheckAll(true); });
    connect(m_ui->optText, &QRadioButton::toggled, this, &TDlgImportSmsNote::SourceChanged);
    connect(m_ui->btnSelectFile, &QToolButton::clicked, this, &TDlgImportSmsNote::ChooseFile);
    connect(m_ui->btnOk, &QPushButton::clicked, this, &TDlgImportSmsNote::accept);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TDlgImportSmsNote::reject);
    // A file dropped on the dialog is chosen as if picked with "...".
    AcceptFileDrops(this, kTextFileSuffixes + kWorkbookSuffixes, [this](const QString &file) { SelectFile(file); });
    // Run once so the options page and the first-row box match the initial radio state.
    SourceChanged();
}

TDlgImportSmsNote::~TDlgImportSmsNote() = default;

bool TDlgImportSmsNote::IsExcel() const
{
    return m_ui->optExcel->isChecked();
}

int TDlgImportSmsNote::FirstRow() const
{
    // Passed to ReadSheet as its first-row value: 1 when the box is ticked, else 0. The box is
    // shown only for workbooks.
    return m_ui->chkFirstRow->isChecked() ? 1 : 0;
}

void TDlgImportSmsNote::SourceChanged()
{
    m_ui->pcOptions->setCurrentWidget(IsExcel() ? m_ui->tsExcel : m_ui->tsText);
    m_ui->chkFirstRow->setVisible(IsExcel());
    // Switching the source discards the file and its columns, since they belong to the other kind
    // of file.
    m_ui->edtFile->clear();
    m_sheets->Clear();
}

void TDlgImportSmsNote::ChooseFile()
{
    ChooseImportFile(this, m_ui->edtFile, IsExcel(), *m_sheets, *m_job);
}

void TDlgImportSmsNote::SelectFile(const QString &file)
{
    // Ignored while a read is running, so the file being imported cannot change under it.
    if (m_job->IsRunning())
        return;
    (IsWorkbookFile(file) ? m_ui->optExcel : m_ui->optText)->setChecked(true);
    // If the suffix changed the source, the toggle has already run SourceChanged, which cleared
    // the old file before the new one is shown.
    ShowImportFile(m_ui->edtFile, IsExcel(), *m_sheets, file);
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
    // Shared because the worker fills the list and the finish callback on the dialog's thread
    // reads it; both lambdas keep it alive.
    auto notes = std::make_shared<QStringList>();
    const auto finished = [this, notes] { ReadFinished(*notes); };
    if (!IsExcel()) {
        StartTextImport(
            *m_job, kReading,
            [notes, fileName](const TImportProgress &progress, QString &problem) {
                return TSmsNoteImport::ReadText(fileName, *notes, progress, &problem);
            },
            finished);
        return;
    }
    // Taken on the dialog's thread, so the worker gets a plain int instead of reading the check
    // box.
    const int firstRow = FirstRow();
    StartSheetImport(
        *m_job, *m_sheets, kReading,
        [notes, firstRow](const TWorkbookReader &reader, const QList<int> &cols, const TImportProgress &progress) {
            return TSmsNoteImport::ReadSheet(reader, cols, firstRow, *notes, progress);
        },
        finished);
}

void TDlgImportSmsNote::ReadFinished(const QStringList &notes)
{
    // No phrases keeps the dialog open with a warning, and m_list stays as it was.
    if (notes.isEmpty()) {
        MsgWarn(kNothingFound);
        return;
    }
    m_list = notes;
    QDialog::accept();
}
