#include "gui/customers/DlgImportCustomer.h"

#include "gui/app/FileChooser.h"
#include "gui/widgets/FileDrop.h"
#include "gui/app/MessageService.h"
#include "core/db/DataModule.h"
#include "core/office/WorkbookReader.h"
#include "gui/widgets/Job.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

struct TTexts
{
    QString Caption = QStringLiteral("导入客户资料...");
    QString ChooseCaption = QStringLiteral("选择导入的文件...");
    // CSV files saved from Excel or a web shop are text files of the same layout.
    QString TextFilter = QStringLiteral("文本文件(*.txt *.csv)");
    QString ExcelFilter = QStringLiteral("Excel文件(*.xls *.xlsx)");
    QString CannotOpen = QStringLiteral("无法打开选择的文件！");
    QString NoData = QStringLiteral("选择的文件无数据！");
    QString OpenFailed = QStringLiteral("打开文件失败！");
    QString ChooseFile = QStringLiteral("请选择要导入的文件");
    QString SetColumns = QStringLiteral("请设置Excel对应列！");
    QString NeedMobile = QStringLiteral("手机号码列必须存在！");
    QString RepeatedColumn = QStringLiteral("对应的Excel列不能重复！");
    QString ImportFailed = QStringLiteral("导入失败>>");
    QString Opening = QStringLiteral("正在打开文件，请稍候...");
    QString Importing = QStringLiteral("正在导入客户资料，请稍候...");
    QString Saving = QStringLiteral("正在保存导入的客户资料，请稍候...");
    QString Fields = QStringLiteral("字段设置");
    QString Sample = QStringLiteral("文件示例");
    QString ExcelNotes =
        QStringLiteral("A 手机号码 | B 姓名 | C 称呼 | D 工作单位 | E 固定电话 | F QQ | G 生日 | H 地址 | I 备注\n\n"
                       "1、第一行为列名，导入时将被忽略，数据从第二行开始；\n"
                       "2、手机列必须有内容，否则将被识别为格式错误。");
    QString TextNotes = QStringLiteral("手机号码→姓名→称呼→工作单位→固定电话→QQ→生日→地址→备注（→ 为TAB）\n\n"
                                       "1、第一行为列名，导入时将被忽略，数据从第二行开始；\n"
                                       "2、手机列必须有内容，否则将被识别为格式错误；\n"
                                       "3、各字段之间用TAB间隔。\n"
                                       "4、也可以是逗号分隔的CSV文件（如Excel另存为的CSV），带引号的字段可含逗号和换行。");
};

const TTexts &Texts()
{
    static const TTexts texts;
    return texts;
}

constexpr int kPreviewRows = 3;
// Rows stored per turn of the event loop: a few milliseconds of work each.
constexpr int kStoreChunk = 5000;

QString Lines(int count)
{
    return QStringLiteral("共%1条数据").arg(count);
}

} // namespace

TDlgImportCustomer::TDlgImportCustomer(TDataModule1 &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    const TTexts &t = Texts();
    setObjectName(QStringLiteral("DlgImportCustomer"));
    setWindowTitle(t.Caption);
    resize(640, 640);

    m_optExcel = new QRadioButton(QStringLiteral("标准Excel文件"), this);
    m_optExcel->setObjectName(QStringLiteral("optExcel"));
    m_optText = new QRadioButton(QStringLiteral("标准文本文件"), this);
    m_optText->setObjectName(QStringLiteral("optText"));
    m_optCustom = new QRadioButton(QStringLiteral("自定义Excel文件"), this);
    m_optCustom->setObjectName(QStringLiteral("optCustom"));
    auto *sources = new QButtonGroup(this);
    for (QRadioButton *button : {m_optExcel, m_optText, m_optCustom})
        sources->addButton(button);
    auto *sourceRow = new QHBoxLayout;
    sourceRow->addWidget(m_optExcel);
    sourceRow->addWidget(m_optText);
    sourceRow->addWidget(m_optCustom);
    sourceRow->addStretch();

    m_edtFileName = new QLineEdit(this);
    m_edtFileName->setObjectName(QStringLiteral("edtFileName"));
    m_edtFileName->setReadOnly(true);
    m_btnSelectFile = new QPushButton(QStringLiteral("..."), this);
    m_btnSelectFile->setObjectName(QStringLiteral("btnSelectFile"));
    m_btnSelectFile->setToolTip(QStringLiteral("选择文件"));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("文件"), this));
    fileRow->addWidget(m_edtFileName, 1);
    fileRow->addWidget(m_btnSelectFile);
    m_chkFirstRow = new QCheckBox(QStringLiteral("第一行为列名，数据从第二行开始"), this);
    m_chkFirstRow->setObjectName(QStringLiteral("chkFirstRow"));
    m_chkFirstRow->setChecked(true);
    m_lblLines = new QLabel(this);
    m_lblLines->setObjectName(QStringLiteral("lblLines"));
    m_lblLines->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *firstRow = new QHBoxLayout;
    firstRow->addWidget(m_chkFirstRow);
    firstRow->addWidget(m_lblLines, 1);

    // Text files only: the encoding and separator found in the file, and the user's override.
    m_textOptions = new QWidget(this);
    m_cmbEncoding = new QComboBox(m_textOptions);
    m_cmbEncoding->setObjectName(QStringLiteral("cmbEncoding"));
    for (const TTextEncoding encoding : {TTextEncoding::Auto, TTextEncoding::Gbk, TTextEncoding::Utf8})
        m_cmbEncoding->addItem(TextEncodingName(encoding), int(encoding));
    m_cmbEncoding->addItem(QStringLiteral("UTF-16"), int(TTextEncoding::Utf16LE));
    m_cmbDelimiter = new QComboBox(m_textOptions);
    m_cmbDelimiter->setObjectName(QStringLiteral("cmbDelimiter"));
    for (const TTextDelimiter delimiter : {TTextDelimiter::Auto, TTextDelimiter::Tab, TTextDelimiter::Comma})
        m_cmbDelimiter->addItem(TextDelimiterName(delimiter), int(delimiter));
    m_lblEncoding = new QLabel(m_textOptions);
    m_lblEncoding->setObjectName(QStringLiteral("lblEncoding"));
    auto *encodingLabel = new QLabel(QStringLiteral("编码(&E)："), m_textOptions);
    encodingLabel->setBuddy(m_cmbEncoding);
    auto *delimiterLabel = new QLabel(QStringLiteral("分隔符(&D)："), m_textOptions);
    delimiterLabel->setBuddy(m_cmbDelimiter);
    auto *optionsRow = new QHBoxLayout(m_textOptions);
    optionsRow->setContentsMargins(0, 0, 0, 0);
    optionsRow->addWidget(encodingLabel);
    optionsRow->addWidget(m_cmbEncoding);
    optionsRow->addSpacing(12);
    optionsRow->addWidget(delimiterLabel);
    optionsRow->addWidget(m_cmbDelimiter);
    optionsRow->addSpacing(12);
    optionsRow->addWidget(m_lblEncoding, 1);

    m_grpSetting = new QGroupBox(this);
    m_grpSetting->setObjectName(QStringLiteral("grpSetting"));
    m_settingPages = new QStackedWidget(m_grpSetting);
    auto *customPage = new QWidget(m_settingPages);
    m_cmbWorkSheets = new QComboBox(customPage);
    m_cmbWorkSheets->setObjectName(QStringLiteral("cmbWorkSheets"));
    m_gridMapping = new QTableWidget(0, 2, customPage);
    m_gridMapping->setObjectName(QStringLiteral("DBGridEh1"));
    m_gridMapping->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("Excel对应列")});
    m_gridMapping->setColumnWidth(0, 200);
    m_gridMapping->setColumnWidth(1, 160);
    m_gridMapping->verticalHeader()->hide();
    m_gridMapping->horizontalHeader()->setStretchLastSection(true);
    m_gridMapping->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *customLayout = new QGridLayout(customPage);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customLayout->addWidget(new QLabel(QStringLiteral("工作表(Sheet)："), customPage), 0, 0);
    customLayout->addWidget(m_cmbWorkSheets, 0, 1);
    customLayout->addWidget(m_gridMapping, 1, 0, 1, 2);
    m_lblSample = new QLabel(m_settingPages);
    m_lblSample->setObjectName(QStringLiteral("lblSample"));
    m_lblSample->setWordWrap(true);
    m_lblSample->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_settingPages->addWidget(customPage);
    m_settingPages->addWidget(m_lblSample);
    (new QVBoxLayout(m_grpSetting))->addWidget(m_settingPages);

    auto *grpPreview = new QGroupBox(QStringLiteral("数据预览（前3行）"), this);
    m_lstPreview = new QTableWidget(grpPreview);
    m_lstPreview->setObjectName(QStringLiteral("lstPreview"));
    m_lstPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lstPreview->verticalHeader()->hide();
    m_lstPreview->setFixedHeight(150);
    (new QVBoxLayout(grpPreview))->addWidget(m_lstPreview);

    auto *buttons = new QDialogButtonBox(this);
    m_btnOK = buttons->addButton(QStringLiteral("导入(&O)"), QDialogButtonBox::AcceptRole);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    QPushButton *cancel = m_btnCancel = buttons->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(sourceRow);
    layout->addLayout(fileRow);
    layout->addLayout(firstRow);
    layout->addWidget(m_textOptions);
    layout->addWidget(m_grpSetting, 1);
    layout->addWidget(grpPreview);
    layout->addWidget(buttons);

    m_job = new TJob(this);
    connect(m_btnOK, &QPushButton::clicked, this, &TDlgImportCustomer::btnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnSelectFile, &QPushButton::clicked, this, &TDlgImportCustomer::btnSelectFileClick);
    for (QRadioButton *button : {m_optExcel, m_optText, m_optCustom}) {
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                SourceChanged();
        });
    }
    connect(m_chkFirstRow, &QCheckBox::toggled, this, [this](bool on) {
        FStartRow = on ? 1 : 0;
        if (m_book && m_book->SelectedSheet() >= 0)
            SetLines(m_book->LastRow());
        RefreshPreview();
    });
    for (QComboBox *combo : {m_cmbEncoding, m_cmbDelimiter}) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            if (Source() == TCustomerImportSource::StdText)
                RefreshPreview();
        });
    }
    connect(m_cmbWorkSheets, &QComboBox::currentIndexChanged, this, [this](int index) {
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
    Reset();
    QDialog::showEvent(event);
    if (m_presetFile.isEmpty())
        return;
    if (!IsWorkbookFile(m_presetFile))
        m_optText->setChecked(true);
    SelectFile(m_presetFile);
}

void TDlgImportCustomer::hideEvent(QHideEvent *event)
{
    // A workbook of 200,000 rows holds well over 100 MB; nothing of it is needed until the
    // next showing, which starts over anyway.
    m_book.reset();
    {
        const QSignalBlocker blocker(m_cmbWorkSheets);
        m_cmbWorkSheets->clear();
    }
    m_edtFileName->clear();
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
    for (QWidget *w : std::initializer_list<QWidget *>{m_optExcel, m_optText, m_optCustom, m_btnSelectFile,
                                                       m_cmbWorkSheets, m_gridMapping, m_textOptions, m_btnOK,
                                                       m_btnCancel})
        w->setEnabled(!busy);
    m_chkFirstRow->setEnabled(!busy && Source() == TCustomerImportSource::CustomExcel);
}

void TDlgImportCustomer::reject()
{
    if (!m_busy)
        QDialog::reject();
}

void TDlgImportCustomer::Reset()
{
    m_lstPreview->clear();
    m_lstPreview->setRowCount(0);
    m_lstPreview->setColumnCount(0);
    QString error;
    LoadImportFieldDefs(m_dm, m_defs, error);
    if (m_optCustom->isChecked())
        SourceChanged();
    else
        m_optCustom->setChecked(true);
}

TCustomerImportSource TDlgImportCustomer::Source() const
{
    if (m_optExcel->isChecked())
        return TCustomerImportSource::StdExcel;
    if (m_optText->isChecked())
        return TCustomerImportSource::StdText;
    return TCustomerImportSource::CustomExcel;
}

void TDlgImportCustomer::SourceChanged()
{
    const TTexts &t = Texts();
    m_book.reset();
    {
        const QSignalBlocker blocker(m_cmbWorkSheets);
        m_cmbWorkSheets->clear();
    }
    m_edtFileName->clear();
    m_lblLines->clear();
    m_lblEncoding->clear();
    m_textOptions->setVisible(Source() == TCustomerImportSource::StdText);
    {
        const QSignalBlocker encodingBlocker(m_cmbEncoding);
        const QSignalBlocker delimiterBlocker(m_cmbDelimiter);
        m_cmbEncoding->setCurrentIndex(0);
        m_cmbDelimiter->setCurrentIndex(0);
    }
    if (Source() == TCustomerImportSource::CustomExcel) {
        m_settingPages->setCurrentIndex(0);
        m_grpSetting->setTitle(t.Fields);
        m_chkFirstRow->setEnabled(true);
        ResetExcelColumns();
        BuildPreviewColumns();
    } else {
        m_settingPages->setCurrentIndex(1);
        m_lblSample->setText(Source() == TCustomerImportSource::StdText ? t.TextNotes : t.ExcelNotes);
        m_grpSetting->setTitle(t.Sample);
        m_chkFirstRow->setChecked(true);
        m_chkFirstRow->setEnabled(false);
        FStartRow = 1;
        BuildPreviewColumns();
        ClearPreview();
    }
}

void TDlgImportCustomer::ResetExcelColumns()
{
    m_keys.clear();
    m_mapping = QStringList(m_defs.size(), QString());
    m_gridMapping->setRowCount(int(m_defs.size()));
    for (int row = 0; row < m_defs.size(); ++row) {
        auto *title = new QTableWidgetItem(m_defs.at(row).Title);
        m_gridMapping->setItem(row, 0, title);
        auto *combo = new QComboBox(m_gridMapping);
        combo->setObjectName(QStringLiteral("cmbExcelColumn_%1").arg(m_defs.at(row).FieldName));
        combo->addItem(QString(), QString());
        connect(combo, &QComboBox::currentIndexChanged, this, [this, row] { MappingChanged(row); });
        m_gridMapping->setCellWidget(row, 1, combo);
    }
    ClearPreview();
}

void TDlgImportCustomer::BuildPreviewColumns()
{
    if (m_lstPreview->columnCount() > 0)
        return;
    QStringList titles;
    for (const TImportFieldDef &def : std::as_const(m_defs))
        titles << def.Title;
    m_lstPreview->setColumnCount(int(titles.size()));
    m_lstPreview->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < titles.size(); ++c)
        m_lstPreview->setColumnWidth(c, 80);
    if (!titles.isEmpty())
        m_lstPreview->setRowCount(kPreviewRows);
}

void TDlgImportCustomer::ClearPreview()
{
    for (int r = 0; r < m_lstPreview->rowCount(); ++r) {
        for (int c = 0; c < m_lstPreview->columnCount(); ++c)
            m_lstPreview->setItem(r, c, new QTableWidgetItem);
    }
}

void TDlgImportCustomer::SetLines(int lastRow)
{
    m_lblLines->setText(Lines(qMax(0, lastRow - FStartRow + 1)));
}

void TDlgImportCustomer::FileFailed(const QString &message)
{
    m_book.reset();
    MsgInfo(message);
    m_edtFileName->clear();
    m_lblLines->clear();
}

void TDlgImportCustomer::btnSelectFileClick()
{
    const TTexts &t = Texts();
    TFileChooser::Request request;
    request.key = QStringLiteral("CustomerImport");
    request.caption = t.ChooseCaption;
    request.filter = Source() == TCustomerImportSource::StdText ? t.TextFilter : t.ExcelFilter;
    const QString path = TFileChooser::Instance().OpenFileName(this, request);
    if (!path.isEmpty())
        SelectFile(path);
}

void TDlgImportCustomer::SelectFile(const QString &path)
{
    m_edtFileName->setText(path);
    if (Source() == TCustomerImportSource::StdText)
        OpenTextFile();
    else
        OpenExcelFile();
}

TTextImportOptions TDlgImportCustomer::TextOptions() const
{
    TTextImportOptions options;
    options.Encoding = TTextEncoding(m_cmbEncoding->currentData().toInt());
    options.Delimiter = TTextDelimiter(m_cmbDelimiter->currentData().toInt());
    return options;
}

void TDlgImportCustomer::ShowDetected(const TTextPreview &preview)
{
    // What the import will read with: what 自动 found, or the user's choice.
    const QString delimiter =
        preview.Delimiter == TTextDelimiter::Comma ? QStringLiteral("逗号分隔") : QStringLiteral("TAB分隔");
    m_lblEncoding->setText(QStringLiteral("（%1，%2）").arg(TextEncodingName(preview.Encoding), delimiter));
}

void TDlgImportCustomer::OpenTextFile()
{
    m_lblLines->clear();
    m_lblEncoding->clear();
    const TTextPreview preview = ReadImportTextPreview(m_edtFileName->text(), FStartRow + 1, TextOptions());
    if (!preview.Opened) {
        FileFailed(Texts().CannotOpen);
        return;
    }
    if (preview.Records.size() < FStartRow + 1) {
        FileFailed(Texts().NoData);
        return;
    }
    RefreshPreview();
}

void TDlgImportCustomer::OpenExcelFile()
{
    if (Source() == TCustomerImportSource::CustomExcel)
        ResetExcelColumns();
    m_lblLines->clear();
    {
        const QSignalBlocker blocker(m_cmbWorkSheets);
        m_cmbWorkSheets->clear();
    }
    m_book.reset();
    struct TOpened
    {
        std::unique_ptr<TWorkbookReader> Book;
        QString Error;
    };
    auto opened = std::make_shared<TOpened>();
    const QString path = m_edtFileName->text();
    SetBusy(true);
    m_job->Start(
        Texts().Opening,
        [opened, path](const TJobProgress &progress) {
            opened->Book = OpenWorkbook(path, opened->Error, progress);
            if (opened->Book && opened->Book->SheetCount() > 0 && !opened->Book->SelectSheet(0, progress))
                opened->Error = opened->Book->LastError();
        },
        [this, opened](bool cancelled) {
            SetBusy(false);
            if (cancelled) {
                m_edtFileName->clear();
                return;
            }
            if (!opened->Book || !opened->Error.isEmpty()) {
                m_book.reset();
                MsgErr(Texts().OpenFailed);
                m_edtFileName->clear();
                return;
            }
            if (opened->Book->SheetCount() == 0 || opened->Book->LastRow() < FStartRow) {
                FileFailed(Texts().NoData);
                return;
            }
            m_book = std::move(opened->Book);
            {
                const QSignalBlocker blocker(m_cmbWorkSheets);
                for (int s = 0; s < m_book->SheetCount(); ++s)
                    m_cmbWorkSheets->addItem(m_book->SheetName(s));
                m_cmbWorkSheets->setCurrentIndex(0);
            }
            SetLines(m_book->LastRow());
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
    if (m_book->FirstCol() < 0)
        return;
    for (int b = m_book->FirstCol(); b <= m_book->LastCol(); ++b)
        m_keys << ImportColumnLetter(b);
    // The header texts name the columns in the pick list and map fields of the same title; a
    // title found in several columns maps to the last of them.
    for (int row = 0; row < m_defs.size(); ++row) {
        auto *combo = qobject_cast<QComboBox *>(m_gridMapping->cellWidget(row, 1));
        const QSignalBlocker blocker(combo);
        for (int b = m_book->FirstCol(); b <= m_book->LastCol(); ++b) {
            const QString letter = ImportColumnLetter(b);
            const QString header = m_chkFirstRow->isChecked() ? m_book->CellText(0, b) : QString();
            combo->addItem(header.isNull() || !m_chkFirstRow->isChecked() ? letter : letter + u'(' + header + u')',
                           letter);
            if (m_chkFirstRow->isChecked() && !TrimBlanks(header).isEmpty() && header == m_defs.at(row).Title) {
                combo->setCurrentIndex(combo->count() - 1);
                m_mapping[row] = letter;
            }
        }
    }
    RefreshPreview();
}

void TDlgImportCustomer::MappingChanged(int row)
{
    auto *combo = qobject_cast<QComboBox *>(m_gridMapping->cellWidget(row, 1));
    const QString letter = combo->currentData().toString();
    if (!letter.isEmpty()) {
        for (int other = 0; other < m_mapping.size(); ++other) {
            if (other != row && m_mapping.at(other) == letter) {
                MsgWarn(Texts().RepeatedColumn);
                const QSignalBlocker blocker(combo);
                combo->setCurrentIndex(qMax(0, combo->findData(m_mapping.at(row))));
                return;
            }
        }
    }
    m_mapping[row] = letter;
    RefreshPreview();
}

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
    if (m_edtFileName->text().isEmpty() || !ImportFields(fields))
        return;
    QList<QStringList> lines;
    if (Source() == TCustomerImportSource::StdText) {
        const TTextPreview preview =
            ReadImportTextPreview(m_edtFileName->text(), FStartRow + kPreviewRows, TextOptions());
        lines = preview.Records;
        ShowDetected(preview);
    } else if (!m_book || m_book->SelectedSheet() < 0) {
        return;
    }
    for (const TImportField &field : std::as_const(fields)) {
        int column = -1;
        for (int c = 0; c < m_defs.size(); ++c) {
            if (m_defs.at(c).FieldName == field.FieldName)
                column = c;
        }
        if (column < 0)
            continue;
        for (int r = 0; r < kPreviewRows; ++r) {
            const int source = r + FStartRow;
            QString value;
            if (Source() == TCustomerImportSource::StdText) {
                if (source >= lines.size())
                    break;
                value = TrimBlanks(lines.at(source).value(field.Column));
            } else {
                if (m_book->LastRow() < source)
                    break;
                value = field.IsDate ? ImportSheetDate(*m_book, source, field.Column)
                                     : TrimBlanks(m_book->CellText(source, field.Column));
            }
            m_lstPreview->item(r, column)->setText(value);
        }
    }
}

void TDlgImportCustomer::btnOKClick()
{
    const TTexts &t = Texts();
    if (m_edtFileName->text().isEmpty()) {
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
    if (Source() != TCustomerImportSource::StdText && !m_book)
        return;
    m_started.start();
    auto rows = std::make_shared<TImportedRows>();
    const QString path = m_edtFileName->text();
    const bool text = Source() == TCustomerImportSource::StdText;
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
            if (cancelled || rows->Cancelled)
                return;
            if (!rows->Error.isEmpty()) {
                MsgErr(rows->Error);
                return;
            }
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
            DriveChunkedJob(this, writer, how, [this, rows, writer](TChunkedEnd end) mutable {
                SetBusy(false);
                if (end == TChunkedEnd::Cancelled)
                    return;
                if (end == TChunkedEnd::Failed) {
                    MsgErr(Texts().ImportFailed + writer->LastError());
                    return;
                }
                const QString message = ImportSucceededText(writer->Imported(), m_started.elapsed(), rows->Total,
                                                            rows->Invalid, writer->Duplicates());
                // The rows go before the dialog closes, which gives freed memory back.
                writer.reset();
                rows.reset();
                MsgInfo(message);
                accept();
            });
        });
}
