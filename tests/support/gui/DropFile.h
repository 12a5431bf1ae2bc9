#pragma once

#include <QString>

class QWidget;

/// Drags the local file `path` onto the middle of `target` (its viewport for a list or text box)
/// and drops it there, as the window system delivers it: the drag goes to the first widget up
/// the parents that accepts drops. True when the drop was taken.
bool DropFile(QWidget *target, const QString &path);
