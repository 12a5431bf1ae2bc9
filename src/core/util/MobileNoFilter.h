#pragma once

#include "core/util/MobileNoSet.h"

#include <QString>
#include <QStringList>
#include <QStringView>

/// Recognises mainland mobile numbers (eleven ASCII digits beginning with "1") and offers the
/// two regular-expression helpers the sending code uses for placeholders. No state.
class TMobileNoFilter final
{
public:
    TMobileNoFilter() = delete;

    /// True when `no`, without leading and trailing blanks and control characters, is exactly
    /// eleven ASCII digits beginning with "1". Country prefixes, inner spaces, dashes and
    /// full-width digits do not pass.
    static bool IsMobileNo(QStringView no);

    /// Appends to `list` every number found in `text` that is not yet in `taken`, and adds it to
    /// `taken`. A number is the first "1" followed by ten ASCII digits; the search
    /// goes on after it, so numbers inside longer digit runs and surrounding text are found too
    /// ("+8610000000001" gives "10000000001"). Linear in the length of `text`. Always returns
    /// false; callers ignore the result.
    static bool Filter(QStringView text, QStringList &list, TMobileNoSet &taken);

    /// One trimmed line of pasted or imported text: a line of exactly eleven characters is
    /// taken when it is a mobile number not yet in `taken`; a longer line goes through Filter;
    /// a shorter one is dropped.
    static void AddLine(QStringView line, QStringList &list, TMobileNoSet &taken);

    /// True when the regular expression `substr` (case-sensitive) matches anywhere in `str`.
    /// An invalid expression matches nothing.
    static bool FindStr(const QString &substr, const QString &str);

    /// `str` with every match of the regular expression `oldstr` (case-insensitive) replaced by
    /// `repstr`. The replacement is literal text: "\1" or "$1" in it stay as written. An invalid
    /// expression leaves `str` unchanged.
    static QString Replace(const QString &str, const QString &oldstr, const QString &repstr);
};
