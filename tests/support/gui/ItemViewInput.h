#pragma once

#include <QModelIndex>
#include <Qt>

class QAbstractItemView;

// Driving item views as a user does: the mouse at the cell's place on screen and real key
// presses, so that the view's own selection, current-row and check-box handling runs (the
// faults that setData/setCurrentIndex skip live there).

/// Scrolls `index` into view and clicks the middle of its cell with the left button and
/// `modifiers` (Ctrl for adding to a selection, Shift for a range).
void ClickCell(QAbstractItemView *view, const QModelIndex &index,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);

/// Scrolls `index` into view and clicks its check box: the check indicator the item delegate
/// draws for a checkable cell, or the check box placed in the cell as an index widget.
void ClickCheck(QAbstractItemView *view, const QModelIndex &index);

/// Gives `view` the keyboard focus and presses Ctrl+A, as a user selects everything.
void SelectAllByKeys(QAbstractItemView *view);
