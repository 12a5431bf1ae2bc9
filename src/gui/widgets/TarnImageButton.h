#pragma once

#include <QFrame>
#include <QPixmap>

/// A borderless button made of a centred picture above a centred one-line text, used for the
/// toolbar and the service QQ buttons. The frame is flat at rest, raised under the pointer and
/// sunken while pressed. Loading a picture sizes the button's height to fit it (and the text).
class TTarnImageButton final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTarnImageButton)

public:
    enum class Look { Flat, Raised, Sunken };

    explicit TTarnImageButton(QWidget *parent = nullptr);

    void SetPicture(const QPixmap &picture);
    const QPixmap &Picture() const { return m_picture; }

    void SetText(const QString &text);
    const QString &Text() const { return m_text; }

    void SetShowText(bool show);
    bool ShowText() const { return m_showText; }

    void SetTag(int tag) { m_tag = tag; }
    int Tag() const { return m_tag; }

    Look CurrentLook() const { return m_look; }
    /// The rectangle the text is drawn in: 3 pixels above the bottom, full width less 2.
    QRect TextRect() const;
    /// The rectangle the picture is centred in: the rest, with a 1-pixel margin.
    QRect PictureRect() const;

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void SetLook(Look look);
    void FitHeight();
    int TextHeight() const;

    QPixmap m_picture;
    QString m_text;
    bool m_showText = true;
    bool m_pressed = false;
    int m_tag = 0;
    Look m_look = Look::Flat;
};
