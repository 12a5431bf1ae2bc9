#pragma once

#include <QStackedWidget>

/// A page stack that asks for the room of the page shown. A plain stack asks for the room of
/// its largest page, so the widest page (the customer grid, the charts) would make every other
/// page scroll on a small screen.
class TPageStack final : public QStackedWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPageStack)

public:
    explicit TPageStack(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
