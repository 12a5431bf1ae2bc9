#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

/// The numbers already taken into one list, so that each number enters it once. Numbers of up
/// to 18 ASCII digits are kept as integers (no string allocation, cheap to hash); anything else
/// (an unchecked value from a customer row) is kept as text. Owned by the caller and shared by
/// every path that fills the same list.
class TMobileNoSet final
{
public:
    bool contains(QStringView number) const;
    /// Adds `number`; true when it was not there yet.
    bool insert(QStringView number);
    qsizetype size() const { return m_digits.size() + m_texts.size(); }
    bool isEmpty() const { return size() == 0; }
    void clear();
    void reserve(qsizetype n) { m_digits.reserve(n); }

private:
    /// The digits with their count in the top byte ("012" and "12" differ); false when the
    /// text is not 1 to 18 ASCII digits.
    static bool Key(QStringView number, quint64 &key);

    QSet<quint64> m_digits;
    QSet<QString> m_texts;
};
