/*
 * Implements the options half of a sending tab: it keeps the product box and its remaining count,
 * the timer pickers and the survey keywords consistent, and copies them into a send request. Timer
 * checks compare against "now" cut to whole seconds, matching what the pickers can show.
 */
#include "gui/sending/SendOptions.h"

#include "gui/app/MessageService.h"
#include "gui/widgets/Pickers.h"

#include "core/app/Clock.h"
#include "core/app/Common.h"
#include "core/app/DateText.h"
#include "core/gateway/SmsInterface.h"
#include "core/sending/NumberPaste.h"
#include "core/util/Texts.h"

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
const auto Remain = u"短信余量%1条";
} // namespace Text

// The default of the timer pickers and where ticking the box moves a past time.
constexpr int kTimerLeadSecs = 10 * 60;

} // namespace

TSendOptions::TSendOptions(TSmsInterface &sms, const TSendOptionControls &controls) : m_sms(sms), m_c(controls)
{
    // The pickers start ten minutes ahead, so ticking the timer without touching them already
    // gives a future time.
    SetTimerPickers(NowToSecond().addSecs(kTimerLeadSecs));
}

void TSendOptions::UpdateRemain() const
{
    const int index = m_c.Product->currentIndex();
    // An empty product box gives index -1; the label then shows 0 instead of asking the gateway
    // about a product that does not exist.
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
    // The two pickers are joined as text and parsed back into one date-time, which TimerToggled
    // and Fill use.
    return ParseDateTimeText(DateToText(m_c.TimerDate->date()) + QLatin1Char(' ') + TimeToText(m_c.TimerTime->time()));
}

void TSendOptions::SetTimerPickers(const QDateTime &when)
{
    m_c.TimerDate->setDate(when.date());
    m_c.TimerTime->setTime(when.time());
}

void TSendOptions::TimerToggled()
{
    // Picker 10:00:00 with now at 10:00:00.700 compares as equal, because NowToSecond drops the
    // milliseconds, so that time is kept.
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
    // Unticking a box that is already clear changes nothing, so the keywords are cleared and
    // disabled directly either way.
    SurveyToggled();
}

void TSendOptions::InsertTemplate(ITemplatePicker *templates)
{
    if (!templates) {
        MsgInfo(m_c.InsertButton->text() + S(CommonTexts::NotAvailable));
        return;
    }
    QString text;
    // If the picker is cancelled, it returns false and the current text stays.
    if (templates->PickNote(text))
        m_c.Note->setPlainText(text);
}

void TSendOptions::Fill(TSendRequest &request) const
{
    request.Text = m_c.Note->toPlainText();
    request.ProductIndex = m_c.Product->currentIndex();
    // An unticked timer leaves a null date-time in the request.
    request.TimerTime = m_c.Timer->isChecked() ? TimerDateTime() : QDateTime();
    request.Survey = m_c.Survey->isChecked();
    request.Keywords = m_c.Keywords->text();
}

void TSendOptions::Focus(TSendField field) const
{
    switch (field) {
    case TSendField::Text:
        m_c.Note->setFocus();
        break;
    case TSendField::Product:
        m_c.Product->setFocus();
        break;
    case TSendField::TimerTime:
        m_c.TimerDate->setFocus();
        break;
    case TSendField::Keywords:
        m_c.Keywords->setFocus();
        break;
    case TSendField::None:
    case TSendField::Busy:
    // Numbers is focused by the tab through TSendRun; None and Busy have no control.
    case TSendField::Numbers:
        break;
    }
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
    // A character that FilterDigitKey turns null counts as a non-digit.
    FilterDigitKey(c);
    return c.isNull();
}
