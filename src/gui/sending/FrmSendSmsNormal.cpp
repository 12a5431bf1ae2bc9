#include "FrmSendSmsNormal.h"

#include "ui_FrmSendSmsNormal.h"

#include "app/FileChooser.h"
#include "app/MessageService.h"

#include "app/Clock.h"
#include "app/Common.h"
#include "app/DateText.h"
#include "db/DataModule.h"
#include "gateway/SmsInterface.h"
#include "sending/NumberPaste.h"
#include "util/GbkCodec.h"
#include "util/MobileNoFilter.h"
#include "util/MobileNoSet.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextDocumentLayout>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The tab's texts, each written once.
namespace Text {
const auto Sending = u"正在发送，请稍候...";
const auto SendingBatch = u"正在发送，请稍候...\n第%1/%2批";
const auto InvalidMobile = u"无效手机号码！";
const auto NoNumbers = u"请设置接收短信的手机号码！";
const auto NoText = u"请输入短信内容！";
const auto NoProduct = u"请选择产品！";
const auto BadTimer = u"设置的定时发送时间无效！";
const auto NoKeywords = u"请设置调查短信回复关键字！";
const auto BalanceFailed = u"无法获取短信余量>>";
const auto BalanceLow = u"短信余量不足！";
const auto RecordFailed = u"保存短信记录失败！";
const auto SendFailed = u"发送短信失败>>";
const auto DetailsFailed = u"保存短信详细记录失败！";
const auto Summary = u"发送完成！\r\n共提交%1条，成功%2条，失败%3条。";
const auto Words = u"当前短信共%1字，按%2条计费";
const auto CostCount = u"共%1个号码，使用短信量%2条";
const auto Remain = u"短信余量%1条";
const auto ExportCaption = u"保存手机号码到文件...";
const auto ExportName = u"待发手机号码.txt";
const auto ExportFilter = u"文本文件(*.txt)";
const auto ExportFailed = u"导出号码失败>>";
const auto Pasting = u"正在读取号码，请稍候...";
const auto Loading = u"正在加载号码，请稍候...";
const auto Cancel = u"取消";
const auto NotAvailable = u"：此功能尚未提供！";
} // namespace Text

QString S(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// Pasted text up to this size is read at once; longer text is read on a worker behind a
// progress dialog (about 20,000 lines of numbers take a few milliseconds).
constexpr qsizetype kPasteInPlaceChars = 256 * 1024;
// Longer number lists are laid out on a worker: a million lines take seconds to lay out, which
// would freeze the window.
constexpr qsizetype kNumbersInPlace = 50000;
// The default of the timer pickers and where ticking the box moves a past time.
constexpr int kTimerLeadSecs = 10 * 60;

/// "Now" to the second, as the pickers show it: a time equal to now is valid.
QDateTime NowToSecond()
{
    const QDateTime now = TClock::Now();
    return now.addMSecs(-now.time().msec());
}

bool IsPrintableNonDigit(const QKeyEvent *key)
{
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false; // editing and shortcut keys
    QChar c = text.at(0);
    FilterDigitKey(c);
    return c.isNull();
}

/// `numbers` split at line breaks, trimmed, without empty lines, each once.
QStringList UniqueLines(const QString &numbers)
{
    QStringList list;
    TMobileNoSet taken;
    for (QStringView line : QStringView(numbers).tokenize(u'\n')) {
        const QString number = TrimSmsText(line.toString());
        if (!number.isEmpty() && taken.insert(number))
            list.append(number);
    }
    return list;
}

/// A document of `numbers`, one per line, for the number list; built on a worker and handed to
/// the UI thread. None when cancelled meanwhile.
QTextDocument *BuildNumbersDocument(const QStringList &numbers, const std::atomic<bool> &cancel)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    doc->setPlainText(numbers.join(QLatin1Char('\n')));
    if (cancel)
        return nullptr;
    doc->moveToThread(QCoreApplication::instance()->thread());
    return doc.release();
}

} // namespace

TFrmSendSmsNormal::TFrmSendSmsNormal(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_sms(sms), m_ui(std::make_unique<Ui::FrmSendSmsNormal>()), m_batches(dm, sms)
{
    m_ui->setupUi(this);
    auto *ui = m_ui.get();

    for (QLineEdit *edit : {ui->edtMobileNumberNormal, ui->edtInvestReplysNormal}) {
        // Typed characters are limited to digits; an input method would bypass the key filter.
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        edit->installEventFilter(this);
    }
    ui->edtNumbersNormal->installEventFilter(this);
    ui->edtNumbersNormal->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->edtNumbersNormal->setUndoRedoEnabled(false);
    BuildNumbersMenu();

    connect(ui->edtSmsNoteNormal, &QPlainTextEdit::textChanged, this, &TFrmSendSmsNormal::edtSmsNoteNormalChange);
    connect(ui->edtNumbersNormal, &QPlainTextEdit::textChanged, this, &TFrmSendSmsNormal::edtSmsNoteNormalChange);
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

    connect(&m_batches, &TSendBatches::Progress, this, &TFrmSendSmsNormal::BatchProgress);
    connect(&m_batches, &TSendBatches::Finished, this, &TFrmSendSmsNormal::BatchesFinished);
    connect(&m_gatewayCall, &QFutureWatcher<QString>::finished, this, [this] {
        const auto done = std::exchange(m_gatewayDone, {});
        if (done)
            done(m_gatewayCall.result());
    });
    connect(&m_load, &QFutureWatcher<QTextDocument *>::finished, this, &TFrmSendSmsNormal::LoadFinished);
    m_loadTimer = new QTimer(this);
    m_loadTimer->setInterval(100);
    connect(m_loadTimer, &QTimer::timeout, this, [this] {
        if (!m_loadDialog)
            return;
        // Reading reports its progress; laying the lines out does not, so the bar turns busy.
        const qint64 done = m_loadDone.load();
        if (m_loadTotal > 0 && done < m_loadTotal)
            m_loadDialog->setValue(int(done * 1000 / m_loadTotal));
        else
            m_loadDialog->setRange(0, 0);
    });

    SetTimerPickers(NowToSecond().addSecs(kTimerLeadSecs));
}

TFrmSendSmsNormal::~TFrmSendSmsNormal()
{
    // The workers read this object's flags and the gateway client: let them end first.
    m_loadCancel = true;
    m_load.waitForFinished();
    if (IsLoading() && m_load.future().resultCount() > 0)
        delete m_load.result(); // built but never shown
    m_gatewayCall.waitForFinished();
}

void TFrmSendSmsNormal::BuildNumbersMenu()
{
    m_popupMenuNumbersNormal = new QMenu(this);
    m_popupMenuNumbersNormal->setObjectName(QStringLiteral("popupMenuNumbersNormal"));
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
    return m_ui->edtNumbersNormal->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TFrmSendSmsNormal::SetNumbers(const QStringList &numbers)
{
    if (numbers.size() <= kNumbersInPlace) {
        // One call for the whole list: the document builds its lines in one pass.
        m_ui->edtNumbersNormal->setPlainText(numbers.join(QLatin1Char('\n')));
        return;
    }
    if (IsLoading())
        return;
    StartLoading(S(Text::Loading), 0, [this, numbers] { return BuildNumbersDocument(numbers, m_loadCancel); });
}

int TFrmSendSmsNormal::NumberCount() const
{
    const QTextDocument *doc = m_ui->edtNumbersNormal->document();
    return doc->isEmpty() ? 0 : doc->blockCount();
}

void TFrmSendSmsNormal::edtSmsNoteNormalChange()
{
    int len = 0;
    const int units = m_dm.CalSmsCostCount(TrimSmsText(m_ui->edtSmsNoteNormal->toPlainText()), len);
    const int count = NumberCount();
    m_ui->lblWordsNormal->setText(S(Text::Words).arg(len).arg(units));
    m_ui->lblCostCountNormal->setText(S(Text::CostCount).arg(count).arg(qint64(units) * count));
}

void TFrmSendSmsNormal::cmbSmsProductNormalChange()
{
    const int index = m_ui->cmbSmsProductNormal->currentIndex();
    m_ui->lblProductRemainNormal->setText(S(Text::Remain).arg(index < 0 ? 0 : m_sms.GetSmsRemainCount(index)));
}

void TFrmSendSmsNormal::btnAddNumberNormalClick()
{
    QLineEdit *edit = m_ui->edtMobileNumberNormal;
    if (edit->text().isEmpty())
        return;
    if (!TMobileNoFilter::IsMobileNo(edit->text())) {
        MsgWarn(S(Text::InvalidMobile));
        edit->setFocus();
        edit->selectAll();
        return;
    }
    const QString number = TrimSmsText(edit->text());
    if (!Numbers().contains(number)) {
        QTextCursor cursor(m_ui->edtNumbersNormal->document());
        cursor.movePosition(QTextCursor::End);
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
    if (IsSending() || IsLoading())
        return;
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        PasteText(text);
}

void TFrmSendSmsNormal::PasteText(const QString &text)
{
    if (text.size() <= kPasteInPlaceChars) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QStringList current = Numbers();
        const QStringList merged = MergePastedNumbers(current, text);
        if (merged.size() != current.size())
            SetNumbers(merged);
        QApplication::restoreOverrideCursor();
        return;
    }
    StartLoading(S(Text::Pasting), text.size(), [this, current = Numbers(), text]() -> QTextDocument * {
        bool cancelled = false;
        const QStringList merged = MergePastedNumbers(current, text, &m_loadCancel, &m_loadDone, &cancelled);
        if (cancelled || merged.size() == current.size())
            return nullptr;
        return BuildNumbersDocument(merged, m_loadCancel);
    });
}

void TFrmSendSmsNormal::StartLoading(const QString &label, qint64 total, std::function<QTextDocument *()> work)
{
    m_loadCancel = false;
    m_loadDone = 0;
    m_loadTotal = total;
    m_loadDialog = new QProgressDialog(label, S(Text::Cancel), 0, total > 0 ? 1000 : 0, this);
    m_loadDialog->setObjectName(QStringLiteral("dlgLoadNumbers"));
    m_loadDialog->setWindowModality(Qt::WindowModal);
    m_loadDialog->setAutoClose(false);
    m_loadDialog->setAutoReset(false);
    m_loadDialog->setMinimumDuration(0);
    connect(m_loadDialog, &QProgressDialog::canceled, this, [this] { m_loadCancel = true; });
    m_loadDialog->show();
    m_loadTimer->start();
    m_load.setFuture(QtConcurrent::run(std::move(work)));
}

void TFrmSendSmsNormal::LoadFinished()
{
    m_loadTimer->stop();
    QTextDocument *doc = m_load.result();
    if (doc && !m_loadCancel) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        AttachNumbers(doc);
        QApplication::restoreOverrideCursor();
    } else {
        delete doc;
    }
    m_loadDialog->hide();
    m_loadDialog->deleteLater();
    m_loadDialog = nullptr;
    emit LoadEnded();
}

void TFrmSendSmsNormal::AttachNumbers(QTextDocument *doc)
{
    QPlainTextEdit *list = m_ui->edtNumbersNormal;
    doc->setParent(list);
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    doc->setDefaultFont(list->font());
    QTextDocument *old = list->document();
    list->setDocument(doc);
    if (old->parent() == list)
        old->deleteLater();
    edtSmsNoteNormalChange();
}

void TFrmSendSmsNormal::mnuDeleteCurrentNumberClick()
{
    QPlainTextEdit *list = m_ui->edtNumbersNormal;
    if (NumberCount() == 0)
        return;
    const QTextBlock block = list->textCursor().block();
    QTextCursor cursor(list->document());
    if (block.next().isValid()) {
        cursor.setPosition(block.position());
        cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
    } else if (block.previous().isValid()) {
        // The last line takes the line break before it along.
        cursor.setPosition(block.position() - 1);
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    } else {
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
    if (!ImportNumbers) {
        MsgInfo(m_ui->btnLoadFromFileNormal->text() + S(Text::NotAvailable));
        return;
    }
    QStringList numbers = Numbers();
    if (!ImportNumbers(numbers))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetNumbers(numbers);
    QApplication::restoreOverrideCursor();
}

void TFrmSendSmsNormal::btnExportNumberNormalClick()
{
    const QString text = m_ui->edtNumbersNormal->toPlainText();
    if (TrimSmsText(text).isEmpty())
        return;
    TFileChooser::Request request;
    request.caption = S(Text::ExportCaption);
    request.fileName = DateToText(TClock::Today()) + S(Text::ExportName);
    request.filter = S(Text::ExportFilter);
    request.defaultSuffix = QStringLiteral("txt");
    const QString file = TFileChooser::Instance().SaveFileName(this, request);
    if (file.isEmpty())
        return;
    // The text files of this client are GBK with CR LF lines, as the number import reads them.
    QString body = Numbers().join(QStringLiteral("\r\n"));
    body += QStringLiteral("\r\n");
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(TGbkCodec::Encode(body)) < 0 || !out.commit())
        MsgErr(S(Text::ExportFailed) + out.errorString());
}

void TFrmSendSmsNormal::popupMenuNumbersNormalPopup(const QPoint &pos)
{
    const QString clip = QGuiApplication::clipboard()->text();
    m_popupMenuNumbersNormal->findChild<QAction *>(QStringLiteral("mnuCopyNumbers"))
        ->setEnabled(m_ui->edtNumbersNormal->textCursor().hasSelection());
    m_popupMenuNumbersNormal->findChild<QAction *>(QStringLiteral("mnuPasteNumbers"))->setEnabled(!clip.isEmpty());
    m_popupMenuNumbersNormal->popup(m_ui->edtNumbersNormal->viewport()->mapToGlobal(pos));
}

void TFrmSendSmsNormal::btnAddCustomerNormalClick()
{
    if (ShowCustomers)
        ShowCustomers();
}

void TFrmSendSmsNormal::AddCustomerTypesToSend(const QList<qint64> &typeIds)
{
    if (IsSending() || IsLoading() || typeIds.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList list = Numbers();
    const qsizetype before = list.size();
    TMobileNoSet taken;
    taken.reserve(before);
    for (const QString &number : std::as_const(list))
        taken.insert(number);
    for (const qint64 id : typeIds)
        m_dm.GetCustomerMobileNumbers(id, list, taken);
    if (list.size() != before)
        SetNumbers(list);
    QApplication::restoreOverrideCursor();
}

bool TFrmSendSmsNormal::FrmCustomerbtnAddToSendClick(const QStringList &numbers)
{
    const QStringList list = UniqueLines(numbers.join(QLatin1Char('\n')));
    if (list.isEmpty())
        return false;
    if (IsSending()) {
        MsgWarn(TSendBatches::BusyText());
        return false;
    }
    SetNumbers(list);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Text, timer, survey

void TFrmSendSmsNormal::btnInsertShortSmsNoteNormalClick()
{
    if (!PickTemplate) {
        MsgInfo(m_ui->btnInsertShortSmsNoteNormal->text() + S(Text::NotAvailable));
        return;
    }
    QString text;
    if (PickTemplate(text))
        m_ui->edtSmsNoteNormal->setPlainText(text);
}

void TFrmSendSmsNormal::btnClearSmsNoteNormalClick()
{
    m_ui->edtSmsNoteNormal->clear();
}

QDateTime TFrmSendSmsNormal::TimerDateTime() const
{
    return ParseDateTimeText(DateToText(m_ui->dtTimerSendNormal->date()) + QLatin1Char(' ') +
                             TimeToText(m_ui->tmTimerSendNormal->time()));
}

void TFrmSendSmsNormal::SetTimerPickers(const QDateTime &when)
{
    m_ui->dtTimerSendNormal->setDate(when.date());
    m_ui->tmTimerSendNormal->setTime(when.time());
}

void TFrmSendSmsNormal::chkTimerSendNormalClick()
{
    if (m_ui->chkTimerSendNormal->isChecked() && TimerDateTime() < NowToSecond())
        SetTimerPickers(NowToSecond().addSecs(kTimerLeadSecs));
}

void TFrmSendSmsNormal::chkSmsInvestNormalClick()
{
    const bool on = m_ui->chkSmsInvestNormal->isChecked();
    if (!on)
        m_ui->edtInvestReplysNormal->clear();
    m_ui->edtInvestReplysNormal->setEnabled(on);
}

void TFrmSendSmsNormal::ClearSendOptions()
{
    m_ui->chkTimerSendNormal->setChecked(false);
    m_ui->chkSmsInvestNormal->setChecked(false);
    chkSmsInvestNormalClick();
}

// ---------------------------------------------------------------------------------------------
// Filling from outside

void TFrmSendSmsNormal::ResetForUser(const QStringList &products)
{
    m_loadCancel = true; // a list still being prepared belongs to the previous account
    m_ui->edtSmsNoteNormal->clear();
    m_ui->edtNumbersNormal->clear();
    QComboBox *box = m_ui->cmbSmsProductNormal;
    box->clear();
    box->addItems(products);
    if (box->count() > 0)
        box->setCurrentIndex(0);
    cmbSmsProductNormalChange();
}

bool TFrmSendSmsNormal::ResendSms(qint64 id)
{
    if (IsSending() || IsLoading()) {
        MsgWarn(TSendBatches::BusyText());
        return false;
    }
    QString sendType;
    QString note;
    // A variable send cannot be put back here: its text needs its value table.
    if (!m_dm.ReadSmsRecord(id, sendType, note, nullptr) || sendType == QLatin1String("2"))
        return false;
    QStringList numbers;
    if (!m_dm.ReadSmsRecord(id, sendType, note, &numbers))
        return false;
    m_ui->edtSmsNoteNormal->setPlainText(note);
    if (m_ui->cmbSmsProductNormal->count() > 0)
        m_ui->cmbSmsProductNormal->setCurrentIndex(0);
    ClearSendOptions();
    SetNumbers(numbers);
    return true;
}

bool TFrmSendSmsNormal::SendSms(const QString &numbers)
{
    if (IsSending() || IsLoading()) {
        MsgWarn(TSendBatches::BusyText());
        return false;
    }
    m_ui->edtSmsNoteNormal->clear();
    if (m_ui->cmbSmsProductNormal->count() > 0)
        m_ui->cmbSmsProductNormal->setCurrentIndex(0);
    ClearSendOptions();
    SetNumbers(UniqueLines(numbers));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sending

void TFrmSendSmsNormal::btnSendSmsNormalClick()
{
    auto *ui = m_ui.get();
    if (IsSending() || IsLoading() || TSendBatches::AnySendRunning()) {
        MsgWarn(TSendBatches::BusyText());
        return;
    }
    if (TrimSmsText(ui->edtNumbersNormal->toPlainText()).isEmpty()) {
        MsgWarn(S(Text::NoNumbers));
        ui->edtNumbersNormal->setFocus();
        return;
    }
    const QString text = TrimSmsText(ui->edtSmsNoteNormal->toPlainText());
    if (text.isEmpty()) {
        MsgWarn(S(Text::NoText));
        ui->edtSmsNoteNormal->setFocus();
        return;
    }
    if (ui->cmbSmsProductNormal->currentIndex() < 0) {
        MsgWarn(S(Text::NoProduct));
        ui->cmbSmsProductNormal->setFocus();
        return;
    }
    TPendingSend pending;
    if (ui->chkTimerSendNormal->isChecked()) {
        if (TimerDateTime() < NowToSecond()) {
            MsgWarn(S(Text::BadTimer));
            ui->dtTimerSendNormal->setFocus();
            return;
        }
        const QDate date = ui->dtTimerSendNormal->date();
        const QTime time = ui->tmTimerSendNormal->time();
        pending.timerTime = DateToText(date) + QLatin1Char(' ') + TimeToText(time);
        pending.sendTime = date.toString(QStringLiteral("yyyyMMdd")) + time.toString(QStringLiteral("HHmmss"));
    }
    pending.survey = ui->chkSmsInvestNormal->isChecked();
    pending.keywords = ui->edtInvestReplysNormal->text();
    if (pending.survey && pending.keywords.trimmed().isEmpty()) {
        MsgInfo(S(Text::NoKeywords));
        ui->edtInvestReplysNormal->setFocus();
        return;
    }
    pending.text = text;
    pending.numbers = Numbers();
    m_pending = std::move(pending);

    SetPhase(TPhase::CheckingBalance);
    Progress(S(Text::Sending));
    TSmsInterface *sms = &m_sms;
    RunGateway([sms] { return sms->QueryBalance(); }, [this](const QString &error) { BalanceChecked(error); });
}

void TFrmSendSmsNormal::BalanceChecked(const QString &error)
{
    if (!error.isEmpty()) {
        EndSend();
        MsgWarn(S(Text::BalanceFailed) + error);
        return;
    }
    cmbSmsProductNormalChange();
    // Another page may have started a send while the gateway answered; the detail table is
    // shared, so this one must not even be counted then.
    if (TSendBatches::AnySendRunning()) {
        EndSend();
        MsgWarn(TSendBatches::BusyText());
        return;
    }
    StartBatches();
}

void TFrmSendSmsNormal::StartBatches()
{
    TSendJob job;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    job.Units = m_dm.CalNormalSmsCostCount(m_pending.text, m_pending.numbers, job.Batches, job.ToCount);
    QApplication::restoreOverrideCursor();

    const int product = m_ui->cmbSmsProductNormal->currentIndex();
    if (m_sms.GetSmsRemainCount(product) < job.Units) {
        EndSend();
        MsgWarn(S(Text::BalanceLow));
        m_ui->edtSmsNoteNormal->setFocus();
        return;
    }
    job.RecordId = m_dm.SaveSmsRecord(m_pending.survey ? QStringLiteral("3") : QStringLiteral("1"), m_pending.text,
                                      job.Units, m_pending.keywords, m_pending.timerTime);
    if (job.RecordId == 0) {
        EndSend();
        MsgErr(S(Text::RecordFailed));
        return;
    }
    job.BatchSize = m_dm.SmsSendNumberCountNormal();
    job.Msg = m_pending.text;
    job.SendTime = m_pending.sendTime;
    // The product box is disabled while the send runs, so every batch uses the checked product.
    QComboBox *box = m_ui->cmbSmsProductNormal;
    job.ProductIndex = [box] { return box->currentIndex(); };
    m_pending.numbers.clear();
    SetPhase(TPhase::Sending);
    if (!m_batches.Start(std::move(job))) {
        EndSend();
        MsgWarn(TSendBatches::BusyText());
    }
}

void TFrmSendSmsNormal::BatchProgress(int index, int count, int /*sent*/)
{
    if (index < count)
        Progress(S(Text::SendingBatch).arg(index + 1).arg(count));
}

void TFrmSendSmsNormal::BatchesFinished(const TSendResult &result)
{
    SetPhase(TPhase::Closing);
    Progress(QString());
    if (!result.Error.isEmpty())
        MsgErr(S(Text::SendFailed) + result.Error);
    if (!result.DetailsSaved)
        MsgErr(S(Text::DetailsFailed));
    // The balance is refreshed for the status bar; its result is not shown.
    TSmsInterface *sms = &m_sms;
    RunGateway([sms] { return sms->QueryBalance(); }, [this, result](const QString &) { Summarise(result); });
}

void TFrmSendSmsNormal::Summarise(const TSendResult &result)
{
    if (RefreshStatusBar)
        RefreshStatusBar();
    cmbSmsProductNormalChange();
    MsgInfo(S(Text::Summary).arg(result.Units).arg(result.Sent).arg(result.Units - result.Sent));
    m_ui->edtNumbersNormal->clear();
    SetPhase(TPhase::Idle);
    emit SendEnded(result);
}

void TFrmSendSmsNormal::EndSend()
{
    m_pending = TPendingSend();
    Progress(QString());
    SetPhase(TPhase::Idle);
}

void TFrmSendSmsNormal::SetPhase(TPhase phase)
{
    m_phase = phase;
    const bool idle = phase == TPhase::Idle;
    const std::initializer_list<QWidget *> inputs = {m_ui->grpSmsNoteNormal, m_ui->grpSendOptionsNormal,
                                                     m_ui->grpNumbersNormal, m_ui->btnSendSmsNormal};
    for (QWidget *w : inputs)
        w->setEnabled(idle);
}

void TFrmSendSmsNormal::Progress(const QString &text)
{
    if (ShowProgress)
        ShowProgress(text);
}

void TFrmSendSmsNormal::RunGateway(std::function<QString()> call, std::function<void(const QString &)> done)
{
    m_gatewayDone = std::move(done);
    m_gatewayCall.setFuture(QtConcurrent::run(std::move(call)));
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TFrmSendSmsNormal::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_ui->edtNumbersNormal) {
        if (key->matches(QKeySequence::SelectAll)) {
            m_ui->edtNumbersNormal->selectAll();
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            mnuPasteNumbersClick();
            return true;
        }
        return false;
    }
    if (watched == m_ui->edtMobileNumberNormal || watched == m_ui->edtInvestReplysNormal) {
        if (watched == m_ui->edtMobileNumberNormal && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            btnAddNumberNormalClick();
            return true;
        }
        return IsPrintableNonDigit(key);
    }
    return QWidget::eventFilter(watched, event);
}
