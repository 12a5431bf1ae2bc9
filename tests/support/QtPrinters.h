#pragma once

// Included into every test source (see tests/CMakeLists.txt), so a failing comparison of Qt
// texts prints the texts instead of their bytes.

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
