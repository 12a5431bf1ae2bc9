/*
 * Stores each recipient as one quint64 in m_keys. An entry that DigitKey accepts keeps its digit
 * count in the bits above kCountShift and its value below them. Any other entry gets a key with
 * zero top bits that holds its index into m_texts. Every reader tests the top bits first to pick a
 * branch, so the two encodings must never overlap. RemoveIn rebuilds both lists together, and
 * membership tests go through TMobileNoSet.
 */
#include "core/sending/NumberList.h"

#include "core/util/MobileNoSet.h"

TNumberList::TNumberList(const QStringList &numbers)
{
    m_keys.reserve(numbers.size());
    for (const QString &n : numbers)
        append(n);
}

TNumberList::TNumberList(std::initializer_list<QString> numbers)
{
    m_keys.reserve(qsizetype(numbers.size()));
    for (const QString &n : numbers)
        append(n);
}

void TNumberList::append(QStringView number)
{
    quint64 key = 0;
    if (TMobileNoSet::DigitKey(number, key)) {
        m_keys.append(key);
        return;
    }
    // A text entry's key is only its index in m_texts, so its top bits stay zero and it never
    // reads as a number.
    m_keys.append(quint64(m_texts.size()));
    m_texts.append(number.toString());
}

void TNumberList::clear()
{
    m_keys.clear();
    m_texts.clear();
}

int TNumberList::Utf8At(qsizetype i, char *out, QString &text) const
{
    const quint64 key = m_keys.at(i);
    const int digits = int(key >> kCountShift);
    if (digits == 0) {
        text = m_texts.at(qsizetype(key));
        return -1;
    }
    // The low 59 bits hold the value and the count restores any leading zeros: count 4 with value
    // 135 writes '0','1','3','5'.
    quint64 value = key & ((quint64(1) << kCountShift) - 1);
    for (int d = digits - 1; d >= 0; --d) {
        out[d] = char('0' + value % 10);
        value /= 10;
    }
    return digits;
}

QString TNumberList::at(qsizetype i) const
{
    // Nineteen bytes, matching the room Utf8At may write into for a number entry.
    char digits[19];
    QString text;
    const int n = Utf8At(i, digits, text);
    return n < 0 ? text : QString::fromLatin1(digits, n);
}

bool TNumberList::In(qsizetype i, const TMobileNoSet &set) const
{
    const quint64 key = m_keys.at(i);
    return (key >> kCountShift) != 0 ? set.containsKey(key) : set.contains(m_texts.at(qsizetype(key)));
}

qsizetype TNumberList::RemoveIn(const TMobileNoSet &set)
{
    if (set.isEmpty())
        return 0;
    const qsizetype before = m_keys.size();
    // Kept text entries get fresh indexes in the new text list, because removed texts would leave
    // gaps and the old keys could point past its end.
    QList<quint64> kept;
    kept.reserve(before);
    QStringList texts;
    for (qsizetype i = 0; i < before; ++i) {
        if (In(i, set))
            continue;
        const quint64 key = m_keys.at(i);
        if ((key >> kCountShift) != 0) {
            kept.append(key);
        } else {
            kept.append(quint64(texts.size()));
            texts.append(m_texts.at(qsizetype(key)));
        }
    }
    m_keys = std::move(kept);
    m_texts = std::move(texts);
    return before - m_keys.size();
}

qsizetype TNumberList::removeAll(QStringView number)
{
    TMobileNoSet one;
    one.insert(number);
    return RemoveIn(one);
}

QStringList TNumberList::toStringList() const
{
    QStringList list;
    list.reserve(m_keys.size());
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        list.append(at(i));
    return list;
}

bool TNumberList::operator==(const TNumberList &other) const
{
    if (m_keys.size() != other.m_keys.size())
        return false;
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        const quint64 a = m_keys.at(i);
        const quint64 b = other.m_keys.at(i);
        const bool textA = (a >> kCountShift) == 0;
        if (textA != ((b >> kCountShift) == 0))
            return false;
        // Text entries compare by their strings rather than their indexes, since each list numbers
        // its own texts.
        if (textA ? m_texts.at(qsizetype(a)) != other.m_texts.at(qsizetype(b)) : a != b)
            return false;
    }
    return true;
}
