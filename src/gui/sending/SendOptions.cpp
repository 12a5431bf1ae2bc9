#include "SendOptions.h"

#include "app/MessageService.h"

#include "app/Clock.h"
#include "app/Common.h"
#include "app/DateText.h"
#include "gateway/SmsInterface.h"
#include "sending/NumberPaste.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>

namespace {

namespace Text {
const auto NoText = u"请输入短信内容！";
const auto NoProduct = u"请选择产品！";
const auto BadTimer = u"设置的定时发送时间无效！";
const auto NoKeywords = u"请设置调查短信回复关键字！";
const auto Remain = u"短信余量%1条";
const auto NotAvailable = u"：此功能尚未提供！";
} // namespace Text

QString S(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// The default of the timer pickers and where ticking the box moves a past time.
constexpr int kTimerLeadSecs = 10 * 60;

} // namespace

TSendOptions::TSendOptions(TSmsInterface &sms, const TSendOptionControls &controls) : m_sms(sms), m_c(controls)
{
    SetTimerPickers(NowToSecond().addSecs(kTimerLeadSecs));
}

void TSendOptions::UpdateRemain() const
{
    const int index = m_c.Product->currentIndex();
    m_c.ProductRemain->setText(S(Text::Remain).arg(index < 0 ? 0 : m_sms.GetSmsRemainCount(index)));
}

void TSendOptions::ResetProducts(const QStringList &products)
{
    m_c.Product->clear();
    m_c.Product->addItems(products);
    SelectFirstProduct();
    UpdateRemain();
}

void TSendOptions::SelectFirstProduct()
{
    if (m_c.Product->count() > 0)
        m_c.Product->setCurrentIndex(0);
}

QDateTime TSendOptions::TimerDateTime() const
{
    return ParseDateTimeText(DateToText(m_c.TimerDate->date()) + QLatin1Char(' ') + TimeToText(m_c.TimerTime->time()));
}

void TSendOptions::SetTimerPickers(const QDateTime &when)
{
    m_c.TimerDate->setDate(when.date());
    m_c.TimerTime->setTime(when.time());
}

void TSendOptions::TimerToggled()
{
    if (m_c.Timer->isChecked() && TimerDateTime() < NowToSecond())
        SetTimerPickers(NowToSecond().addSecs(kTimerLeadSecs));
}

void TSendOptions::SurveyToggled()
{
    const bool on = m_c.Survey->isChecked();
    if (!on)
        m_c.Keywords->clear();
    m_c.Keywords->setEnabled(on);
}

void TSendOptions::Clear()
{
    m_c.Timer->setChecked(false);
    m_c.Survey->setChecked(false);
    SurveyToggled();
}

void TSendOptions::InsertTemplate(const std::function<bool(QString &text)> &pick)
{
    if (!pick) {
        MsgInfo(m_c.InsertButton->text() + S(Text::NotAvailable));
        return;
    }
    QString text;
    if (pick(text))
        m_c.Note->setPlainText(text);
}

bool TSendOptions::Check(TSendSettings &settings) const
{
    const QString text = TrimSmsText(m_c.Note->toPlainText());
    if (text.isEmpty()) {
        MsgWarn(S(Text::NoText));
        m_c.Note->setFocus();
        return false;
    }
    if (m_c.Product->currentIndex() < 0) {
        MsgWarn(S(Text::NoProduct));
        m_c.Product->setFocus();
        return false;
    }
    TSendSettings out;
    if (m_c.Timer->isChecked()) {
        if (TimerDateTime() < NowToSecond()) {
            MsgWarn(S(Text::BadTimer));
            m_c.TimerDate->setFocus();
            return false;
        }
        const QDate date = m_c.TimerDate->date();
        const QTime time = m_c.TimerTime->time();
        out.TimerTime = DateToText(date) + QLatin1Char(' ') + TimeToText(time);
        out.SendTime = date.toString(QStringLiteral("yyyyMMdd")) + time.toString(QStringLiteral("HHmmss"));
    }
    out.Survey = m_c.Survey->isChecked();
    out.Keywords = m_c.Keywords->text();
    if (out.Survey && out.Keywords.trimmed().isEmpty()) {
        MsgInfo(S(Text::NoKeywords));
        m_c.Keywords->setFocus();
        return false;
    }
    out.Text = text;
    settings = std::move(out);
    return true;
}

QDateTime TSendOptions::NowToSecond()
{
    const QDateTime now = TClock::Now();
    return now.addMSecs(-now.time().msec());
}

bool TSendOptions::IsPrintableNonDigit(const QKeyEvent *key)
{
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false; // editing and shortcut keys
    QChar c = text.at(0);
    FilterDigitKey(c);
    return c.isNull();
}
