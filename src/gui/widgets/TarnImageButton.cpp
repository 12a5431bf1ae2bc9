/*
 * Paints a picture centred above a one-line caption inside a QFrame whose frame style follows the
 * pointer. The setters for picture, text and caption visibility refit the fixed height through
 * FitHeight and then repaint. Mouse and hover events move m_look between Flat, Raised and Sunken
 * through SetLook, while m_pressed tracks a left press that began on this button. clicked is
 * emitted only when that press is released inside the rectangle. changeEvent refits the height
 * after a font change and drops a pending press when the button is disabled.
 */
#include "gui/widgets/TarnImageButton.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

TTarnImageButton::TTarnImageButton(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setLineWidth(1);
    setAttribute(Qt::WA_Hover);
}

void TTarnImageButton::SetPicture(const QPixmap &picture)
{
    m_picture = picture;
    FitHeight();
    update();
}

void TTarnImageButton::SetText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    FitHeight();
    update();
}

void TTarnImageButton::SetShowText(bool show)
{
    m_showText = show;
    FitHeight();
    update();
}

int TTarnImageButton::TextHeight() const
{
    return m_showText ? fontMetrics().height() : 0;
}

void TTarnImageButton::FitHeight()
{
    if (m_picture.isNull())
        return;
    // The height is the pixmap height in device-independent pixels, plus 4 for margins, plus the
    // caption. For example, a 64-pixel pixmap at ratio 2 with a 16-pixel font gives 32 + 4 + 16 =
    // 52. qMax keeps the divisor at least 1 when the ratio rounds to 0.
    const int h = m_picture.height() / qMax(1, qRound(m_picture.devicePixelRatio())) + 4 + TextHeight();
    setFixedHeight(h);
    updateGeometry();
}

QRect TTarnImageButton::TextRect() const
{
    if (!m_showText)
        return {};
    const int th = TextHeight();
    // The caption sits 3 pixels above the bottom edge and 1 pixel in from each side; for example,
    // height 52 with a text height of 16 puts its top at 33.
    return QRect(1, height() - 3 - th, width() - 2, th);
}

QRect TTarnImageButton::PictureRect() const
{
    // With the caption hidden, the picture area runs to the bottom, less the 1-pixel margin.
    const int bottom = m_showText ? TextRect().top() : height() - 1;
    return QRect(QPoint(1, 1), QPoint(width() - 2, bottom - 1));
}

QSize TTarnImageButton::sizeHint() const
{
    const int textWidth = m_showText ? fontMetrics().horizontalAdvance(m_text) + 8 : 0;
    // Without a picture, a 32 by 32 placeholder sizes the hint.
    const QSize pic = m_picture.isNull() ? QSize(32, 32) : m_picture.deviceIndependentSize().toSize();
    return {qMax(pic.width() + 4, textWidth), pic.height() + 4 + TextHeight()};
}

void TTarnImageButton::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    if (!m_picture.isNull()) {
        const QRect area = PictureRect();
        QSize size = m_picture.deviceIndependentSize().toSize();
        // The pixmap is only ever shrunk, keeping its aspect ratio; it is never enlarged to fill
        // the area.
        if (size.width() > area.width() || size.height() > area.height())
            size.scale(area.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(area.center());
        p.drawPixmap(target, m_picture);
    }
    if (m_showText && !m_text.isEmpty()) {
        // A disabled button draws its caption in the disabled window-text colour.
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(TextRect(), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    }
}

void TTarnImageButton::SetLook(Look look)
{
    m_look = look;
    switch (look) {
    case Look::Flat:
        setFrameStyle(QFrame::NoFrame);
        break;
    case Look::Raised:
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        break;
    case Look::Sunken:
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        break;
    }
    update();
}

void TTarnImageButton::enterEvent(QEnterEvent *event)
{
    QFrame::enterEvent(event);
    if (isEnabled())
        SetLook(m_pressed ? Look::Sunken : Look::Raised);
}

void TTarnImageButton::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    if (!m_pressed)
        SetLook(Look::Flat);
}

void TTarnImageButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QFrame::mousePressEvent(event);
        return;
    }
    // The sunken look holds until release, even if the pointer leaves meanwhile, because
    // leaveEvent keeps it while m_pressed is set.
    m_pressed = true;
    SetLook(Look::Sunken);
}

void TTarnImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    // Releasing outside the button cancels the click and returns the frame to flat.
    const bool inside = rect().contains(event->position().toPoint());
    SetLook(inside ? Look::Raised : Look::Flat);
    if (inside)
        emit clicked();
}

void TTarnImageButton::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FitHeight();
    else if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // Disabling the button mid-press forgets the press, so a later release emits nothing.
        m_pressed = false;
        SetLook(Look::Flat);
    }
}
