/*
 * Turns a selection into top-level row ranges, sorted and merged, and counts the rows they hold.
 */
#include "gui/widgets/SelectedRows.h"

#include <QItemSelectionModel>

#include <algorithm>

QList<TRowRange> SelectedRowRanges(const QItemSelectionModel *selection)
{
    QList<TRowRange> ranges;
    if (!selection)
        return ranges;
    for (const QItemSelectionRange &range : selection->selection()) {
        // Ranges of child items (valid parent) and invalid ranges are skipped.
        if (range.isValid() && !range.parent().isValid())
            ranges.append({range.top(), range.bottom()});
    }
    std::sort(ranges.begin(), ranges.end(), [](const TRowRange &a, const TRowRange &b) { return a.first < b.first; });
    // A selection of single cells holds one range per cell: rows of several cells count once.
    QList<TRowRange> joined;
    for (const TRowRange &range : std::as_const(ranges)) {
        // Overlapping or touching ranges merge: {2,4} then {5,7} become {2,7}, but {2,4} and {6,7}
        // stay apart.
        if (!joined.isEmpty() && range.first <= joined.constLast().last + 1)
            joined.last().last = std::max(joined.constLast().last, range.last);
        else
            joined.append(range);
    }
    return joined;
}

qint64 RowsIn(const QList<TRowRange> &ranges)
{
    qint64 rows = 0;
    for (const TRowRange &range : ranges)
        rows += range.last - range.first + 1;
    return rows;
}
