#include "core/util/TarnStringList.h"

qsizetype TTarnStringList::Add(const QString &s)
{
    m_items.append(s);
    return m_items.size() - 1;
}

void TTarnStringList::Clear()
{
    m_items.clear();
    FDelimitedText.clear();
}

void TTarnStringList::SetDelimitedText(const QString &value)
{
    if (value == FDelimitedText)
        return;
    FDelimitedText = value;
    if (FDelimiter.isNull())
        FDelimiter = u',';

    // Split on the character itself, never on a pattern: a delimiter such as "." or "|" must
    // cut at its own occurrences only.
    m_items = value.split(FDelimiter, Qt::KeepEmptyParts, Qt::CaseSensitive);
}
