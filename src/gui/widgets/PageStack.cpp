/*
 * Sizes the stack by its current page only, or by QStackedWidget's own hints when it holds no
 * page.
 */
#include "gui/widgets/PageStack.h"

TPageStack::TPageStack(QWidget *parent) : QStackedWidget(parent) {}

QSize TPageStack::sizeHint() const
{
    const QWidget *page = currentWidget();
    // A 300x200 hint with a 400x150 minimum gives 400x200.
    return page ? page->sizeHint().expandedTo(page->minimumSize()) : QStackedWidget::sizeHint();
}

QSize TPageStack::minimumSizeHint() const
{
    const QWidget *page = currentWidget();
    return page ? page->minimumSizeHint().expandedTo(page->minimumSize()) : QStackedWidget::minimumSizeHint();
}
