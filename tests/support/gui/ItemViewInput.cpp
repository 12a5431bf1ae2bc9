/*
 * Drives item views with real mouse and key events. Each helper first scrolls the cell into view
 * and runs pending events, so the point it clicks matches what is on screen.
 */
#include "ItemViewInput.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Reaches the delegate's own style option, so that the check indicator is placed exactly where
// the delegate looks for the click.
class TOptionProbe final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::initStyleOption;
};

QRect ShownRect(QAbstractItemView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    // Lets the scroll settle before visualRect is read; without it the rectangle could still
    // reflect the old scroll position.
    QApplication::processEvents();
    const QRect rect = view->visualRect(index);
    // A non-fatal check: the click still goes ahead, and the off-screen cell is reported.
    EXPECT_TRUE(rect.isValid() && view->viewport()->rect().intersects(rect))
        << "cell " << index.row() << "," << index.column() << " is not on screen";
    return rect;
}

} // namespace

void ClickCell(QAbstractItemView *view, const QModelIndex &index, Qt::KeyboardModifiers modifiers)
{
    const QRect rect = ShownRect(view, index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
}

void ClickCheck(QAbstractItemView *view, const QModelIndex &index)
{
    const QRect rect = ShownRect(view, index);
    // An index widget covers the cell, so its check box (the widget itself or a child of it) is
    // clicked directly instead of the delegate's indicator.
    if (QWidget *cell = view->indexWidget(index)) {
        auto *box = qobject_cast<QAbstractButton *>(cell);
        if (!box)
            box = cell->findChild<QAbstractButton *>();
        ASSERT_NE(box, nullptr) << "the cell's widget holds no check box";
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
        return;
    }
    ASSERT_TRUE(index.flags() & Qt::ItemIsUserCheckable) << "the cell has no check box";
    // Rebuilds the option the view would give its delegate, so subElementRect puts the indicator
    // where the delegate tests the click.
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = rect;
    option.font = view->font();
    option.showDecorationSelected = view->style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, view);
    TOptionProbe probe;
    probe.initStyleOption(&option, index);
    const QRect check = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    ASSERT_TRUE(check.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, check.center());
}

void SelectAllByKeys(QAbstractItemView *view)
{
    // Activating the window lets setFocus take hold, so Ctrl+A reaches the view.
    view->activateWindow();
    view->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
}
