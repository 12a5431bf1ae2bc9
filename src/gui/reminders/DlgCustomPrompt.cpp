/*
 * A dialog for editing the auto-remind settings. Each showing reloads the product list from the
 * SMS interface and the saved settings from TPromptStore, then EnableDependentOptions ties the
 * send-time controls to the main checkbox. Ticking the appellation box inserts the store's mark at
 * the caret, and unticking it removes every copy. accept checks the product and text only when
 * auto-remind is on, then saves and closes.
 */
#include "gui/reminders/DlgCustomPrompt.h"

#include "ui_DlgCustomPrompt.h"

#include "gui/widgets/MessageService.h"

#include "core/app/Clock.h"
#include "core/app/DateText.h"
#include "core/gateway/SmsInterface.h"
#include "core/reminders/PromptStore.h"
#include "core/util/Texts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace {

namespace Text {
constexpr auto Ok = CommonTexts::OkButton;
constexpr auto Cancel = CommonTexts::CancelButton;
constexpr auto NoProduct = u"请设置产品！";
constexpr auto NoText = u"请设置短信内容！";
} // namespace Text


} // namespace

TDlgCustomPrompt::TDlgCustomPrompt(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_sms(sms), m_ui(std::make_unique<Ui::DlgCustomPrompt>())
{
    m_ui->setupUi(this);
    // The box's standard buttons carry the dialog's own captions and names.
    QPushButton *ok = m_ui->buttons->button(QDialogButtonBox::Ok);
    ok->setText(S(Text::Ok));
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton *cancel = m_ui->buttons->button(QDialogButtonBox::Cancel);
    cancel->setText(S(Text::Cancel));
    cancel->setObjectName(QStringLiteral("btnCancel"));

    connect(m_ui->chkAutoRemind, &QCheckBox::clicked, this, &TDlgCustomPrompt::chkAutoRemindClick);
    connect(m_ui->chkAutoRemindInsertAppellation, &QCheckBox::clicked, this,
            &TDlgCustomPrompt::chkAutoRemindInsertAppellationClick);
    connect(m_ui->chkAutoRemindSendSms, &QCheckBox::clicked, this, &TDlgCustomPrompt::chkAutoRemindSendSmsClick);
}

TDlgCustomPrompt::~TDlgCustomPrompt() = default;

void TDlgCustomPrompt::showEvent(QShowEvent *event)
{
    // Settings are loaded on every showing, so edits dropped by Cancel do not reappear.
    LoadSettings();
    QDialog::showEvent(event);
}

void TDlgCustomPrompt::LoadSettings()
{
    QStringList products;
    m_sms.LoadProducts(products);
    m_ui->cmbSmsProduct->clear();
    m_ui->cmbSmsProduct->addItems(products);
    // With no products, the index is -1, which accept rejects when auto-remind is on.
    m_ui->cmbSmsProduct->setCurrentIndex(products.isEmpty() ? -1 : 0);

    TAutoRemindSettings settings;
    // If loading fails, every option is turned off and the text is emptied; the product stays at
    // the first entry.
    if (!TPromptStore(m_dm).LoadSettings(ID, settings)) {
        m_ui->chkAutoRemind->setChecked(false);
        m_ui->chkAutoRemindInsertAppellation->setChecked(false);
        m_ui->chkAutoRemindSendSms->setChecked(false);
        m_ui->edtAutoRemindSmsNote->clear();
    } else {
        m_ui->chkAutoRemind->setChecked(settings.IsAutoRemind);
        m_ui->chkAutoRemindInsertAppellation->setChecked(settings.InsertAppellation);
        m_ui->edtAutoRemindSmsNote->setPlainText(settings.SmsNote);
        // A stored index is applied only if it is still in the product list; otherwise the first
        // product stays selected.
        if (settings.ProductIndex >= 0 && settings.ProductIndex < m_ui->cmbSmsProduct->count())
            m_ui->cmbSmsProduct->setCurrentIndex(settings.ProductIndex);
        const QDateTime moment = TPromptStore::SendMoment(settings.SendSmsTime, TClock::Today());
        // An invalid moment means no send time is stored, so the send box stays unticked and the
        // time editor keeps its value.
        m_ui->chkAutoRemindSendSms->setChecked(moment.isValid());
        if (moment.isValid())
            m_ui->tmAutoRemindSendSmsTime->setTime(moment.time());
    }
    EnableDependentOptions();
}

void TDlgCustomPrompt::chkAutoRemindClick()
{
    EnableDependentOptions();
}

void TDlgCustomPrompt::chkAutoRemindSendSmsClick()
{
    EnableDependentOptions();
}

void TDlgCustomPrompt::chkAutoRemindInsertAppellationClick()
{
    ApplyAppellationOption();
}

void TDlgCustomPrompt::EnableDependentOptions()
{
    // Turning auto-remind off also turns sending off, and this must happen before the enabled
    // states below are read from the boxes.
    if (!m_ui->chkAutoRemind->isChecked())
        m_ui->chkAutoRemindSendSms->setChecked(false);
    m_ui->chkAutoRemindSendSms->setEnabled(m_ui->chkAutoRemind->isChecked());
    m_ui->tmAutoRemindSendSmsTime->setEnabled(m_ui->chkAutoRemindSendSms->isChecked());
}

void TDlgCustomPrompt::ApplyAppellationOption()
{
    const QString mark = TPromptStore::AppellationMark();
    QPlainTextEdit *edit = m_ui->edtAutoRemindSmsNote;
    // Unticking trims the text and removes every copy of the mark from it.
    if (!m_ui->chkAutoRemindInsertAppellation->isChecked()) {
        const QString text = edit->toPlainText().trimmed();
        if (text.contains(mark))
            edit->setPlainText(QString(text).remove(mark));
        return;
    }
    QTextCursor cursor = edit->textCursor();
    // A selection is replaced by the mark, so it is deleted first and the caret is read after
    // that.
    cursor.removeSelectedText();
    const int at = cursor.position();
    const QString text = edit->toPlainText();
    if (text.trimmed().isEmpty()) {
        // An empty or whitespace-only note becomes just the mark, with the caret after it.
        edit->setPlainText(mark);
        cursor = edit->textCursor();
        cursor.movePosition(QTextCursor::End);
    } else {
        // The caret keeps its place in the trimmed text.
        int lead = 0;
        while (lead < text.size() && text.at(lead).isSpace())
            ++lead;
        const QString trimmed = text.trimmed();
        // Example: the text "  hello" with the caret at 4 has lead 2, so pos is 2 and the text
        // becomes "he" + mark + "llo", with the caret after the mark.
        const int pos = qBound(0, at - lead, int(trimmed.size()));
        edit->setPlainText(trimmed.left(pos) + mark + trimmed.mid(pos));
        cursor = edit->textCursor();
        cursor.setPosition(pos + int(mark.size()));
    }
    edit->setTextCursor(cursor);
    edit->setFocus();
}

void TDlgCustomPrompt::accept()
{
    const bool on = m_ui->chkAutoRemind->isChecked();
    // Both checks apply only while auto-remind is on; an incomplete setup can still be saved
    // turned off.
    if (on && m_ui->cmbSmsProduct->currentIndex() < 0) {
        MsgInfo(S(Text::NoProduct));
        m_ui->cmbSmsProduct->setFocus();
        return;
    }
    if (on && m_ui->edtAutoRemindSmsNote->toPlainText().isEmpty()) {
        MsgInfo(S(Text::NoText));
        m_ui->edtAutoRemindSmsNote->setFocus();
        return;
    }
    TAutoRemindSettings settings;
    settings.IsAutoRemind = on;
    settings.InsertAppellation = m_ui->chkAutoRemindInsertAppellation->isChecked();
    settings.SmsNote = m_ui->edtAutoRemindSmsNote->toPlainText();
    settings.ProductIndex = m_ui->cmbSmsProduct->currentIndex();
    // Without the send box ticked, SendSmsTime keeps the default of a new settings object. With it
    // ticked, the chosen time is stored with today's date.
    if (m_ui->chkAutoRemindSendSms->isChecked())
        settings.SendSmsTime = DateTimeToText(QDateTime(TClock::Today(), m_ui->tmAutoRemindSendSmsTime->time()));
    TPromptStore(m_dm).SaveSettings(ID, settings);
    QDialog::accept();
}
