#include "gui/customers/FrmCustomField.h"

#include "core/app/Clock.h"
#include "core/app/Common.h"
#include "core/app/DateText.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

namespace {
constexpr int kCaptionLeft = 8;
constexpr int kGap = 16;
constexpr int kRowHeight = 30;
constexpr int kInputHeight = 24;
} // namespace

TFrmCustomField::TFrmCustomField(const QString &fieldName, QWidget *parent)
    : QWidget(parent), m_fieldName(fieldName), m_lblCaption(new QLabel(this)), m_edtNote(new QLineEdit(this)),
      m_dtNote(new QDateEdit(this))
{
    setObjectName(QStringLiteral("FrmCustomField_") + fieldName);
    m_lblCaption->setObjectName(QStringLiteral("lblCaption"));
    m_edtNote->setObjectName(QStringLiteral("edtNote"));
    m_dtNote->setObjectName(QStringLiteral("dtNote"));
    m_dtNote->setDisplayFormat(kStoredDateFormat.toString());
    m_dtNote->setCalendarPopup(true);
    m_dtNote->setMinimumDate(ZeroDate());
    m_dtNote->setDate(TClock::Today());
    setFixedHeight(kRowHeight);
    m_lblCaption->move(kCaptionLeft, (kRowHeight - m_lblCaption->sizeHint().height()) / 2);
    SetField(QString(), false);
}

void TFrmCustomField::SetField(const QString &caption, bool isdate)
{
    m_isDate = isdate;
    m_lblCaption->setText(caption);
    m_lblCaption->adjustSize();
    m_edtNote->setVisible(!isdate);
    m_dtNote->setVisible(isdate);
    if (m_inputLeft == 0)
        SetPosition(CaptionWidth());
}

void TFrmCustomField::SetPosition(int w)
{
    m_inputLeft = w + m_lblCaption->x() + kGap;
    PlaceInputs();
}

int TFrmCustomField::CaptionWidth() const
{
    return m_lblCaption->sizeHint().width();
}

QString TFrmCustomField::GetValue() const
{
    return m_isDate ? DateToText(m_dtNote->date()) : m_edtNote->text();
}

void TFrmCustomField::SetValue(const QString &value)
{
    if (!m_isDate)
        m_edtNote->setText(value);
    else
        m_dtNote->setDate(value.isEmpty() ? TClock::Today() : ParseDateTimeText(value).date());
}

void TFrmCustomField::Clear()
{
    m_edtNote->clear();
    m_dtNote->setDate(TClock::Today());
}

void TFrmCustomField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceInputs();
}

void TFrmCustomField::PlaceInputs()
{
    const int width = qMax(80, this->width() - m_inputLeft - kCaptionLeft);
    const QRect place(m_inputLeft, (kRowHeight - kInputHeight) / 2, width, kInputHeight);
    m_edtNote->setGeometry(place);
    m_dtNote->setGeometry(place.adjusted(0, 0, qMin(0, 160 - width), 0));
}
