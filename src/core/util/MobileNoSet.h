#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

/// The numbers already taken into one list, so that each number enters it once. Numbers of up
/// to 18 ASCII digits are kept as 64-bit keys in a flat open-addressing table (no allocation
/// per number, one cache line per look-up); anything else (an unchecked value from a customer
/// row) is kept as text. Owned by the caller and shared by every path that fills the same list.
class TMobileNoSet final
{
public:
    TMobileNoSet() = default;
    TMobileNoSet(const TMobileNoSet &other);
    TMobileNoSet &operator=(const TMobileNoSet &other);
    TMobileNoSet(TMobileNoSet &&other) noexcept;
    TMobileNoSet &operator=(TMobileNoSet &&other) noexcept;
    ~TMobileNoSet() = default;

    bool contains(QStringView number) const;
    /// Adds `number`; true when it was not there yet.
    bool insert(QStringView number);
    /// The same for a key made by DigitKey.
    bool containsKey(quint64 key) const;
    bool insertKey(quint64 key);
    /// Asks the processor to load the slot of `key`: a caller that knows several keys ahead
    /// prefetches them all before inserting, so their cache misses overlap.
    void prefetchKey(quint64 key) const
    {
#if defined(__GNUC__)
        if (m_capacity != 0)
            __builtin_prefetch(&m_slots[Slot(key)]);
#else
        Q_UNUSED(key);
#endif
    }

    qsizetype size() const { return m_count + m_texts.size(); }
    bool isEmpty() const { return size() == 0; }
    void clear();
    /// Room for `n` digit keys without growing; a million numbers cost 16 MB.
    void reserve(qsizetype n);

    /// The key of a text of 1 to 18 ASCII digits: the digits' value with their count in the top
    /// bits, so "012" and "12" differ and no key is 0. False for any other text.
    static bool DigitKey(QStringView number, quint64 &key);
    /// The key of `digits` digits whose value is `value` (digits 1 to 18).
    static quint64 KeyOf(quint64 value, int digits) { return value | (quint64(digits) << 59); }

private:
    std::size_t Slot(quint64 key) const;
    void Rehash(std::size_t capacity);

    std::unique_ptr<quint64[]> m_slots; // 0 marks an empty slot
    std::size_t m_capacity = 0;         // a power of two, or 0
    qsizetype m_count = 0;
    QSet<QString> m_texts;
};
