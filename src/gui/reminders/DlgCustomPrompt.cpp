#include "gui/reminders/DlgCustomPrompt.h"

#include "gui/app/MessageService.h"

#include "core/app/Clock.h"
#include "core/app/DateText.h"
#include "core/gateway/SmsInterface.h"
#include "core/reminders/PromptStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

namespace Text {
constexpr auto Caption = u"自动提醒设置";
constexpr auto AutoRemind = u"启用自动提醒";
constexpr auto InsertAppellation = u"插入接收者称呼";
constexpr auto SendSms = u"自动定时发短信";
constexpr auto Product = u"产品";
constexpr auto SmsNote = u"短信内容：";
constexpr auto Ok = u"确定(&O)";
constexpr auto Cancel = u"取消(&C)";
constexpr auto NoProduct = u"请设置产品！";
constexpr auto NoText = u"请设置短信内容！";
} // namespace Text

QString S(const char16_t *text)
{
    return QString::fromUtf16(text);
}

} // namespace

TDlgCustomPrompt::TDlgCustomPrompt(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_sms(sms)
{
    setObjectName(QStringLiteral("DlgCustomPrompt"));
    setWindowTitle(S(Text::Caption));
    chkAutoRemind = new QCheckBox(S(Text::AutoRemind), this);
    chkAutoRemind->setObjectName(QStringLiteral("chkAutoRemind"));
    chkAutoRemindInsertAppellation = new QCheckBox(S(Text::InsertAppellation), this);
    chkAutoRemindInsertAppellation->setObjectName(QStringLiteral("chkAutoRemindInsertAppellation"));
    chkAutoRemindSendSms = new QCheckBox(S(Text::SendSms), this);
    chkAutoRemindSendSms->setObjectName(QStringLiteral("chkAutoRemindSendSms"));
    tmAutoRemindSendSmsTime = new QTimeEdit(QTime(9, 0), this);
    tmAutoRemindSendSmsTime->setObjectName(QStringLiteral("tmAutoRemindSendSmsTime"));
    tmAutoRemindSendSmsTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    cmbSmsProduct = new QComboBox(this);
    cmbSmsProduct->setObjectName(QStringLiteral("cmbSmsProduct"));
    edtAutoRemindSmsNote = new QPlainTextEdit(this);
    edtAutoRemindSmsNote->setObjectName(QStringLiteral("edtAutoRemindSmsNote"));

    auto *checks = new QHBoxLayout;
    checks->addWidget(chkAutoRemind);
    checks->addWidget(chkAutoRemindInsertAppellation);
    checks->addStretch(1);
    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(chkAutoRemindSendSms);
    timeRow->addWidget(tmAutoRemindSendSmsTime);
    timeRow->addStretch(1);
    auto *productRow = new QHBoxLayout;
    productRow->addWidget(new QLabel(S(Text::Product), this));
    productRow->addWidget(cmbSmsProduct, 1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(S(Text::Ok), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(S(Text::Cancel), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TDlgCustomPrompt::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TDlgCustomPrompt::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(checks);
    layout->addLayout(timeRow);
    layout->addLayout(productRow);
    layout->addWidget(new QLabel(S(Text::SmsNote), this));
    layout->addWidget(edtAutoRemindSmsNote, 1);
    layout->addWidget(buttons);
    resize(420, 300);

    connect(chkAutoRemind, &QCheckBox::clicked, this, &TDlgCustomPrompt::chkAutoRemindClick);
    connect(chkAutoRemindInsertAppellation, &QCheckBox::clicked, this,
            &TDlgCustomPrompt::chkAutoRemindInsertAppellationClick);
    connect(chkAutoRemindSendSms, &QCheckBox::clicked, this, &TDlgCustomPrompt::chkAutoRemindSendSmsClick);
}

TDlgCustomPrompt::~TDlgCustomPrompt() = default;

void TDlgCustomPrompt::showEvent(QShowEvent *event)
{
    LoadSettings();
    QDialog::showEvent(event);
}

void TDlgCustomPrompt::LoadSettings()
{
    QStringList products;
    m_sms.LoadProducts(products);
    cmbSmsProduct->clear();
    cmbSmsProduct->addItems(products);
    cmbSmsProduct->setCurrentIndex(products.isEmpty() ? -1 : 0);

    TAutoRemindSettings settings;
    if (!TPromptStore(m_dm).LoadSettings(ID, settings)) {
        chkAutoRemind->setChecked(false);
        chkAutoRemindInsertAppellation->setChecked(false);
        chkAutoRemindSendSms->setChecked(false);
        edtAutoRemindSmsNote->clear();
    } else {
        chkAutoRemind->setChecked(settings.IsAutoRemind);
        chkAutoRemindInsertAppellation->setChecked(settings.InsertAppellation);
        edtAutoRemindSmsNote->setPlainText(settings.SmsNote);
        if (settings.ProductIndex >= 0 && settings.ProductIndex < cmbSmsProduct->count())
            cmbSmsProduct->setCurrentIndex(settings.ProductIndex);
        const QDateTime moment = TPromptStore::SendMoment(settings.SendSmsTime, TClock::Today());
        chkAutoRemindSendSms->setChecked(moment.isValid());
        if (moment.isValid())
            tmAutoRemindSendSmsTime->setTime(moment.time());
    }
    chkAutoRemindClick();
}

void TDlgCustomPrompt::chkAutoRemindClick()
{
    if (!chkAutoRemind->isChecked())
        chkAutoRemindSendSms->setChecked(false);
    chkAutoRemindSendSms->setEnabled(chkAutoRemind->isChecked());
    chkAutoRemindSendSmsClick();
}

void TDlgCustomPrompt::chkAutoRemindSendSmsClick()
{
    tmAutoRemindSendSmsTime->setEnabled(chkAutoRemindSendSms->isChecked());
}

void TDlgCustomPrompt::chkAutoRemindInsertAppellationClick()
{
    const QString mark = TPromptStore::AppellationMark();
    QPlainTextEdit *edit = edtAutoRemindSmsNote;
    if (!chkAutoRemindInsertAppellation->isChecked()) {
        const QString text = edit->toPlainText().trimmed();
        if (text.contains(mark))
            edit->setPlainText(QString(text).remove(mark));
        return;
    }
    QTextCursor cursor = edit->textCursor();
    cursor.removeSelectedText();
    const int at = cursor.position();
    const QString text = edit->toPlainText();
    if (text.trimmed().isEmpty()) {
        edit->setPlainText(mark);
        cursor = edit->textCursor();
        cursor.movePosition(QTextCursor::End);
    } else {
        // The caret keeps its place in the trimmed text.
        int lead = 0;
        while (lead < text.size() && text.at(lead).isSpace())
            ++lead;
        const QString trimmed = text.trimmed();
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
    const bool on = chkAutoRemind->isChecked();
    if (on && cmbSmsProduct->currentIndex() < 0) {
        MsgInfo(S(Text::NoProduct));
        cmbSmsProduct->setFocus();
        return;
    }
    if (on && edtAutoRemindSmsNote->toPlainText().isEmpty()) {
        MsgInfo(S(Text::NoText));
        edtAutoRemindSmsNote->setFocus();
        return;
    }
    TAutoRemindSettings settings;
    settings.IsAutoRemind = on;
    settings.InsertAppellation = chkAutoRemindInsertAppellation->isChecked();
    settings.SmsNote = edtAutoRemindSmsNote->toPlainText();
    settings.ProductIndex = cmbSmsProduct->currentIndex();
    if (chkAutoRemindSendSms->isChecked())
        settings.SendSmsTime = DateTimeToText(QDateTime(TClock::Today(), tmAutoRemindSendSmsTime->time()));
    TPromptStore(m_dm).SaveSettings(ID, settings);
    QDialog::accept();
}
