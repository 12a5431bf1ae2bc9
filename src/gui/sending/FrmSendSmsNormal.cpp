/*
 * Runs the normal send tab: a message box, send options, and a plain-text list of mobile numbers,
 * one per line, that TSendRun checks and sends. Numbers come from typing, pasting, file import,
 * customer types, and callers such as SendSms and Fill. Small inputs go straight into the list.
 * Large pastes are merged on a worker, and long lists are added in slices on the event loop, both
 * behind one modal progress dialog that shares a cancel token and a progress counter. Each change
 * of text or numbers recomputes the word, unit and cost labels, and a delayed lookup takes
 * unsubscribed numbers out of the count.
 */
#include "gui/sending/FrmSendSmsNormal.h"

#include "ui_FrmSendSmsNormal.h"

#include "gui/widgets/FileChooser.h"
#include "gui/widgets/MessageService.h"

#include "core/app/Clock.h"
#include "core/app/Common.h"
#include "core/app/DateText.h"
#include "core/db/DataModule.h"
#include "core/gateway/SmsInterface.h"
#include "core/optout/OptoutStore.h"
#include "core/sending/NumberPaste.h"
#include "core/sending/SendRecordStore.h"
#include "core/sending/SendTexts.h"
#include "core/util/GbkCodec.h"
#include "core/util/MobileNoFilter.h"
#include "core/util/MobileNoSet.h"
#include "gui/widgets/FileDrop.h"
#include "gui/widgets/Pickers.h"
#include "gui/widgets/SendKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

namespace {

// The tab's texts, each written once.
namespace Text {
// %1 is the count of numbers to send and %2 the units per message times that count.
const auto CostCount = u"共%1个号码，使用短信量%2条";
const auto ExportCaption = u"保存手机号码到文件...";
// Exports are named with today's date in front of this text.
const auto ExportName = u"待发手机号码.txt";
const auto ExportFailed = u"导出号码失败>>";
const auto Pasting = u"正在读取号码，请稍候...";
const auto Loading = u"正在加载号码，请稍候...";
// Shown as a tooltip under the entry field when keys typed into the list are sent there.
const auto TypeHere = u"号码请在这里输入，按回车或“加入”添加到下面的列表";
} // namespace Text

// Pasted text up to this size is read at once; longer text is read on a worker behind a
// progress dialog (about 20,000 lines of numbers take a few milliseconds).
constexpr qsizetype kPasteInPlaceChars = 256 * 1024;
// Longer number lists are laid out on a worker: a million lines take seconds to lay out, which
// would freeze the window.
constexpr qsizetype kNumbersInPlace = 50000;
// Lists up to this length are looked through for unsubscribed numbers as they change (a few
// milliseconds); a send leaves those out of longer lists all the same.
constexpr int kListedLookupMax = 200000;
/// `numbers` split at line breaks, trimmed, without empty lines, each once.
QStringList UniqueLines(const QString &numbers)
{
    // Worked example: the input "13800000000\n\n 13800000000 \n13900000000" yields two entries.
    // The empty line is dropped, and the second copy of the first number is dropped after
    // trimming.
    QStringList list;
    TMobileNoSet taken;
    for (QStringView line : QStringView(numbers).tokenize(u'\n')) {
        const QString number = TrimSmsText(line.toString());
        // TMobileNoSet::insert is used as a test: only numbers it accepts as new are appended,
        // which keeps the first occurrence in its original order.
        if (!number.isEmpty() && taken.insert(number))
            list.append(number);
    }
    return list;
}

/// Lines added to the number box per turn of the event loop while a long list is shown: the
/// box lays out only the lines added, so each turn stays short and the window keeps painting.
constexpr qsizetype kFillLines = 10000;

} // namespace

TFrmSendSmsNormal::TFrmSendSmsNormal(TDataModule1 &dm, TSmsInterface &sms, ITemplatePicker *templates,
                                     INumberImporter *importer, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_templates(templates), m_importer(importer),
      m_ui(std::make_unique<Ui::FrmSendSmsNormal>())
{
    m_ui->setupUi(this);
    auto *ui = m_ui.get();

    // TSendOptions works the message, product, timer and survey widgets, so this tab only forwards
    // their events to it.
    m_options = std::make_unique<TSendOptions>(
        sms, TSendOptionControls{ui->edtSmsNoteNormal, ui->btnInsertShortSmsNoteNormal, ui->cmbSmsProductNormal,
                                 ui->lblProductRemainNormal, ui->chkTimerSendNormal, ui->dtTimerSendNormal,
                                 ui->tmTimerSendNormal, ui->chkSmsInvestNormal, ui->edtInvestReplysNormal});
    const QList<QWidget *> inputs{ui->grpSmsNoteNormal, ui->grpSendOptionsNormal, ui->grpNumbersNormal,
                                  ui->btnSendSmsNormal};
    // These widgets are handed to TSendRun as the send's inputs, and the callback it receives puts
    // focus back on the number list.
    m_run = std::make_unique<TSendRun>(dm, sms, *m_options, inputs, [this] { m_ui->edtNumbersNormal->setFocus(); });
    // Progress, counts, the summary and the end of a send are re-emitted as this tab's own
    // signals.
    connect(m_run.get(), &TSendRun::ProgressChanged, this, &TFrmSendSmsNormal::ProgressChanged);
    connect(m_run.get(), &TSendRun::SendCountsChanged, this, &TFrmSendSmsNormal::SendCountsChanged);
    connect(m_run.get(), &TSendRun::SummaryReady, this, &TFrmSendSmsNormal::SummaryReady);
    connect(m_run.get(), &TSendRun::Ended, this, &TFrmSendSmsNormal::SendEnded);

    for (QLineEdit *edit : {ui->edtMobileNumberNormal, ui->edtInvestReplysNormal}) {
        // Typed characters are limited to digits; an input method would bypass the key filter.
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        edit->installEventFilter(this);
    }
    // The billing rule takes two lines at the widths the tab is shown at; left to itself, the
    // wrapped label would ask for the height of its narrowest possible layout.
    ui->lblSmsNoteRuleNormal->setMinimumHeight(2 * ui->lblSmsNoteRuleNormal->fontMetrics().lineSpacing());
    // Room for a whole mobile number (11 digits) and the cursor.
    ui->edtMobileNumberNormal->setMinimumWidth(
        ui->edtMobileNumberNormal->fontMetrics().horizontalAdvance(QStringLiteral("000000000000")) + 12);
    // The filter lets the list divert typing, select-all and paste (see eventFilter).
    ui->edtNumbersNormal->installEventFilter(this);
    ui->edtNumbersNormal->setContextMenuPolicy(Qt::CustomContextMenu);
    // Without undo, replacing or filling a long list keeps no copy of the old text in the editor's
    // history.
    ui->edtNumbersNormal->setUndoRedoEnabled(false);
    BuildNumbersMenu();

    connect(ui->edtSmsNoteNormal, &QPlainTextEdit::textChanged, this, &TFrmSendSmsNormal::edtSmsNoteNormalChange);
    // Number changes share the message box's handler, because the cost label depends on both.
    connect(ui->edtNumbersNormal, &QPlainTextEdit::textChanged, this, &TFrmSendSmsNormal::edtSmsNoteNormalChange);
    // The count before sending leaves out what the send will leave out: the unsubscribed
    // numbers, looked up once typing or loading paused.
    m_listedTimer = new QTimer(this);
    m_listedTimer->setSingleShot(true);
    // Each textChanged restarts the 150 ms timer, so the unsubscribed lookup runs once typing or
    // loading has paused that long.
    m_listedTimer->setInterval(150);
    connect(ui->edtNumbersNormal, &QPlainTextEdit::textChanged, m_listedTimer, qOverload<>(&QTimer::start));
    connect(m_listedTimer, &QTimer::timeout, this, [this] {
        // The stored count is refreshed first; the labels are then drawn from it.
        m_listedCount = CountListedNumbers();
        edtSmsNoteNormalChange();
    });
    connect(ui->cmbSmsProductNormal, &QComboBox::currentIndexChanged, this,
            &TFrmSendSmsNormal::cmbSmsProductNormalChange);
    connect(ui->btnAddNumberNormal, &QPushButton::clicked, this, &TFrmSendSmsNormal::btnAddNumberNormalClick);
    connect(ui->btnAddCustomerNormal, &QPushButton::clicked, this, &TFrmSendSmsNormal::btnAddCustomerNormalClick);
    connect(ui->btnLoadFromFileNormal, &QPushButton::clicked, this, &TFrmSendSmsNormal::btnLoadFromFileNormalClick);
    connect(ui->btnExportNumberNormal, &QPushButton::clicked, this, &TFrmSendSmsNormal::btnExportNumberNormalClick);
    connect(ui->btnClearNumbersNormal, &QPushButton::clicked, this, &TFrmSendSmsNormal::btnClearNumbersNormalClick);
    connect(ui->btnInsertShortSmsNoteNormal, &QPushButton::clicked, this,
            &TFrmSendSmsNormal::btnInsertShortSmsNoteNormalClick);
    connect(ui->btnClearSmsNoteNormal, &QPushButton::clicked, this, &TFrmSendSmsNormal::btnClearSmsNoteNormalClick);
    connect(ui->chkTimerSendNormal, &QCheckBox::toggled, this, &TFrmSendSmsNormal::chkTimerSendNormalClick);
    connect(ui->chkSmsInvestNormal, &QCheckBox::toggled, this, &TFrmSendSmsNormal::chkSmsInvestNormalClick);
    connect(ui->btnSendSmsNormal, &QPushButton::clicked, this, &TFrmSendSmsNormal::btnSendSmsNormalClick);
    SendOnCtrlEnter(ui->edtSmsNoteNormal, ui->btnSendSmsNormal);
    AcceptFileDrops(ui->edtNumbersNormal, kTextFileSuffixes + kWorkbookSuffixes,
                    [this](const QString &file) { LoadNumbersFromFile(file); });

    m_loadTimer = new QTimer(this);
    // Every 100 ms this polls the worker's shared counter while a large paste is being merged.
    m_loadTimer->setInterval(100);
    connect(m_loadTimer, &QTimer::timeout, this, [this] {
        if (!m_loadDialog)
            return;
        // Reading reports its progress; laying the lines out does not, so the bar turns busy.
        const qint64 done = m_loadDone->load();
        // For example, with 1,000,000 characters pasted and 250,000 read, the bar shows 250 of
        // 1000.
        if (m_loadTotal > 0 && done < m_loadTotal)
            m_loadDialog->setValue(int(done * 1000 / m_loadTotal));
        else
            m_loadDialog->setRange(0, 0);
    });
}

TFrmSendSmsNormal::~TFrmSendSmsNormal()
{
    // A paste still being merged stops; it holds nothing of this page.
    m_loadCancel.Cancel();
}

void TFrmSendSmsNormal::BuildNumbersMenu()
{
    m_popupMenuNumbersNormal = new QMenu(this);
    m_popupMenuNumbersNormal->setObjectName(QStringLiteral("popupMenuNumbersNormal"));
    // Each action gets an object name, which is how popupMenuNumbersNormalPopup finds the copy and
    // paste actions.
    auto add = [this](const char *name, const QString &text, void (TFrmSendSmsNormal::*slot)()) {
        QAction *action = m_popupMenuNumbersNormal->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add("mnuCopyNumbers", QStringLiteral("复制"), &TFrmSendSmsNormal::mnuCopyNumbersClick);
    add("mnuPasteNumbers", QStringLiteral("粘贴"), &TFrmSendSmsNormal::mnuPasteNumbersClick);
    add("mnuDeleteCurrentNumber", QStringLiteral("删除当前号码"), &TFrmSendSmsNormal::mnuDeleteCurrentNumberClick);
    m_popupMenuNumbersNormal->addSeparator();
    add("mnuClearNumbersNormal", QStringLiteral("清空"), &TFrmSendSmsNormal::btnClearNumbersNormalClick);
    add("mnuLoadFromFileNormal", QStringLiteral("加载文件"), &TFrmSendSmsNormal::btnLoadFromFileNormalClick);
    add("mnuExportNumberNormal", QStringLiteral("导出号码"), &TFrmSendSmsNormal::btnExportNumberNormalClick);
    connect(m_ui->edtNumbersNormal, &QWidget::customContextMenuRequested, this,
            &TFrmSendSmsNormal::popupMenuNumbersNormalPopup);
}

// ---------------------------------------------------------------------------------------------
// Number list

QStringList TFrmSendSmsNormal::Numbers() const
{
    // Lines are split on line breaks with empty lines skipped. They are not trimmed here.
    return m_ui->edtNumbersNormal->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TFrmSendSmsNormal::SetNumbers(const QStringList &numbers)
{
    // Up to 50,000 numbers are set in a single call; longer lists go through the sliced fill.
    if (numbers.size() <= kNumbersInPlace) {
        // One call for the whole list: the document builds its lines in one pass.
        m_ui->edtNumbersNormal->setPlainText(numbers.join(QLatin1Char('\n')));
        return;
    }
    // While a load dialog is open, a second long list is ignored and the current load goes on.
    if (IsLoading())
        return;
    // The dialog opens with no total; StartFill then sets its range to the number of lines.
    ShowLoadDialog(S(Text::Loading), 0);
    StartFill(numbers);
}

int TFrmSendSmsNormal::NumberCount() const
{
    const QTextDocument *doc = m_ui->edtNumbersNormal->document();
    // An empty document still has one block, so it is checked first to count zero numbers rather
    // than one.
    return doc->isEmpty() ? 0 : doc->blockCount();
}

void TFrmSendSmsNormal::edtSmsNoteNormalChange()
{
    int len = 0;
    // CalSmsCostCount returns the billing units of one message and writes the message length into
    // len.
    const int units = TSendRecordStore(m_dm).CalSmsCostCount(TrimSmsText(m_ui->edtSmsNoteNormal->toPlainText()), len);
    // The listed count can lag behind the list until the timer fires, so it is clamped to the
    // current count. For example, 10 numbers with 3 unsubscribed give a count of 7 and a cost of 7
    // times the units.
    const int listed = qMin(m_listedCount, NumberCount());
    const int count = NumberCount() - listed;
    m_ui->lblWordsNormal->setText(S(SendTexts::WordCount).arg(len).arg(units));
    // The product is taken in 64 bits so a large count times the units can't overflow int.
    QString text = S(Text::CostCount).arg(count).arg(qint64(units) * count);
    if (listed > 0)
        text += TOptoutStore::LeftOutNote(listed);
    m_ui->lblCostCountNormal->setText(text);
}

int TFrmSendSmsNormal::CountListedNumbers() const
{
    const int count = NumberCount();
    // Empty lists and lists longer than 200,000 lines are not looked through, and show no left-out
    // note.
    if (count == 0 || count > kListedLookupMax)
        return 0;
    TOptoutStore store(m_dm.Db(), m_dm.UserId);
    QStringList listed;
    // No stored unsubscribed numbers, or a failed read, counts as none found.
    if (store.Count() <= 0 || !store.Numbers(listed))
        return 0;
    TMobileNoSet set;
    for (const QString &number : std::as_const(listed))
        set.insert(number);
    int found = 0;
    for (QTextBlock b = m_ui->edtNumbersNormal->document()->begin(); b.isValid(); b = b.next()) {
        // Each line is trimmed before the lookup, so a padded number still matches.
        if (set.contains(TrimSmsText(b.text())))
            ++found;
    }
    return found;
}

void TFrmSendSmsNormal::cmbSmsProductNormalChange()
{
    m_options->UpdateRemain();
}

void TFrmSendSmsNormal::btnAddNumberNormalClick()
{
    QLineEdit *edit = m_ui->edtMobileNumberNormal;
    // An empty entry is ignored without any message.
    if (edit->text().isEmpty())
        return;
    // An invalid number leaves a warning and selects the text, so the next keystroke replaces it.
    if (!TMobileNoFilter::IsMobileNo(edit->text())) {
        MsgWarn(S(CommonTexts::InvalidMobile));
        edit->setFocus();
        edit->selectAll();
        return;
    }
    const QString number = TrimSmsText(edit->text());
    // A number already in the list is not added again, but the entry is still cleared.
    if (!Numbers().contains(number)) {
        QTextCursor cursor(m_ui->edtNumbersNormal->document());
        cursor.movePosition(QTextCursor::End);
        // A new line is started only when the list has numbers, so the first number doesn't follow
        // an empty line.
        if (NumberCount() > 0)
            cursor.insertBlock();
        cursor.insertText(number);
    }
    edit->clear();
}

void TFrmSendSmsNormal::mnuCopyNumbersClick()
{
    m_ui->edtNumbersNormal->copy();
}

void TFrmSendSmsNormal::mnuPasteNumbersClick()
{
    // Pasting is ignored while a send or a load is under way.
    if (IsSending() || IsLoading())
        return;
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        PasteText(text);
}

void TFrmSendSmsNormal::PasteText(const QString &text)
{
    // Pastes up to 256K characters are merged in place under a wait cursor.
    if (text.size() <= kPasteInPlaceChars) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QStringList current = Numbers();
        const QStringList merged = MergePastedNumbers(current, text);
        // The list is replaced only when the merge added numbers, and SetNumbers may itself take
        // the sliced path.
        if (merged.size() != current.size())
            SetNumbers(merged);
        QApplication::restoreOverrideCursor();
        return;
    }
    // Merged on a worker behind a modal progress dialog; the numbers it returns (none when
    // cancelled or unchanged) become the number list.
    ShowLoadDialog(S(Text::Pasting), text.size());
    m_loadTimer->start();
    Jobs::RunThenCallback(
        this,
        [cancel = m_loadCancel, done = m_loadDone, current = Numbers(), text]() -> QStringList {
            bool cancelled = false;
            QStringList merged = MergePastedNumbers(current, text, cancel.Flag(), done.get(), &cancelled);
            // An empty result covers cancelling and nothing new. LoadFinished then just closes the
            // dialog.
            if (cancelled || merged.size() == current.size())
                return {};
            return merged;
        },
        [this](const QStringList &numbers) { LoadFinished(numbers); });
}

void TFrmSendSmsNormal::ShowLoadDialog(const QString &label, qint64 total)
{
    // Each load gets a fresh token and counter, so a cancel from an earlier load doesn't carry
    // over.
    m_loadCancel = TCancelToken();
    m_loadDone = std::make_shared<std::atomic<qint64>>(0);
    m_loadTotal = total;
    // A known total gives a range of 0 to 1000 in thousandths; no total makes the bar busy.
    m_loadDialog = new QProgressDialog(label, S(CommonTexts::Cancel), 0, total > 0 ? 1000 : 0, this);
    m_loadDialog->setObjectName(QStringLiteral("dlgLoadNumbers"));
    m_loadDialog->setWindowModality(Qt::WindowModal);
    // With auto-close and auto-reset off, the dialog stays open until EndLoading, even when the
    // bar reaches its end.
    m_loadDialog->setAutoClose(false);
    m_loadDialog->setAutoReset(false);
    m_loadDialog->setMinimumDuration(0);
    // Cancel only sets the token. The worker, LoadFinished and FillStep each check it and end the
    // load themselves.
    connect(m_loadDialog, &QProgressDialog::canceled, this, [this] { m_loadCancel.Cancel(); });
    m_loadDialog->show();
}

void TFrmSendSmsNormal::LoadFinished(const QStringList &numbers)
{
    m_loadTimer->stop();
    // A cancel, or a merge that brought nothing new, closes the dialog and leaves the list as it
    // was.
    if (numbers.isEmpty() || m_loadCancel.Cancelled())
        EndLoading();
    else
        StartFill(numbers);
}

void TFrmSendSmsNormal::StartFill(QStringList numbers)
{
    QPlainTextEdit *list = m_ui->edtNumbersNormal;
    m_fill = std::move(numbers);
    m_fillAt = 0;
    // The old text is kept so that a cancel during the fill can put it back.
    m_fillPrevious = list->toPlainText();
    {
        // Signals are blocked here and in every slice, so the labels and the lookup timer don't
        // react to each step. EndLoading recomputes the labels once at the end.
        const QSignalBlocker quiet(list);
        list->clear();
    }
    m_loadDialog->setRange(0, int(m_fill.size()));
    m_loadDialog->setValue(0);
    // The first slice runs after the event loop has had one turn, so the dialog's new range is
    // painted first.
    QTimer::singleShot(0, this, &TFrmSendSmsNormal::FillStep);
}

void TFrmSendSmsNormal::FillStep()
{
    // With no dialog, the load has already ended, so any leftover queued step does nothing.
    if (!m_loadDialog)
        return;
    QPlainTextEdit *list = m_ui->edtNumbersNormal;
    const QSignalBlocker quiet(list);
    if (m_loadCancel.Cancelled()) {
        // Cancelled while the lines were being shown: the list is what it was before.
        list->setPlainText(m_fillPrevious);
        EndLoading();
        return;
    }
    // Worked example: 120,000 lines are added in 12 slices of 10,000, and the bar advances by
    // 10,000 after each slice.
    const qsizetype end = qMin(m_fill.size(), m_fillAt + kFillLines);
    // Every slice after the first starts with a line break, which separates it from the previous
    // slice's last number.
    QString text = m_fillAt > 0 ? QStringLiteral("\n") : QString();
    text += QStringList(m_fill.mid(m_fillAt, end - m_fillAt)).join(QLatin1Char('\n'));
    QTextCursor cursor(list->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    m_fillAt = end;
    m_loadDialog->setValue(int(m_fillAt));
    if (m_fillAt < m_fill.size()) {
        QTimer::singleShot(0, this, &TFrmSendSmsNormal::FillStep);
        return;
    }
    // The caret goes back to the top so the list shows its first numbers.
    list->moveCursor(QTextCursor::Start);
    EndLoading();
}

void TFrmSendSmsNormal::EndLoading()
{
    m_fill.clear();
    m_fillPrevious.clear();
    m_fillAt = 0;
    m_loadDialog->hide();
    m_loadDialog->deleteLater();
    // A null pointer marks that no load is running; FillStep and the load timer both check it.
    m_loadDialog = nullptr;
    // The labels are recomputed here because the text signals were blocked during the load.
    edtSmsNoteNormalChange();
    emit LoadEnded();
}

void TFrmSendSmsNormal::mnuDeleteCurrentNumberClick()
{
    QPlainTextEdit *list = m_ui->edtNumbersNormal;
    if (NumberCount() == 0)
        return;
    const QTextBlock block = list->textCursor().block();
    QTextCursor cursor(list->document());
    // A line with a line after it is selected from its start to the next line's start, removing
    // the line and its break.
    if (block.next().isValid()) {
        cursor.setPosition(block.position());
        cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
    } else if (block.previous().isValid()) {
        // The last line takes the line break before it along.
        cursor.setPosition(block.position() - 1);
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    } else {
        // The only line is removed by selecting the whole document.
        cursor.select(QTextCursor::Document);
    }
    cursor.removeSelectedText();
}

void TFrmSendSmsNormal::btnClearNumbersNormalClick()
{
    m_ui->edtNumbersNormal->clear();
}

void TFrmSendSmsNormal::btnLoadFromFileNormalClick()
{
    LoadNumbersFromFile(QString());
}

void TFrmSendSmsNormal::LoadNumbersFromFile(const QString &file)
{
    // Without an importer, the user gets the button's caption followed by the text saying it isn't
    // available.
    if (!m_importer) {
        MsgInfo(m_ui->btnLoadFromFileNormal->text() + S(CommonTexts::NotAvailable));
        return;
    }
    if (!m_ui->btnLoadFromFileNormal->isEnabled())
        return; // a send or a long list is under way
    QStringList numbers = Numbers();
    // The importer receives the current list and may extend it. A false result leaves the list
    // untouched.
    if (!m_importer->ImportNumbers(numbers, file))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetNumbers(numbers);
    QApplication::restoreOverrideCursor();
}

void TFrmSendSmsNormal::btnExportNumberNormalClick()
{
    const QString text = m_ui->edtNumbersNormal->toPlainText();
    // A list that is blank after trimming has nothing to export, so no file dialog opens.
    if (TrimSmsText(text).isEmpty())
        return;
    TFileChooser::Request request;
    request.key = QStringLiteral("SendNormalNumbers");
    request.caption = S(Text::ExportCaption);
    // For example, today's date text followed by "待发手机号码.txt".
    request.fileName = DateToText(TClock::Today()) + S(Text::ExportName);
    request.filter = S(CommonTexts::TextFiles);
    request.defaultSuffix = QStringLiteral("txt");
    const QString file = TFileChooser::Instance().SaveFileName(this, request);
    if (file.isEmpty())
        return;
    // The text files of this client are GBK with CR LF lines, as the number import reads them.
    QString body = Numbers().join(QStringLiteral("\r\n"));
    // Numbers() skips empty lines, and the file ends with a line break after its last number.
    body += QStringLiteral("\r\n");
    QSaveFile out(file);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(TGbkCodec::Encode(body)) < 0 || !out.commit())
        MsgErr(S(Text::ExportFailed) + out.errorString());
}

void TFrmSendSmsNormal::popupMenuNumbersNormalPopup(const QPoint &pos)
{
    const QString clip = QGuiApplication::clipboard()->text();
    // Copy is enabled only with a selection, and paste only when the clipboard holds text.
    m_popupMenuNumbersNormal->findChild<QAction *>(QStringLiteral("mnuCopyNumbers"))
        ->setEnabled(m_ui->edtNumbersNormal->textCursor().hasSelection());
    m_popupMenuNumbersNormal->findChild<QAction *>(QStringLiteral("mnuPasteNumbers"))->setEnabled(!clip.isEmpty());
    // The position comes in viewport coordinates and is mapped to the screen from the viewport,
    // not from the editor.
    m_popupMenuNumbersNormal->popup(m_ui->edtNumbersNormal->viewport()->mapToGlobal(pos));
}

void TFrmSendSmsNormal::btnAddCustomerNormalClick()
{
    // The page answers by showing its customer panel, which hands back types through
    // AddCustomerTypesToSend.
    emit CustomersPanelRequested();
}

void TFrmSendSmsNormal::AddCustomerTypesToSend(const QList<qint64> &typeIds)
{
    // Nothing happens while busy or when no types were chosen.
    if (IsSending() || IsLoading() || typeIds.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList list = Numbers();
    const qsizetype before = list.size();
    TMobileNoSet taken;
    taken.reserve(before);
    for (const QString &number : std::as_const(list))
        taken.insert(number);
    TSendRecordStore records(m_dm);
    for (const qint64 id : typeIds)
        records.GetCustomerMobileNumbers(id, list, taken);
    // The list is replaced only when some type brought new numbers.
    if (list.size() != before)
        SetNumbers(list);
    QApplication::restoreOverrideCursor();
}

bool TFrmSendSmsNormal::AddNumbers(const QStringList &numbers)
{
    // The numbers are trimmed and deduplicated. They then replace the current list rather than
    // being added to it.
    const QStringList list = UniqueLines(numbers.join(QLatin1Char('\n')));
    if (list.isEmpty())
        return false;
    if (IsSending()) {
        MsgWarn(TSendSession::BusyText());
        return false;
    }
    SetNumbers(list);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Text, timer, survey

void TFrmSendSmsNormal::btnInsertShortSmsNoteNormalClick()
{
    m_options->InsertTemplate(m_templates);
}

void TFrmSendSmsNormal::btnClearSmsNoteNormalClick()
{
    m_ui->edtSmsNoteNormal->clear();
}

void TFrmSendSmsNormal::chkTimerSendNormalClick()
{
    m_options->TimerToggled();
}

void TFrmSendSmsNormal::chkSmsInvestNormalClick()
{
    m_options->SurveyToggled();
}

// ---------------------------------------------------------------------------------------------
// Filling from outside

void TFrmSendSmsNormal::UpdateRemain()
{
    m_options->UpdateRemain();
}

TSendSession &TFrmSendSmsNormal::Session()
{
    return m_run->Session();
}

void TFrmSendSmsNormal::ResetForUser(const QStringList &products)
{
    m_loadCancel.Cancel(); // a list still being prepared belongs to the previous account
    m_ui->edtSmsNoteNormal->clear();
    m_ui->edtNumbersNormal->clear();
    m_options->ResetProducts(products);
}

bool TFrmSendSmsNormal::ResendSms(qint64 id)
{
    if (IsSending() || IsLoading()) {
        MsgWarn(TSendSession::BusyText());
        return false;
    }
    QString sendType;
    QString note;
    // A variable send cannot be put back here: its text needs its value table.
    TSendRecordStore records(m_dm);
    // The record is read twice: first without numbers to check its type, and the numbers only for
    // a record that can be put back here.
    if (!records.ReadSmsRecord(id, sendType, note, nullptr) || sendType == QLatin1String("2"))
        return false;
    QStringList numbers;
    if (!records.ReadSmsRecord(id, sendType, note, &numbers))
        return false;
    return Fill(note, numbers);
}

bool TFrmSendSmsNormal::Fill(const QString &text, const QStringList &numbers)
{
    if (IsSending() || IsLoading()) {
        MsgWarn(TSendSession::BusyText());
        return false;
    }
    // The text and numbers are taken as given, with the first product selected and the other
    // options cleared.
    m_ui->edtSmsNoteNormal->setPlainText(text);
    m_options->SelectFirstProduct();
    m_options->Clear();
    SetNumbers(numbers);
    return true;
}

bool TFrmSendSmsNormal::SendSms(const QString &numbers)
{
    if (IsSending() || IsLoading()) {
        MsgWarn(TSendSession::BusyText());
        return false;
    }
    m_ui->edtSmsNoteNormal->clear();
    m_options->SelectFirstProduct();
    m_options->Clear();
    // Unlike Fill, this starts with an empty message and one line per distinct trimmed number.
    SetNumbers(UniqueLines(numbers));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sending

void TFrmSendSmsNormal::btnSendSmsNormalClick()
{
    if (IsSending() || IsLoading()) {
        MsgWarn(TSendSession::BusyText());
        return;
    }
    TSendRequest request;
    request.Numbers = Numbers();
    // The callback TSendRun receives clears the number list.
    m_run->Start(std::move(request), [this] { m_ui->edtNumbersNormal->clear(); });
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TFrmSendSmsNormal::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are filtered; every other event goes to the base class.
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_ui->edtNumbersNormal) {
        // Select-all is handled here, so the shortcut always selects the whole list.
        if (key->matches(QKeySequence::SelectAll)) {
            m_ui->edtNumbersNormal->selectAll();
            return true;
        }
        // Paste shortcuts take the menu's path, so large pastes go through the merge and worker,
        // and nothing is pasted while busy.
        if (key->matches(QKeySequence::Paste)) {
            mnuPasteNumbersClick();
            return true;
        }
        // The list only shows the numbers: what is typed goes to the entry field above it,
        // which says so.
        if (!key->text().isEmpty() && key->text().at(0).isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            QLineEdit *edit = m_ui->edtMobileNumberNormal;
            edit->setFocus(Qt::OtherFocusReason);
            // A printable key is inserted into the entry field only when IsPrintableNonDigit is
            // false; the tooltip shows either way.
            if (!TSendOptions::IsPrintableNonDigit(key))
                edit->insert(key->text());
            QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), S(Text::TypeHere), edit);
            return true;
        }
        // Keys without printable text, such as the arrows or Delete, reach the list as usual.
        return false;
    }
    if (watched == m_ui->edtMobileNumberNormal || watched == m_ui->edtInvestReplysNormal) {
        // Enter in the entry field adds the number, just like the "加入" button.
        if (watched == m_ui->edtMobileNumberNormal && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            btnAddNumberNormalClick();
            return true;
        }
        // Returning true swallows the key, which keeps the keys IsPrintableNonDigit flags out of
        // both entry fields.
        return TSendOptions::IsPrintableNonDigit(key);
    }
    return QWidget::eventFilter(watched, event);
}
