/*
 * Imports customers from a workbook or a delimited text file. Radio buttons choose one of three
 * sources: a standard workbook layout, a standard text layout, or a workbook whose columns the
 * user maps to fields in DBGridEh1. SourceChanged clears the file, the sheets and the preview on
 * each switch. Opening a workbook and reading the rows both run on TJob's worker behind a progress
 * window, with SetBusy locking the dialog meanwhile. The rows read are then written by
 * TCustomerImportWriter in chunks from the event loop; a summary is shown and the dialog accepts.
 * m_book, m_mapping and FStartRow are state that the preview and the import both read.
 */
#include "gui/customers/DlgImportCustomer.h"

#include "ui_DlgImportCustomer.h"

#include "gui/widgets/FileChooser.h"
#include "gui/widgets/FileDrop.h"
#include "gui/widgets/MessageService.h"
#include "core/db/DataModule.h"
#include "core/office/WorkbookReader.h"
#include "gui/widgets/Job.h"
#include "core/customers/CustomerTexts.h"
#include "core/util/Texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

struct TTexts
{
    QString ChooseCaption = S(CommonTexts::ChooseImportFile);
    // CSV files saved from Excel or a web shop are text files of the same layout.
    QString TextFilter = QStringLiteral("文本文件(*.txt *.csv)");
    QString ExcelFilter = S(CommonTexts::ExcelFiles);
    QString CannotOpen = S(CommonTexts::CannotOpenChosenFile);
    QString NoData = S(CommonTexts::FileHasNoData);
    QString OpenFailed = S(CommonTexts::OpenFileFailed);
    QString ChooseFile = QStringLiteral("请选择要导入的文件");
    QString SetColumns = S(CustomerTexts::ImportColumnsNotSet);
    QString NeedMobile = S(CustomerTexts::MobileColumnRequired);
    QString RepeatedColumn = QStringLiteral("对应的Excel列不能重复！");
    QString ImportFailed = S(CommonTexts::ImportFailed);
    QString Opening = QStringLiteral("正在打开文件，请稍候...");
    QString Importing = QStringLiteral("正在导入客户资料，请稍候...");
    QString Saving = QStringLiteral("正在保存导入的客户资料，请稍候...");
    QString Fields = QStringLiteral("字段设置");
    QString Sample = QStringLiteral("文件示例");
    // The first rule is the same for both kinds of file.
    QString HeaderRowNote = QStringLiteral("1、第一行为列名，导入时将被忽略，数据从第二行开始；\n");
    QString ExcelNotes =
        QStringLiteral("A 手机号码 | B 姓名 | C 称呼 | D 工作单位 | E 固定电话 | F QQ | G 生日 | H 地址 | I 备注\n\n") +
        HeaderRowNote + QStringLiteral("2、手机列必须有内容，否则将被识别为格式错误。");
    QString TextNotes =
        QStringLiteral("手机号码→姓名→称呼→工作单位→固定电话→QQ→生日→地址→备注（→ 为TAB）\n\n") + HeaderRowNote +
        QStringLiteral("2、手机列必须有内容，否则将被识别为格式错误；\n"
                       "3、各字段之间用TAB间隔。\n"
                       "4、也可以是逗号分隔的CSV文件（如Excel另存为的CSV）；带双引号的字段可含分隔符和换行。");
};

// The texts are built once, on first use, and shared by every dialog afterwards.
const TTexts &Texts()
{
    static const TTexts texts;
    return texts;
}

// The preview shows three data rows, and each column is at least 80 pixels wide.
constexpr int kPreviewRows = 3;
constexpr int kPreviewColumnWidth = 80;
// Rows stored per turn of the event loop: a few milliseconds of work each.
constexpr int kStoreChunk = 5000;

QString Lines(int count)
{
    return QStringLiteral("共%1条数据").arg(count);
}

} // namespace

TDlgImportCustomer::TDlgImportCustomer(TDataModule1 &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_ui(std::make_unique<Ui::DlgImportCustomer>())
{
    m_ui->setupUi(this);
    // Each item's data is the enum value as an int; TextOptions turns currentData back into the
    // enum.
    for (const TTextEncoding encoding : {TTextEncoding::Auto, TTextEncoding::Gbk, TTextEncoding::Utf8})
        m_ui->cmbEncoding->addItem(TextEncodingName(encoding), int(encoding));
    m_ui->cmbEncoding->addItem(QStringLiteral("UTF-16"), int(TTextEncoding::Utf16LE));
    for (const TTextDelimiter delimiter : {TTextDelimiter::Auto, TTextDelimiter::Tab, TTextDelimiter::Comma})
        m_ui->cmbDelimiter->addItem(TextDelimiterName(delimiter), int(delimiter));
    m_ui->DBGridEh1->setColumnWidth(0, 200);
    m_ui->DBGridEh1->setColumnWidth(1, 160);
    // The box's standard buttons carry the dialog's own captions and names.
    m_btnOK = m_ui->buttons->button(QDialogButtonBox::Ok);
    m_btnOK->setText(QStringLiteral("导入(&O)"));
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    m_btnCancel = m_ui->buttons->button(QDialogButtonBox::Cancel);
    m_btnCancel->setText(S(CommonTexts::CancelButton));
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));

    // The job is a child of the dialog and is reused for both the file opening and the row
    // reading.
    m_job = new TJob(this);
    connect(m_btnOK, &QPushButton::clicked, this, &TDlgImportCustomer::btnOKClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->btnSelectFile, &QPushButton::clicked, this, &TDlgImportCustomer::btnSelectFileClick);
    for (QRadioButton *button : {m_ui->optExcel, m_ui->optText, m_ui->optCustom}) {
        // SourceChanged runs only for the button that turns on, so one switch resets the dialog
        // once rather than twice.
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                SourceChanged();
        });
    }
    connect(m_ui->chkFirstRow, &QCheckBox::toggled, this, [this](bool on) {
        // FStartRow is the 0-based first data row: 1 skips a header row and 0 imports from the
        // first row.
        FStartRow = on ? 1 : 0;
        if (m_book && m_book->SelectedSheet() >= 0)
            SetLines(m_book->LastRow());
        RefreshPreview();
    });
    for (QComboBox *combo : {m_ui->cmbEncoding, m_ui->cmbDelimiter}) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            // Encoding and delimiter affect only text files, so the preview is read again only for
            // that source.
            if (Source() == TCustomerImportSource::StdText)
                RefreshPreview();
        });
    }
    connect(m_ui->cmbWorkSheets, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A clear leaves index -1, and a failed sheet load drops the whole workbook through
        // FileFailed.
        if (!m_book || index < 0)
            return;
        if (!m_book->SelectSheet(index)) {
            FileFailed(Texts().OpenFailed);
            return;
        }
        SheetChanged();
    });
}

TDlgImportCustomer::~TDlgImportCustomer() = default;

void TDlgImportCustomer::showEvent(QShowEvent *event)
{
    // Every show event starts over with the custom-mapping source; a preset file that is not a
    // workbook switches to the standard text layout first.
    Reset();
    QDialog::showEvent(event);
    if (m_presetFile.isEmpty())
        return;
    if (!IsWorkbookFile(m_presetFile))
        m_ui->optText->setChecked(true);
    SelectFile(m_presetFile);
}

void TDlgImportCustomer::hideEvent(QHideEvent *event)
{
    // A workbook of 200,000 rows holds well over 100 MB; nothing of it is needed until the
    // next showing, which starts over anyway.
    m_book.reset();
    {
        // The blocker keeps the clear from reaching the sheet handler.
        const QSignalBlocker blocker(m_ui->cmbWorkSheets);
        m_ui->cmbWorkSheets->clear();
    }
    m_ui->edtFileName->clear();
#ifdef __GLIBC__
    // The workbook was read on a pool thread, whose malloc arena keeps freed memory for itself;
    // give it back so the program shrinks again after a large import.
    malloc_trim(0);
#endif
    QDialog::hideEvent(event);
}

void TDlgImportCustomer::SetBusy(bool busy)
{
    // While a file is read on the worker or rows are stored, nothing may replace or re-select
    // the workbook, start a second job or close the dialog.
    m_busy = busy;
    for (QWidget *w : std::initializer_list<QWidget *>{m_ui->optExcel, m_ui->optText, m_ui->optCustom, m_ui->btnSelectFile,
                                                       m_ui->cmbWorkSheets, m_ui->DBGridEh1, m_ui->pnlTextOptions, m_btnOK,
                                                       m_btnCancel})
        w->setEnabled(!busy);
    // The header checkbox is offered only for the custom mapping, because both standard layouts
    // always skip the first row.
    m_ui->chkFirstRow->setEnabled(!busy && Source() == TCustomerImportSource::CustomExcel);
}

void TDlgImportCustomer::reject()
{
    // While busy, Escape and the close button do nothing, so a running job is never left without
    // its dialog.
    if (!m_busy)
        QDialog::reject();
}

void TDlgImportCustomer::Reset()
{
    m_ui->lstPreview->clear();
    m_ui->lstPreview->setRowCount(0);
    m_ui->lstPreview->setColumnCount(0);
    QString error;
    // The field definitions are read again on every showing, and the mapping grid and the preview
    // columns are built from them.
    LoadImportFieldDefs(m_dm, m_defs, error);
    // setChecked on a button that is already checked emits no toggled, so SourceChanged is called
    // directly.
    if (m_ui->optCustom->isChecked())
        SourceChanged();
    else
        m_ui->optCustom->setChecked(true);
}

TCustomerImportSource TDlgImportCustomer::Source() const
{
    if (m_ui->optExcel->isChecked())
        return TCustomerImportSource::StdExcel;
    if (m_ui->optText->isChecked())
        return TCustomerImportSource::StdText;
    return TCustomerImportSource::CustomExcel;
}

void TDlgImportCustomer::SourceChanged()
{
    const TTexts &t = Texts();
    m_book.reset();
    {
        const QSignalBlocker blocker(m_ui->cmbWorkSheets);
        m_ui->cmbWorkSheets->clear();
    }
    m_ui->edtFileName->clear();
    m_ui->lblLines->clear();
    m_ui->lblEncoding->clear();
    m_ui->pnlTextOptions->setVisible(Source() == TCustomerImportSource::StdText);
    {
        // Blocked so that returning to index 0 does not read a preview for the file that was just
        // cleared.
        const QSignalBlocker encodingBlocker(m_ui->cmbEncoding);
        const QSignalBlocker delimiterBlocker(m_ui->cmbDelimiter);
        m_ui->cmbEncoding->setCurrentIndex(0);
        m_ui->cmbDelimiter->setCurrentIndex(0);
    }
    // The custom mapping shows the mapping page; the standard layouts show the sample notes and
    // always skip one header row.
    if (Source() == TCustomerImportSource::CustomExcel) {
        m_ui->pnlSettingPages->setCurrentIndex(0);
        m_ui->grpSetting->setTitle(t.Fields);
        m_ui->chkFirstRow->setEnabled(true);
        ResetExcelColumns();
        BuildPreviewColumns();
    } else {
        m_ui->pnlSettingPages->setCurrentIndex(1);
        m_ui->lblSample->setText(Source() == TCustomerImportSource::StdText ? t.TextNotes : t.ExcelNotes);
        m_ui->grpSetting->setTitle(t.Sample);
        m_ui->chkFirstRow->setChecked(true);
        m_ui->chkFirstRow->setEnabled(false);
        FStartRow = 1;
        // BuildPreviewColumns builds once per showing: Reset sets the column count to 0, and later
        // calls return early.
        BuildPreviewColumns();
        ClearPreview();
    }
}

void TDlgImportCustomer::ResetExcelColumns()
{
    m_keys.clear();
    // There is one mapping entry per definition, matching the DBGridEh1 row; an empty entry means
    // the field is not imported.
    m_mapping = QStringList(m_defs.size(), QString());
    m_ui->DBGridEh1->setRowCount(int(m_defs.size()));
    for (int row = 0; row < m_defs.size(); ++row) {
        auto *title = new QTableWidgetItem(m_defs.at(row).Title);
        m_ui->DBGridEh1->setItem(row, 0, title);
        // The empty first item means no column; the lambda passes the row, so MappingChanged knows
        // which field changed.
        auto *combo = new QComboBox(m_ui->DBGridEh1);
        combo->setObjectName(QStringLiteral("cmbExcelColumn_%1").arg(m_defs.at(row).FieldName));
        combo->addItem(QString(), QString());
        connect(combo, &QComboBox::currentIndexChanged, this, [this, row] { MappingChanged(row); });
        m_ui->DBGridEh1->setCellWidget(row, 1, combo);
    }
    ClearPreview();
}

void TDlgImportCustomer::BuildPreviewColumns()
{
    if (m_ui->lstPreview->columnCount() > 0)
        return;
    QStringList titles;
    for (const TImportFieldDef &def : std::as_const(m_defs))
        titles << def.Title;
    m_ui->lstPreview->setColumnCount(int(titles.size()));
    m_ui->lstPreview->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < titles.size(); ++c)
        m_ui->lstPreview->setColumnWidth(c, kPreviewColumnWidth);
    if (!titles.isEmpty())
        m_ui->lstPreview->setRowCount(kPreviewRows);
}

void TDlgImportCustomer::ClearPreview()
{
    for (int r = 0; r < m_ui->lstPreview->rowCount(); ++r) {
        // Each cell gets a fresh empty item, so RefreshPreview can set text on item(r, c) without
        // checking for null.
        for (int c = 0; c < m_ui->lstPreview->columnCount(); ++c)
            m_ui->lstPreview->setItem(r, c, new QTableWidgetItem);
    }
}

void TDlgImportCustomer::SetLines(int lastRow)
{
    // For example, a last row of 100 gives 100 data rows with FStartRow 1 and 101 with FStartRow
    // 0; a negative count shows 0.
    m_ui->lblLines->setText(Lines(qMax(0, lastRow - FStartRow + 1)));
}

void TDlgImportCustomer::FileFailed(const QString &message)
{
    // The workbook is dropped along with the file name, so OK and the preview cannot use a file
    // that failed.
    m_book.reset();
    MsgInfo(message);
    m_ui->edtFileName->clear();
    m_ui->lblLines->clear();
}

void TDlgImportCustomer::btnSelectFileClick()
{
    const TTexts &t = Texts();
    TFileChooser::Request request;
    request.key = QStringLiteral("CustomerImport");
    request.caption = t.ChooseCaption;
    // The filter follows the source, so the standard text layout offers txt and csv files and the
    // others offer workbooks.
    request.filter = Source() == TCustomerImportSource::StdText ? t.TextFilter : t.ExcelFilter;
    const QString path = TFileChooser::Instance().OpenFileName(this, request);
    if (!path.isEmpty())
        SelectFile(path);
}

void TDlgImportCustomer::SelectFile(const QString &path)
{
    m_ui->edtFileName->setText(path);
    // Text files are checked synchronously on the GUI thread; workbooks are opened on the worker.
    if (Source() == TCustomerImportSource::StdText)
        OpenTextFile();
    else
        OpenExcelFile();
}

TTextImportOptions TDlgImportCustomer::TextOptions() const
{
    TTextImportOptions options;
    options.Encoding = TTextEncoding(m_ui->cmbEncoding->currentData().toInt());
    options.Delimiter = TTextDelimiter(m_ui->cmbDelimiter->currentData().toInt());
    return options;
}

void TDlgImportCustomer::ShowDetected(const TTextPreview &preview)
{
    // What the import will read with: what 自动 found, or the user's choice.
    const QString delimiter =
        preview.Delimiter == TTextDelimiter::Comma ? QStringLiteral("逗号分隔") : QStringLiteral("TAB分隔");
    m_ui->lblEncoding->setText(QStringLiteral("（%1，%2）").arg(TextEncodingName(preview.Encoding), delimiter));
}

void TDlgImportCustomer::OpenTextFile()
{
    m_ui->lblLines->clear();
    m_ui->lblEncoding->clear();
    // Only FStartRow + 1 records are asked for, enough to prove one data row exists; with a header
    // row that means 2.
    const TTextPreview preview = ReadImportTextPreview(m_ui->edtFileName->text(), FStartRow + 1, TextOptions());
    if (!preview.Opened) {
        FileFailed(Texts().CannotOpen);
        return;
    }
    // The preview's own error, when there is one, is shown in place of the plain no-data message.
    if (preview.Records.size() < FStartRow + 1) {
        FileFailed(preview.Error.isEmpty() ? Texts().NoData : preview.Error);
        return;
    }
    RefreshPreview();
}

void TDlgImportCustomer::OpenExcelFile()
{
    if (Source() == TCustomerImportSource::CustomExcel)
        ResetExcelColumns();
    m_ui->lblLines->clear();
    {
        const QSignalBlocker blocker(m_ui->cmbWorkSheets);
        m_ui->cmbWorkSheets->clear();
    }
    m_book.reset();
    // The worker writes its result into a shared TOpened and captures only that and the path,
    // never the dialog.
    struct TOpened
    {
        std::unique_ptr<TWorkbookReader> Book;
        QString Error;
    };
    auto opened = std::make_shared<TOpened>();
    const QString path = m_ui->edtFileName->text();
    SetBusy(true);
    m_job->Start(
        Texts().Opening,
        [opened, path](const TJobProgress &progress) {
            opened->Book = OpenWorkbook(path, opened->Error, progress);
            // Sheet 0 is also loaded on the worker so the GUI thread does not wait for it; a
            // failure shows up as Error.
            if (opened->Book && opened->Book->SheetCount() > 0 && !opened->Book->SelectSheet(0, progress))
                opened->Error = opened->Book->LastError();
        },
        [this, opened](bool cancelled) {
            SetBusy(false);
            if (cancelled) {
                // A cancelled open leaves no file name, so OK cannot be pressed for a half-read
                // file.
                m_ui->edtFileName->clear();
                return;
            }
            if (!opened->Book || !opened->Error.isEmpty()) {
                m_book.reset();
                MsgErr(Texts().OpenFailed);
                m_ui->edtFileName->clear();
                return;
            }
            // A sheet with only a header row has LastRow 0, which is below FStartRow 1, so it
            // counts as empty.
            if (opened->Book->SheetCount() == 0 || opened->Book->LastRow() < FStartRow) {
                FileFailed(Texts().NoData);
                return;
            }
            m_book = std::move(opened->Book);
            {
                // Blocked so that filling the list does not select sheet 0 a second time; the
                // worker already loaded it.
                const QSignalBlocker blocker(m_ui->cmbWorkSheets);
                for (int s = 0; s < m_book->SheetCount(); ++s)
                    m_ui->cmbWorkSheets->addItem(m_book->SheetName(s));
                m_ui->cmbWorkSheets->setCurrentIndex(0);
            }
            SetLines(m_book->LastRow());
            // The custom mapping needs the pick lists built from this sheet's columns; the
            // standard layouts only refresh the preview.
            if (Source() == TCustomerImportSource::CustomExcel)
                SheetChanged();
            else
                RefreshPreview();
        });
}

void TDlgImportCustomer::SheetChanged()
{
    SetLines(m_book->LastRow());
    ResetExcelColumns();
    // A negative first column means the sheet has no cells, so the pick lists keep only their
    // empty item.
    if (m_book->FirstCol() < 0)
        return;
    for (int b = m_book->FirstCol(); b <= m_book->LastCol(); ++b)
        m_keys << ImportColumnLetter(b);
    // The header texts name the columns in the pick list and map fields of the same title; a
    // title found in several columns maps to the last of them.
    for (int row = 0; row < m_defs.size(); ++row) {
        auto *combo = qobject_cast<QComboBox *>(m_ui->DBGridEh1->cellWidget(row, 1));
        // The blocker keeps the automatic choice from reaching MappingChanged, so m_mapping is set
        // directly and no repeated-column warning appears.
        const QSignalBlocker blocker(combo);
        for (int b = m_book->FirstCol(); b <= m_book->LastCol(); ++b) {
            const QString letter = ImportColumnLetter(b);
            const QString header = m_ui->chkFirstRow->isChecked() ? m_book->CellText(0, b) : QString();
            // Each item shows the letter plus the header in parentheses but stores only the
            // letter, which MappingChanged and ImportFields read.
            combo->addItem(header.isNull() || !m_ui->chkFirstRow->isChecked() ? letter : letter + u'(' + header + u')',
                           letter);
            // The header must equal the title exactly, so a header with an extra space is not
            // mapped automatically.
            if (m_ui->chkFirstRow->isChecked() && !TrimBlanks(header).isEmpty() && header == m_defs.at(row).Title) {
                combo->setCurrentIndex(combo->count() - 1);
                m_mapping[row] = letter;
            }
        }
    }
    RefreshPreview();
}

void TDlgImportCustomer::MappingChanged(int row)
{
    auto *combo = qobject_cast<QComboBox *>(m_ui->DBGridEh1->cellWidget(row, 1));
    const QString letter = combo->currentData().toString();
    // Choosing the empty item is always accepted; a letter is refused when another field already
    // uses it.
    if (!letter.isEmpty()) {
        for (int other = 0; other < m_mapping.size(); ++other) {
            if (other != row && m_mapping.at(other) == letter) {
                MsgWarn(Texts().RepeatedColumn);
                const QSignalBlocker blocker(combo);
                // The row's previous letter is restored, or the empty item when findData finds
                // nothing, with signals blocked so this handler does not run again.
                combo->setCurrentIndex(qMax(0, combo->findData(m_mapping.at(row))));
                return;
            }
        }
    }
    m_mapping[row] = letter;
    RefreshPreview();
}

// For the custom mapping the fields come from the mapped rows in definition order; the standard
// layouts load fixed fields, and only that load can fail.
bool TDlgImportCustomer::ImportFields(QList<TImportField> &fields)
{
    fields.clear();
    if (Source() == TCustomerImportSource::CustomExcel) {
        for (int row = 0; row < m_defs.size(); ++row) {
            if (!m_mapping.value(row).isEmpty())
                fields.append({m_defs.at(row).FieldName, ImportColumnIndex(m_mapping.at(row)), m_defs.at(row).IsDate});
        }
    } else {
        QString error;
        if (!LoadStdImportFields(m_dm, Source(), fields, error))
            return false;
    }
    return true;
}

void TDlgImportCustomer::RefreshPreview()
{
    ClearPreview();
    QList<TImportField> fields;
    // With no file, or no fields, the preview stays empty.
    if (m_ui->edtFileName->text().isEmpty() || !ImportFields(fields))
        return;
    QList<QStringList> lines;
    if (Source() == TCustomerImportSource::StdText) {
        // The text file is read again on each refresh, FStartRow + kPreviewRows records; with a
        // header row that is 4.
        const TTextPreview preview =
            ReadImportTextPreview(m_ui->edtFileName->text(), FStartRow + kPreviewRows, TextOptions());
        lines = preview.Records;
        ShowDetected(preview);
    } else if (!m_book || m_book->SelectedSheet() < 0) {
        return;
    }
    for (const TImportField &field : std::as_const(fields)) {
        int column = -1;
        // The preview column is found by field name; fields that are not among the definitions
        // show nothing.
        for (int c = 0; c < m_defs.size(); ++c) {
            if (m_defs.at(c).FieldName == field.FieldName)
                column = c;
        }
        if (column < 0)
            continue;
        for (int r = 0; r < kPreviewRows; ++r) {
            // Preview row r shows source row r + FStartRow, so the header row is never previewed.
            const int source = r + FStartRow;
            QString value;
            if (Source() == TCustomerImportSource::StdText) {
                if (source >= lines.size())
                    break;
                value = TrimBlanks(lines.at(source).value(field.Column));
            } else {
                if (m_book->LastRow() < source)
                    break;
                // Date fields go through ImportSheetDate, the mobile number through CellPlainText,
                // and other cells through CellText, each trimmed of blanks.
                value = field.IsDate ? ImportSheetDate(*m_book, source, field.Column)
                                     : TrimBlanks(field.FieldName == u"MobileNumber"
                                                      ? m_book->CellPlainText(source, field.Column)
                                                      : m_book->CellText(source, field.Column));
            }
            m_ui->lstPreview->item(r, column)->setText(value);
        }
    }
    // Each column as wide as its widest value (a mobile number, a date), never narrower than
    // at first.
    QTableWidget *grid = m_ui->lstPreview;
    for (int c = 0; c < grid->columnCount(); ++c) {
        grid->resizeColumnToContents(c);
        grid->setColumnWidth(c, qMax(kPreviewColumnWidth, grid->columnWidth(c)));
    }
}

void TDlgImportCustomer::btnOKClick()
{
    const TTexts &t = Texts();
    // The checks run in a fixed order: a file is chosen, at least one field is set, and the mobile
    // number is among the fields.
    if (m_ui->edtFileName->text().isEmpty()) {
        MsgWarn(t.ChooseFile);
        return;
    }
    if (!ImportFields(m_fields))
        return;
    if (m_fields.isEmpty()) {
        MsgWarn(t.SetColumns);
        return;
    }
    const bool hasMobile = std::any_of(m_fields.cbegin(), m_fields.cend(),
                                       [](const TImportField &field) { return field.FieldName == u"MobileNumber"; });
    if (!hasMobile) {
        MsgWarn(t.NeedMobile);
        return;
    }
    // A workbook source without an opened workbook stops here without a message.
    if (Source() != TCustomerImportSource::StdText && !m_book)
        return;
    // The elapsed time in the summary covers both reading and storing.
    m_started.start();
    auto rows = std::make_shared<TImportedRows>();
    const QString path = m_ui->edtFileName->text();
    const bool text = Source() == TCustomerImportSource::StdText;
    // The worker gets its own copies of everything it reads (the shared workbook pointer, the
    // fields, the options), so it never touches the dialog's members while running.
    const std::shared_ptr<const TWorkbookReader> book = m_book;
    const int startRow = FStartRow;
    const QList<TImportField> fields = m_fields;
    const TTextImportOptions options = TextOptions();
    SetBusy(true);
    m_job->Start(
        t.Importing,
        [rows, path, text, book, startRow, fields, options](const TJobProgress &progress) {
            *rows = text ? ReadImportTextFile(path, startRow, fields, progress, options)
                         : ReadImportSheet(book, startRow, fields, progress);
        },
        [this, rows](bool cancelled) {
            SetBusy(false);
            // Cancelling either the job or the reader itself ends the import with nothing stored.
            if (cancelled || rows->Cancelled)
                return;
            if (!rows->Error.isEmpty()) {
                MsgErr(rows->Error);
                return;
            }
            // The writer is given m_fields, which cannot change in between because SetBusy
            // disables OK and the source controls.
            auto writer = std::make_shared<TCustomerImportWriter>(m_dm, TypeId, m_fields, *rows);
            if (!writer->Begin()) {
                MsgErr(Texts().ImportFailed + writer->LastError());
                return;
            }
            // The rows go in from the event loop in chunks; the window-modal progress keeps
            // input away, and cancelling rolls back every row of this import. Removing repeated
            // numbers and the commit cannot stop half-way: the progress then says the rows are
            // being saved and offers no 取消 that would be ignored.
            TChunkedDrive how;
            how.label = Texts().Importing;
            how.objectName = QStringLiteral("pnlProgress");
            how.chunk = kStoreChunk;
            how.finishing = Texts().Saving;
            SetBusy(true);
            // The callback is mutable so that it can release writer and rows before the message is
            // shown.
            DriveChunkedJob(this, writer, how, [this, rows, writer](TChunkedEnd end) mutable {
                SetBusy(false);
                if (end == TChunkedEnd::Cancelled)
                    return;
                if (end == TChunkedEnd::Failed) {
                    MsgErr(Texts().ImportFailed + writer->LastError());
                    return;
                }
                // The summary reports the rows imported, the time taken, the total read, the
                // invalid rows and the duplicates the writer found.
                const QString message = ImportSucceededText(writer->Imported(), m_started.elapsed(), rows->Total,
                                                            rows->Invalid, writer->Duplicates());
                // The rows go before the dialog closes, which gives freed memory back.
                writer.reset();
                rows.reset();
                MsgInfo(message);
                // accept hides the dialog, and hideEvent then releases the workbook.
                accept();
            });
        });
}
