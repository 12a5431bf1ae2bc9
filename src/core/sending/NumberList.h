#pragma once

#include "core/sending/SmsCost.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>

class TMobileNoSet;

/// The recipients of a normal send in order, each held as a 64-bit key (the digits' value and
/// their count, as TMobileNoSet::DigitKey makes it) rather than as a string: a million numbers
/// take 8 MB instead of about 70. An entry that is not one to eighteen ASCII digits (a
/// customer's number as it was stored) is kept as text beside them, so every entry comes back
/// exactly as it went in.
class TNumberList final
{
public:
    TNumberList() = default;
    /// The entries of a list of strings (pages and resend lists hand theirs over so).
    TNumberList(const QStringList &numbers); // NOLINT(google-explicit-constructor)
    TNumberList(std::initializer_list<QString> numbers);

    void append(QStringView number);
    /// Appends the number whose key TMobileNoSet::KeyOf made.
    void appendKey(quint64 key) { m_keys.append(key); }
    void reserve(qsizetype n) { m_keys.reserve(n); }
    void clear();

    qsizetype size() const { return m_keys.size(); }
    bool isEmpty() const { return m_keys.isEmpty(); }
    QString at(qsizetype i) const;
    /// Writes entry `i` as UTF-8 to `out`, which has room for 19 bytes when the entry is a
    /// number; returns how many bytes. A text entry goes to `text` instead (returns -1).
    int Utf8At(qsizetype i, char *out, QString &text) const;
    /// Whether entry `i` is in `set`.
    bool In(qsizetype i, const TMobileNoSet &set) const;

    /// Removes every entry that is in `set`, keeping the order of the others; how many went.
    qsizetype RemoveIn(const TMobileNoSet &set);
    /// Removes every entry equal to `number`; how many went.
    qsizetype removeAll(QStringView number);

    QStringList toStringList() const;
    /// For callers that take a string list (the records page's resend).
    operator QStringList() const { return toStringList(); } // NOLINT(google-explicit-constructor)

    bool operator==(const TNumberList &other) const;

private:
    /// Keys of numbers have their digit count (1 to 18) in the top bits; a key whose top bits
    /// are 0 is the index of a text entry in m_texts.
    static constexpr int kCountShift = 59;
    QList<quint64> m_keys;
    QStringList m_texts;
};

/// The batches of a normal send: `numbers` in order, `batchSize` to a batch, each recipient
/// `unitsEach` units (MakeNormalBatches of SmsCost.h for a list held as keys).
QList<TSmsBatch> MakeNormalBatches(const TNumberList &numbers, int unitsEach, int batchSize);
