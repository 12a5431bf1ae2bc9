#pragma once

#include <QTextStream>

/// Standard output and standard error of the command-line tool, one stream each for the whole
/// program so that everything written to one of them keeps its order.
QTextStream &Out();
QTextStream &Err();
