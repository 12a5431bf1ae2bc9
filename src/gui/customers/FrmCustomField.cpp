/*
 * One row of the customer dialog's custom values, holding a caption and a text box and a date
 * picker that share the same rectangle, with only one of the two inputs visible. The inputs start
 * at a left edge that SetPosition fixes, so that several rows line up. After that, resizing only
 * changes their width.
 */
#include "gui/customers/FrmCustomField.h"

#include "ui_FrmCustomField.h"

#include "gui/widgets/DateInput.h"


namespace {
constexpr int kCaptionLeft = 8;
constexpr int kGap = 16;
constexpr int kRowHeight = 30;
constexpr int kInputHeight = 24;
} // namespace

TFrmCustomField::TFrmCustomField(const QString &fieldName, QWidget *parent)
    : QWidget(parent), m_fieldName(fieldName), m_ui(std::make_unique<Ui::FrmCustomField>())
{
    m_ui->setupUi(this);
    // One row per field: the name tells the rows apart. The inputs are placed by hand so that
    // every row's inputs line up with the widest caption (see SetPosition).
    setObjectName(QStringLiteral("FrmCustomField_") + fieldName);
    // Centres the caption in the 30-pixel row; for example, a caption height of 16 gives y = 7.
    m_ui->lblCaption->move(kCaptionLeft, (kRowHeight - m_ui->lblCaption->sizeHint().height()) / 2);
    SetField(QString(), false);
}

TFrmCustomField::~TFrmCustomField() = default;

void TFrmCustomField::SetField(const QString &caption, bool isdate)
{
    m_isDate = isdate;
    m_ui->lblCaption->setText(caption);
    m_ui->lblCaption->adjustSize();
    m_ui->edtNote->setVisible(!isdate);
    m_ui->dtNote->setVisible(isdate);
    // A zero left edge means no row width has been set yet, so the row lines up with its own
    // caption until the owner calls SetPosition with the widest one.
    if (m_inputLeft == 0)
        SetPosition(CaptionWidth());
}

void TFrmCustomField::SetPosition(int w)
{
    // For example, a widest caption of 60 gives 60 + 8 + 16 = 84.
    m_inputLeft = w + m_ui->lblCaption->x() + kGap;
    PlaceInputs();
}

int TFrmCustomField::CaptionWidth() const
{
    return m_ui->lblCaption->sizeHint().width();
}

QString TFrmCustomField::GetValue() const
{
    return m_isDate ? m_ui->dtNote->Text() : m_ui->edtNote->text();
}

void TFrmCustomField::SetValue(const QString &value)
{
    if (!m_isDate)
        m_ui->edtNote->setText(value);
    else
        m_ui->dtNote->SetText(value);
}

void TFrmCustomField::Clear()
{
    m_ui->edtNote->clear();
    m_ui->dtNote->Clear();
}

void TFrmCustomField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceInputs();
}

void TFrmCustomField::PlaceInputs()
{
    // The inputs fill the row up to 8 pixels from its right edge, but are never narrower than 80.
    const int width = qMax(80, this->width() - m_inputLeft - kCaptionLeft);
    const QRect place(m_inputLeft, (kRowHeight - kInputHeight) / 2, width, kInputHeight);
    m_ui->edtNote->setGeometry(place);
    // The date picker is capped at 184 pixels; for example, a width of 300 shrinks its right edge
    // by 116, while widths of 184 or less are left as they are.
    m_ui->dtNote->setGeometry(place.adjusted(0, 0, qMin(0, 184 - width), 0));
}
