#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

/// An ordered list of strings (duplicates kept) that can split a text at one delimiter
/// character. The gateway client splits its answers at "," with it, the customer import splits
/// tab-separated lines, and the lucky draw uses it as a plain list.
///
/// Splitting has no quoting rules: every delimiter ends an item, so n delimiters always give
/// n + 1 items, empty ones included, and a quoted field holding the delimiter is split too.
class TTarnStringList final
{
public:
    TTarnStringList() = default;

    /// Appends `s`; returns its index.
    qsizetype Add(const QString &s);
    /// Index of the first item equal to `s` (case-sensitive), or -1.
    qsizetype IndexOf(const QString &s) const { return m_items.indexOf(s); }
    qsizetype Count() const { return m_items.size(); }
    /// Removes every item and forgets the stored delimited text, so that giving the same text
    /// again splits it again.
    void Clear();
    /// Removes the item at `index` (0 <= index < Count()).
    void Delete(qsizetype index) { m_items.removeAt(index); }
    void Insert(qsizetype index, const QString &s) { m_items.insert(index, s); }

    /// Item access (0 <= index < Count()).
    const QString &operator[](qsizetype index) const { return m_items.at(index); }
    QString &operator[](qsizetype index) { return m_items[index]; }
    const QStringList &Items() const { return m_items; }

    /// The separator, "," unless set.
    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar delimiter) { FDelimiter = delimiter; }

    /// The text last given to SetDelimitedText, as given (not rebuilt from the items).
    const QString &DelimitedText() const { return FDelimitedText; }
    /// Replaces the items by the pieces of `value` between delimiters. A value equal to the
    /// stored text changes nothing, even when the items were edited since. A null delimiter
    /// becomes ",". The delimiter is always taken literally.
    void SetDelimitedText(const QString &value);

private:
    QStringList m_items;
    QChar FDelimiter = u',';
    QString FDelimitedText;
};
