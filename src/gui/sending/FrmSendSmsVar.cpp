/*
 * Sends one text with {variable} placeholders to many recipients, filling each message from the
 * columns of that recipient's row. The rows come either from customer info or from an Excel
 * workbook. Choosing a source closes the recipient model, sets the variable list, prepares the
 * source's table when the source is customer info, and opens the model on that table again.
 * TSendOptions runs the text, product, timer and survey controls, and TSendRun runs the send with
 * the three input groups handed to it. The recipient label and the character and unit label are
 * worked out again after each change to the rows, the text or the grid's current row.
 */
#include "gui/sending/FrmSendSmsVar.h"

#include "gui/sending/DlgSmsVarPreview.h"
#include "ui_FrmSendSmsVar.h"

#include "gui/widgets/FileChooser.h"
#include "gui/widgets/MessageService.h"

#include "core/app/Common.h"
#include "core/db/DataModule.h"
#include "core/gateway/SmsInterface.h"
#include "core/optout/OptoutStore.h"
#include "core/sending/NumberPaste.h"
#include "core/sending/SendRecordStore.h"
#include "core/sending/SendTexts.h"
#include "core/sending/VarRecipients.h"
#include "core/sending/VarRecipientsModel.h"
#include "core/sending/VarWorkbook.h"
#include "gui/widgets/FileDrop.h"
#include "gui/widgets/SelectedRows.h"
#include "gui/widgets/SendKeys.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTabWidget>
#include <QTextCursor>

namespace {

// The tab's texts, each written once.
namespace Text {
const auto ConfirmClear = u"确认要删除所有手机号码吗？";
const auto ConfirmDelete = u"确认要删除选中的手机号码吗？";
} // namespace Text

// Default width in pixels of the recipient grid's columns.
constexpr int kColumnWidth = 100;

} // namespace

// The order of setup matters. setupUi comes first because every step below uses its widgets, and
// m_options is built before m_run because the run holds a reference to it.
TFrmSendSmsVar::TFrmSendSmsVar(TDataModule1 &dm, TSmsInterface &sms, ITemplatePicker *templates, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_templates(templates), m_ui(std::make_unique<Ui::FrmSendSmsVar>())
{
    m_ui->setupUi(this);
    auto *ui = m_ui.get();

    // One object serves the text box, template button, product box, remaining count label and the
    // timer and survey controls.
    m_options = std::make_unique<TSendOptions>(
        sms, TSendOptionControls{ui->edtSmsNoteVar, ui->btnInsertShortSmsNoteVar, ui->cmbSmsProductVar,
                                 ui->lblProductRemainVar, ui->chkTimerSendVar, ui->dtTimerSendVar, ui->tmTimerSendVar,
                                 ui->chkSmsInvestVar, ui->edtInvestReplysVar});
    const QList<QWidget *> inputs{ui->grpSmsNoteVar, ui->grpSendOptionsVar, ui->grpNumbersVar};
    m_run = std::make_unique<TSendRun>(dm, sms, *m_options, inputs, [] {});
    // The run's signals are passed on as this tab's own, so the sending page listens to the tab
    // alone.
    connect(m_run.get(), &TSendRun::ProgressChanged, this, &TFrmSendSmsVar::ProgressChanged);
    connect(m_run.get(), &TSendRun::SendCountsChanged, this, &TFrmSendSmsVar::SendCountsChanged);
    connect(m_run.get(), &TSendRun::SummaryReady, this, &TFrmSendSmsVar::SummaryReady);
    connect(m_run.get(), &TSendRun::Ended, this, &TFrmSendSmsVar::SendEnded);

    m_model = new TVarRecipientsModel(dm, this);
    // Whoever refills the list (the reminder page fills it from today's customers), the count
    // under it follows.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TFrmSendSmsVar::ShowRecipientCount);
    // setModel gives the view a new selection model, so the currentRowChanged connection further
    // down must come after this line.
    ui->DBGridEhVar->setModel(m_model);
    // A send refused after it left listed numbers out took their rows from the table: the
    // view shows what is left.
    connect(&m_run->Session(), &TSendSession::Finished, this, [this](const TSendResult &result) {
        if (result.Result == TSendResult::End::Refused && result.OptoutCount > 0) {
            m_model->Reload(); // counts again as it resets
            edtSmsNoteVarChange();
        }
    });
    // The row height is the font's line height plus 6 pixels; a 17-pixel font gives 23-pixel rows.
    ui->DBGridEhVar->verticalHeader()->setDefaultSectionSize(ui->DBGridEhVar->fontMetrics().height() + 6);
    ui->DBGridEhVar->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    // Typed characters are limited to digits; an input method would bypass the key filter.
    ui->edtInvestReplysVar->setAttribute(Qt::WA_InputMethodEnabled, false);
    // eventFilter drops the printable non-digit key presses that reach this box.
    ui->edtInvestReplysVar->installEventFilter(this);
    BuildMenus();

    connect(ui->optFromCustomerInfoVar, &QRadioButton::clicked, this, &TFrmSendSmsVar::optFromCustomerInfoVarClick);
    // Both radio buttons lead to the same slot, which reads which of them is checked.
    connect(ui->optFromExcelFileVar, &QRadioButton::clicked, this, &TFrmSendSmsVar::optFromCustomerInfoVarClick);
    connect(ui->edtExcelFileVar, &QLineEdit::textChanged, this, &TFrmSendSmsVar::edtExcelFileVarChange);
    connect(ui->btnSelectExcelFileVar, &QToolButton::clicked, this, &TFrmSendSmsVar::btnSelectExcelFileVarClick);
    connect(ui->btnReloadExcelFileVar, &QPushButton::clicked, this, &TFrmSendSmsVar::btnReloadExcelFileVarClick);
    connect(ui->lstSmsVars, &QListWidget::itemDoubleClicked, this, &TFrmSendSmsVar::lstSmsVarsDblClick);
    connect(ui->edtSmsNoteVar, &QPlainTextEdit::textChanged, this, &TFrmSendSmsVar::edtSmsNoteVarChange);
    connect(ui->cmbSmsProductVar, &QComboBox::currentIndexChanged, this, &TFrmSendSmsVar::cmbSmsProductVarChange);
    connect(ui->chkTimerSendVar, &QCheckBox::toggled, this, &TFrmSendSmsVar::chkTimerSendVarClick);
    connect(ui->chkSmsInvestVar, &QCheckBox::toggled, this, &TFrmSendSmsVar::chkSmsInvestVarClick);
    connect(ui->btnClearNumbersVar, &QPushButton::clicked, this, &TFrmSendSmsVar::btnClearNumbersVarClick);
    connect(ui->btnDeleteNumbersVar, &QPushButton::clicked, this, &TFrmSendSmsVar::btnDeleteNumbersVarClick);
    connect(ui->btnSmsPreview, &QPushButton::clicked, this, &TFrmSendSmsVar::btnSmsPreviewClick);
    connect(ui->btnInsertShortSmsNoteVar, &QPushButton::clicked, this, &TFrmSendSmsVar::btnInsertShortSmsNoteVarClick);
    connect(ui->btnClearSmsNoteVar, &QPushButton::clicked, this, &TFrmSendSmsVar::btnClearSmsNoteVarClick);
    connect(ui->btnSendSmsVar, &QPushButton::clicked, this, &TFrmSendSmsVar::btnSendSmsVarClick);
    SendOnCtrlEnter(ui->edtSmsNoteVar, ui->btnSendSmsVar);
    // Workbook files dropped on the tab or on the grid go to DropWorkbook.
    for (QWidget *target : {static_cast<QWidget *>(this), static_cast<QWidget *>(ui->DBGridEhVar)})
        AcceptFileDrops(target, kWorkbookSuffixes, [this](const QString &file) { DropWorkbook(file); });
    // The text counter follows the recipient row the grid is on.
    connect(ui->DBGridEhVar->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFrmSendSmsVar::edtSmsNoteVarChange);

    // This only sets whether the file controls are enabled for the checked source; no recipients
    // are opened here.
    UpdateSourceControls();
}

TFrmSendSmsVar::~TFrmSendSmsVar() = default;

// Builds two context menus, one for the variable list and one for the recipient grid. The item
// views report the click in viewport coordinates, so the position is mapped from the viewport to
// place the menu.
void TFrmSendSmsVar::BuildMenus()
{
    m_popupMenuSmsVars = new QMenu(this);
    m_popupMenuSmsVars->setObjectName(QStringLiteral("popupMenuSmsVars"));
    QAction *insert = m_popupMenuSmsVars->addAction(QStringLiteral("插入到短信内容"));
    insert->setObjectName(QStringLiteral("mnuInsertSmsVar"));
    // The menu entry reuses the double-click slot, which acts on the list's current selected item.
    connect(insert, &QAction::triggered, this, &TFrmSendSmsVar::lstSmsVarsDblClick);
    m_ui->lstSmsVars->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui->lstSmsVars, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popupMenuSmsVars->popup(m_ui->lstSmsVars->viewport()->mapToGlobal(pos)); });

    m_popupMenuNumbersVar = new QMenu(this);
    m_popupMenuNumbersVar->setObjectName(QStringLiteral("popupMenuNumbersVar"));
    QAction *clear = m_popupMenuNumbersVar->addAction(QStringLiteral("清除所有号码"));
    clear->setObjectName(QStringLiteral("mnuClearNumbersVar"));
    connect(clear, &QAction::triggered, this, &TFrmSendSmsVar::btnClearNumbersVarClick);
    QAction *remove = m_popupMenuNumbersVar->addAction(QStringLiteral("删除选中号码"));
    remove->setObjectName(QStringLiteral("mnuDeleteNumbersVar"));
    connect(remove, &QAction::triggered, this, &TFrmSendSmsVar::btnDeleteNumbersVarClick);
    m_ui->DBGridEhVar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui->DBGridEhVar, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_popupMenuNumbersVar->popup(m_ui->DBGridEhVar->viewport()->mapToGlobal(pos));
    });
}

// ---------------------------------------------------------------------------------------------
// Source and recipients

bool TFrmSendSmsVar::FromCustomers() const
{
    return m_ui->optFromCustomerInfoVar->isChecked();
}

QString TFrmSendSmsVar::TableName() const
{
    // The recipient table that belongs to the checked source.
    return FromCustomers() ? TVarRecipients::CustomerTable() : TVarRecipients::ExcelTable();
}

// Variable names in list order; they are the placeholders of the text and the columns handed to
// the model.
QStringList TFrmSendSmsVar::Variables() const
{
    QStringList list;
    for (int i = 0; i < m_ui->lstSmsVars->count(); ++i)
        list.append(m_ui->lstSmsVars->item(i)->text());
    return list;
}

int TFrmSendSmsVar::RecipientCount() const
{
    // 0 while the model is closed; otherwise the table's row count, including unsubscribed rows.
    return m_model->IsOpen() ? TVarRecipients::Count(m_dm, m_model->Table()) : 0;
}

void TFrmSendSmsVar::SetVariables(const QStringList &variables)
{
    m_ui->lstSmsVars->clear();
    m_ui->lstSmsVars->addItems(variables);
}

void TFrmSendSmsVar::UpdateSourceControls()
{
    const bool excel = !FromCustomers();
    m_ui->edtExcelFileVar->setEnabled(excel);
    m_ui->btnSelectExcelFileVar->setEnabled(excel);
    m_ui->btnReloadExcelFileVar->setEnabled(excel);
}

// The model is closed before the source's table is prepared and opened again afterwards. For
// customer info the customer fields are both the variable list and the table's columns. For Excel
// the list is emptied and the workbook in the path box is loaded; with an empty path the model
// stays closed.
void TFrmSendSmsVar::optFromCustomerInfoVarClick()
{
    UpdateSourceControls();
    if (FromCustomers()) {
        emit CustomersPanelWanted(true);
        CloseRecipients();
        const QStringList fields = TVarRecipients::CustomerFields();
        SetVariables(fields);
        TSendRecordStore(m_dm).CreateSmsVarTempTable(TVarRecipients::CustomerTable(), fields);
        OpenRecipients();
    } else {
        emit CustomersPanelWanted(false);
        CloseRecipients();
        SetVariables({});
        edtExcelFileVarChange();
    }
}

// False for the Excel source, which is left untouched. For customer info the source is set up when
// the variable list is still empty, unless a send is running; the result is then true.
bool TFrmSendSmsVar::Activated()
{
    if (!FromCustomers())
        return false;
    if (m_ui->lstSmsVars->count() == 0 && !IsSending())
        optFromCustomerInfoVarClick();
    return true;
}

void TFrmSendSmsVar::OpenRecipients()
{
    // The model's reset updates the recipient label; the text counter follows because the first
    // row may have changed.
    m_model->Open(TableName(), Variables()); // counts as it resets
    edtSmsNoteVarChange();
}

void TFrmSendSmsVar::CloseRecipients()
{
    m_model->Close();
    // The label reads 0 at once for the closed model.
    m_ui->lblNumberCountVar->setText(S(CommonTexts::NumberCount).arg(0));
    edtSmsNoteVarChange();
}

void TFrmSendSmsVar::UniQuerySmsVarAfterOpen()
{
    // Refreshes both labels after the rows have changed.
    ShowRecipientCount();
    edtSmsNoteVarChange();
}

void TFrmSendSmsVar::ShowRecipientCount()
{
    // The count says whom a send would reach: rows whose number is on the unsubscribe list are
    // left out by the send, so they are not counted here either.
    int rows = 0;
    int listed = 0;
    // If the unsubscribe lookup fails, the plain row count is shown with nothing left out. For
    // example, 120 rows with 5 listed show 115 plus the note for 5; a closed model shows 0.
    if (m_model->IsOpen() && !TOptoutStore(m_dm.Db(), m_dm.UserId).CountVarRows(m_model->Table(), rows, listed)) {
        rows = RecipientCount();
        listed = 0;
    }
    QString text = S(CommonTexts::NumberCount).arg(rows - listed);
    if (listed > 0)
        text += TOptoutStore::LeftOutNote(listed);
    m_ui->lblNumberCountVar->setText(text);
}

void TFrmSendSmsVar::edtExcelFileVarChange()
{
    // Returns early for the customer source or while sending. Returning on an empty path also ends
    // the textChanged call that the clear at the bottom causes.
    if (FromCustomers() || IsSending())
        return;
    const QString path = m_ui->edtExcelFileVar->text();
    if (path.isEmpty())
        return;
    // The wait cursor is restored on both paths before any message box opens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CloseRecipients();
    SetVariables({});
    const TVarWorkbookLoad load = LoadVarWorkbook(m_dm, path);
    if (load.Result == TVarWorkbookLoad::Status::Ok) {
        SetVariables(load.Variables);
        OpenRecipients();
        QApplication::restoreOverrideCursor();
        return;
    }
    QApplication::restoreOverrideCursor();
    if (load.Result == TVarWorkbookLoad::Status::NotMobileFirst)
        MsgWarn(load.Message());
    else
        MsgErr(load.Message());
    // A workbook that fails to load leaves the path box empty and the model closed.
    m_ui->edtExcelFileVar->clear();
}

void TFrmSendSmsVar::btnSelectExcelFileVarClick()
{
    TFileChooser::Request request;
    request.key = QStringLiteral("SendVarWorkbook");
    request.caption = S(CommonTexts::ChooseImportFile);
    request.filter = S(CommonTexts::ExcelFiles);
    // A cancelled choice returns an empty name and leaves the path as it is.
    const QString file = TFileChooser::Instance().OpenFileName(this, request);
    if (!file.isEmpty())
        m_ui->edtExcelFileVar->setText(file);
}

void TFrmSendSmsVar::DropWorkbook(const QString &file)
{
    // Drops are ignored while sending and while the Excel option is disabled.
    if (IsSending() || !m_ui->optFromExcelFileVar->isEnabled())
        return;
    // A dropped workbook means "send from this workbook": switch the source as a click would.
    if (FromCustomers())
        m_ui->optFromExcelFileVar->click();
    // setText with the same text does not emit textChanged, so the load is called directly.
    if (m_ui->edtExcelFileVar->text() == file)
        edtExcelFileVarChange(); // the same file again: read it anew, as 重新加载 does
    else
        m_ui->edtExcelFileVar->setText(file);
}

void TFrmSendSmsVar::btnReloadExcelFileVarClick()
{
    edtExcelFileVarChange();
}

void TFrmSendSmsVar::AddCustomerTypesToSend(const QList<qint64> &typeIds)
{
    // Only for the customer source, outside a send, with at least one group.
    if (IsSending() || !FromCustomers() || typeIds.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TVarRecipients::AddCustomerTypes(m_dm, typeIds);
    m_model->Reload();
    UniQuerySmsVarAfterOpen();
    QApplication::restoreOverrideCursor();
}

void TFrmSendSmsVar::ClearRecipients()
{
    // Clears the current source's table even when the model is closed; the view is reloaded only
    // if it is open.
    TVarRecipients::Clear(m_dm, TableName());
    if (m_model->IsOpen()) {
        m_model->Reload();
        UniQuerySmsVarAfterOpen();
    }
}

void TFrmSendSmsVar::btnClearNumbersVarClick()
{
    // Needs at least one row and the user's confirmation.
    if (IsSending() || m_model->TotalRows() == 0 || !MsgConf(S(Text::ConfirmClear)))
        return;
    QString error;
    if (!TVarRecipients::Clear(m_dm, m_model->Table(), &error))
        MsgErr(S(CommonTexts::ClearFailed) + error);
    // The model is reloaded even after a failure, so the view matches whatever the table now
    // holds.
    m_model->Reload();
    UniQuerySmsVarAfterOpen();
}

void TFrmSendSmsVar::btnDeleteNumbersVarClick()
{
    if (IsSending() || m_model->TotalRows() == 0)
        return;
    // The selection as ranges of rows: "select all" on a million recipients deletes through
    // the table, not row by row.
    const QList<TRowRange> rows = SelectedRowRanges(m_ui->DBGridEhVar->selectionModel());
    // Nothing selected shows a hint and deletes nothing.
    if (rows.isEmpty()) {
        MsgInfo(S(CommonTexts::ChooseRowsToDelete));
        return;
    }
    if (!MsgConf(S(Text::ConfirmDelete)))
        return;
    QString error;
    if (!m_model->DeleteNumbersOfRows(rows, &error))
        MsgErr(S(CommonTexts::DeleteFailed) + error);
    m_model->Reload();
    UniQuerySmsVarAfterOpen();
}

// ---------------------------------------------------------------------------------------------
// Text, variables, timer, survey

void TFrmSendSmsVar::lstSmsVarsDblClick()
{
    const QListWidgetItem *item = m_ui->lstSmsVars->currentItem();
    // The menu action with no selected item does nothing.
    if (!item || !item->isSelected())
        return;
    const QString placeholder = QLatin1Char('{') + item->text() + QLatin1Char('}');
    QPlainTextEdit *edit = m_ui->edtSmsNoteVar;
    QString text;
    qsizetype caret = 0;
    // Example with no selection, caret at 5 in "Dear , hi" and variable Name: rest is "Dear , hi"
    // and caret = min(5, 9) = 5. The text becomes "Dear {Name}, hi" and the cursor ends at 11.
    // qMin keeps the caret inside rest when trimming made it shorter. Text that is empty after
    // trimming becomes the placeholder alone.
    if (!TrimSmsText(edit->toPlainText()).isEmpty()) {
        // The placeholder replaces the selection; the rest of the text is trimmed and the
        // placeholder goes in where the selection began.
        QTextCursor cursor = edit->textCursor();
        const qsizetype pos = cursor.selectionStart();
        cursor.removeSelectedText();
        const QString rest = TrimSmsText(edit->toPlainText());
        if (!rest.isEmpty()) {
            caret = qMin(pos, rest.size());
            text = rest.left(caret) + placeholder + rest.mid(caret);
        }
    }
    if (text.isEmpty()) {
        text = placeholder;
        caret = 0;
    }
    edit->setPlainText(text);
    QTextCursor cursor = edit->textCursor();
    // The cursor is put just after the inserted placeholder.
    cursor.setPosition(int(caret + placeholder.size()));
    edit->setTextCursor(cursor);
    edit->setFocus();
}

void TFrmSendSmsVar::edtSmsNoteVarChange()
{
    int len = 0;
    int units = 0;
    const QString text = TrimSmsText(m_ui->edtSmsNoteVar->toPlainText());
    // The count is for the real message: placeholders are filled from the grid's current row, or
    // row 0 without one. Without rows or text both numbers stay 0. CalSmsCostCount returns the
    // units and sets len.
    if (m_model->TotalRows() > 0 && !text.isEmpty()) {
        const QModelIndex current = m_ui->DBGridEhVar->currentIndex();
        const int row = current.isValid() ? current.row() : 0;
        const QString filled = TSendRecordStore::MakeVarSmsNote(text, Variables(), m_model->RowValues(row));
        units = TSendRecordStore(m_dm).CalSmsCostCount(filled, len);
    }
    m_ui->lblWordsVar->setText(S(SendTexts::WordCount).arg(len).arg(units));
}

void TFrmSendSmsVar::cmbSmsProductVarChange()
{
    m_options->UpdateRemain();
}

void TFrmSendSmsVar::btnInsertShortSmsNoteVarClick()
{
    m_options->InsertTemplate(m_templates);
}

void TFrmSendSmsVar::btnClearSmsNoteVarClick()
{
    m_ui->edtSmsNoteVar->clear();
}

void TFrmSendSmsVar::chkTimerSendVarClick()
{
    m_options->TimerToggled();
}

void TFrmSendSmsVar::chkSmsInvestVarClick()
{
    m_options->SurveyToggled();
}

void TFrmSendSmsVar::btnSmsPreviewClick()
{
    // A preview needs at least one recipient and a text that is not empty after trimming.
    if (m_model->TotalRows() == 0) {
        MsgWarn(S(SendTexts::NoNumbers));
        return;
    }
    const QString text = TrimSmsText(m_ui->edtSmsNoteVar->toPlainText());
    if (text.isEmpty()) {
        MsgWarn(S(SendTexts::NoText));
        m_ui->edtSmsNoteVar->setFocus();
        return;
    }
    TDlgSmsVarPreview dialog(m_dm, this);
    dialog.setObjectName(QStringLiteral("DlgSmsVarPreview"));
    dialog.SmsNote = text;
    dialog.TableName = m_model->Table();
    dialog.ListFields = Variables();
    dialog.exec();
}

// ---------------------------------------------------------------------------------------------
// Reset after a sign-in

void TFrmSendSmsVar::UpdateRemain()
{
    m_options->UpdateRemain();
}

TSendSession &TFrmSendSmsVar::Session()
{
    return m_run->Session();
}

void TFrmSendSmsVar::ResetForUser(const QStringList &products)
{
    m_ui->edtSmsNoteVar->clear();
    m_options->ResetProducts(products);
    // The previous account's recipients go, whatever the source.
    for (const QString &table : {TVarRecipients::CustomerTable(), TVarRecipients::ExcelTable()})
        TVarRecipients::Clear(m_dm, table);
    if (!FromCustomers())
        m_ui->edtExcelFileVar->clear();
    optFromCustomerInfoVarClick();
}

// ---------------------------------------------------------------------------------------------
// Sending

void TFrmSendSmsVar::btnSendSmsVarClick()
{
    // A second press during a send only shows the busy warning.
    if (IsSending()) {
        MsgWarn(TSendSession::BusyText());
        return;
    }
    TSendRequest request;
    request.IsVar = true;
    // A closed model sends an empty table name.
    request.VarTable = m_model->IsOpen() ? m_model->Table() : QString();
    request.Variables = Variables();
    // The table is copied before request is moved, so the end callback clears the table that this
    // send used.
    const QString table = request.VarTable;
    m_run->Start(std::move(request), [this, table] {
        if (!FromCustomers())
            m_ui->edtExcelFileVar->clear(); // an empty path loads nothing
        TVarRecipients::Clear(m_dm, table);
        m_model->Reload();
        UniQuerySmsVarAfterOpen();
    });
}

bool TFrmSendSmsVar::Resend(const TSendRequest &request)
{
    if (IsSending()) {
        MsgWarn(TSendSession::BusyText());
        return false;
    }
    // The page's own recipients stay as they are; the resend has a table of its own.
    m_run->Start(request, [this] { TVarRecipients::Clear(m_dm, TVarRecipients::ResendTable()); });
    return true;
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TFrmSendSmsVar::eventFilter(QObject *watched, QEvent *event)
{
    // True swallows the key: printable non-digits are dropped, while digits and editing keys pass
    // on.
    if (watched == m_ui->edtInvestReplysVar && event->type() == QEvent::KeyPress)
        return TSendOptions::IsPrintableNonDigit(static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}
