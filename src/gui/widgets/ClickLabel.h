#pragma once

#include <QLabel>

/// A label that acts as a link or an icon button: it emits clicked() on a left click released
/// inside it. Used for the navigation links and the small clickable pictures of the dialogs.
class TClickLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TClickLabel)

public:
    explicit TClickLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};
