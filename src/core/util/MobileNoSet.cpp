#include "MobileNoSet.h"

bool TMobileNoSet::Key(QStringView number, quint64 &key)
{
    const qsizetype n = number.size();
    if (n == 0 || n > 18)
        return false;
    quint64 value = 0;
    for (const QChar c : number) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return false;
        value = value * 10 + (u - u'0');
    }
    key = value | (quint64(n) << 59);
    return true;
}

bool TMobileNoSet::contains(QStringView number) const
{
    quint64 key = 0;
    if (Key(number, key))
        return m_digits.contains(key);
    return m_texts.contains(number.toString());
}

bool TMobileNoSet::insert(QStringView number)
{
    quint64 key = 0;
    if (Key(number, key)) {
        const qsizetype before = m_digits.size();
        m_digits.insert(key);
        return m_digits.size() != before;
    }
    const QString text = number.toString();
    const qsizetype before = m_texts.size();
    m_texts.insert(text);
    return m_texts.size() != before;
}

void TMobileNoSet::clear()
{
    m_digits.clear();
    m_texts.clear();
}
