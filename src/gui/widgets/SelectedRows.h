#pragma once

#include "core/util/RowWindow.h"

#include <QList>

class QItemSelectionModel;

/// The selected rows of a view as ranges, in order, touching ranges joined. Read from the
/// selection's ranges, never row by row, so a selection of a million rows (Ctrl+A on a long
/// list) costs as little as one of a few.
QList<TRowRange> SelectedRowRanges(const QItemSelectionModel *selection);

/// Rows in `ranges`.
qint64 RowsIn(const QList<TRowRange> &ranges);
