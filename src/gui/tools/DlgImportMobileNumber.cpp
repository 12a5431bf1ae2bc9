/*
 * Adds numbers from a file to a caller's list. The source options switch between the text page and
 * the Excel page, a file arrives from the button, a drop or ImportNumbers, and the sheet picker
 * handles sheets and ticked columns. OK starts a read on m_job over a copy of m_list. ReadFinished
 * warns on an empty result or stores the grown list and closes. While m_job runs, both a new file
 * and a second OK are ignored.
 */
#include "gui/tools/DlgImportMobileNumber.h"

#include "ui_DlgImportMobileNumber.h"

#include "gui/widgets/MessageService.h"
#include "core/office/WorkbookReader.h"
#include "gui/widgets/Job.h"
#include "gui/widgets/ImportReading.h"
#include "gui/widgets/SheetColumnsPicker.h"
#include "core/tools/NumberImport.h"
#include "gui/widgets/FileDrop.h"
#include "core/util/Texts.h"

namespace {

const QString kNoFile = S(CommonTexts::ChooseFileToImport);
const QString kNothingFound = S(CommonTexts::NoNumbersFound);
const QString kReading = QStringLiteral("正在识别手机号码...");

} // namespace

TDlgImportMobileNumber::TDlgImportMobileNumber(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::DlgImportMobileNumber>())
{
    m_ui->setupUi(this);
    m_job = new TJob(this);
    m_sheets = new TSheetColumnsPicker(this, m_ui->cmbWorkSheets, m_ui->lstCols, *m_job,
                                       [](const TWorkbookReader &reader) { return TNumberImport::Columns(reader); });
    // Each fresh column listing gets the ticks of the current mode again, so a new sheet needs no
    // extra step.
    connect(m_sheets, &TSheetColumnsPicker::ColumnsListed, this, &TDlgImportMobileNumber::ApplyColumnChoice);
    // Only the text option is watched; with the two options exclusive, it toggles on every switch
    // of source.
    connect(m_ui->optText, &QRadioButton::toggled, this, &TDlgImportMobileNumber::SourceChanged);
    connect(m_ui->optAuto, &QRadioButton::toggled, this, &TDlgImportMobileNumber::ApplyColumnChoice);
    connect(m_ui->btnSelectFile, &QToolButton::clicked, this, &TDlgImportMobileNumber::ChooseFile);
    connect(m_ui->btnOk, &QPushButton::clicked, this, &TDlgImportMobileNumber::accept);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TDlgImportMobileNumber::reject);
    // A file dropped on the dialog is chosen as if picked with "...".
    AcceptFileDrops(this, kTextFileSuffixes + kWorkbookSuffixes, [this](const QString &file) { SelectFile(file); });
    // Sets the starting page and ticks to match the options' initial states.
    SourceChanged();
    ApplyColumnChoice();
}

TDlgImportMobileNumber::~TDlgImportMobileNumber() = default;

bool TDlgImportMobileNumber::ImportNumbers(QStringList &numbers, const QString &file)
{
    // The caller's numbers become the base list, so the result keeps them first and adds only
    // numbers not yet held.
    SetListNumber(numbers);
    if (!file.isEmpty())
        SelectFile(file);
    if (exec() != QDialog::Accepted)
        return false;
    numbers = m_list;
    return true;
}

bool TDlgImportMobileNumber::IsExcel() const
{
    return m_ui->optExcel->isChecked();
}

void TDlgImportMobileNumber::SourceChanged()
{
    m_ui->pcOptions->setCurrentWidget(IsExcel() ? m_ui->tsExcel : m_ui->tsText);
    // A change of source drops the file and the sheet data, which belong to the other kind.
    m_ui->edtFile->clear();
    m_sheets->Clear();
}

void TDlgImportMobileNumber::ChooseFile()
{
    ChooseImportFile(this, m_ui->edtFile, IsExcel(), *m_sheets, *m_job);
}

void TDlgImportMobileNumber::SelectFile(const QString &file)
{
    if (m_job->IsRunning())
        return;
    (IsWorkbookFile(file) ? m_ui->optExcel : m_ui->optText)->setChecked(true);
    ShowImportFile(m_ui->edtFile, IsExcel(), *m_sheets, file);
}

void TDlgImportMobileNumber::ApplyColumnChoice()
{
    const bool automatic = m_ui->optAuto->isChecked();
    if (automatic) {
        // Automatic mode ticks every column and locks the list; manual mode ticks only the first
        // number column, or none before a workbook is read.
        m_sheets->CheckAll(true);
    } else {
        m_sheets->CheckAll(false);
        if (const std::shared_ptr<const TWorkbookReader> reader = m_sheets->Reader())
            m_sheets->Check(TNumberImport::FirstNumberColumn(*reader));
    }
    m_ui->lstCols->setEnabled(!automatic);
}

void TDlgImportMobileNumber::accept()
{
    // A second OK during a read is ignored.
    if (m_job->IsRunning())
        return;
    const QString fileName = m_ui->edtFile->text();
    if (fileName.isEmpty()) {
        MsgWarn(kNoFile);
        return;
    }
    // The reading works on a copy: a cancelled or failed read leaves the caller's list alone.
    auto list = std::make_shared<QStringList>(m_list);
    const auto finished = [this, list] { ReadFinished(*list); };
    if (!IsExcel()) {
        StartTextImport(
            *m_job, kReading,
            [list, fileName](const TImportProgress &progress, QString &) {
                // The set of taken numbers is built on the worker from the copy, which starts as
                // the caller's numbers.
                TMobileNoSet taken = TNumberImport::TakenSet(*list);
                return TNumberImport::ReadText(fileName, *list, taken, progress);
            },
            finished);
        return;
    }
    StartSheetImport(
        *m_job, *m_sheets, kReading,
        [list](const TWorkbookReader &reader, const QList<int> &cols, const TImportProgress &progress) {
            TMobileNoSet taken = TNumberImport::TakenSet(*list);
            return TNumberImport::ReadSheet(reader, cols, *list, taken, progress);
        },
        finished);
}

void TDlgImportMobileNumber::ReadFinished(const QStringList &list)
{
    // The whole list counts: a file holding only numbers the caller has already closes with OK.
    if (list.isEmpty()) {
        MsgWarn(kNothingFound);
        return;
    }
    m_list = list;
    QDialog::accept();
}
