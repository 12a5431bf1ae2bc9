/*
 * Keeps digit numbers in an open-addressing table with linear probing and any other text in a QSet
 * beside it. Slot() hashes a key into the top bits of the table index, and insertKey grows the
 * table so that at most half of its slots hold keys. A 0 slot is empty, which works because KeyOf
 * puts the digit count in the top bits. contains and insert try DigitKey first and fall back to
 * the text set. A copy duplicates the slot array, and a move leaves the source empty with capacity
 * 0.
 */
#include "core/util/MobileNoSet.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace {

// At most half of the slots are used, so a look-up probes one or two slots on average.
constexpr std::size_t kMinCapacity = 16;

std::size_t CapacityFor(qsizetype n)
{
    // n = 10 gives bit_ceil(20) = 32 slots, while n = 3 gives bit_ceil(6) = 8, which is raised to
    // 16.
    return std::max(kMinCapacity, std::bit_ceil(static_cast<std::size_t>(n) * 2));
}

} // namespace

TMobileNoSet::TMobileNoSet(const TMobileNoSet &other)
    : m_capacity(other.m_capacity), m_count(other.m_count), m_texts(other.m_texts)
{
    // An empty source has no slot array, so the copy keeps m_slots null as well.
    if (m_capacity > 0) {
        m_slots = std::make_unique<quint64[]>(m_capacity);
        std::memcpy(m_slots.get(), other.m_slots.get(), m_capacity * sizeof(quint64));
    }
}

TMobileNoSet &TMobileNoSet::operator=(const TMobileNoSet &other)
{
    if (this != &other) {
        // The copy is built first, so a failed allocation leaves *this unchanged.
        TMobileNoSet copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TMobileNoSet::TMobileNoSet(TMobileNoSet &&other) noexcept
    : m_slots(std::move(other.m_slots)), m_capacity(std::exchange(other.m_capacity, 0)),
      m_count(std::exchange(other.m_count, 0)), m_texts(std::move(other.m_texts))
{
}

TMobileNoSet &TMobileNoSet::operator=(TMobileNoSet &&other) noexcept
{
    m_slots = std::move(other.m_slots);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_count = std::exchange(other.m_count, 0);
    m_texts = std::move(other.m_texts);
    return *this;
}

bool TMobileNoSet::DigitKey(QStringView number, quint64 &key)
{
    const qsizetype n = number.size();
    // Longer or empty texts get no key and go to the text set.
    if (n == 0 || n > 18)
        return false;
    quint64 value = 0;
    for (const QChar c : number) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return false;
        value = value * 10 + (u - u'0');
    }
    key = KeyOf(value, int(n));
    return true;
}

// Multiplicative hashing: numbers of one list share their leading digits and differ in the
// low ones, and the multiplication spreads those into the top bits the slot is taken from.
std::size_t TMobileNoSet::Slot(quint64 key) const
{
    const quint64 h = key * 0x9E3779B97F4A7C15ull;
    // Capacity is a power of two, so countr_zero gives its log2. For example, capacity 16 shifts
    // by 60 and leaves slots 0 to 15. Every caller makes sure the capacity is not 0 first.
    return static_cast<std::size_t>(h >> (64 - std::countr_zero(m_capacity)));
}

void TMobileNoSet::Rehash(std::size_t capacity)
{
    std::unique_ptr<quint64[]> old = std::exchange(m_slots, std::make_unique<quint64[]>(capacity));
    const std::size_t oldCapacity = std::exchange(m_capacity, capacity);
    const std::size_t mask = m_capacity - 1;
    for (std::size_t i = 0; i < oldCapacity; ++i) {
        const quint64 key = old[i];
        if (key == 0)
            continue;
        std::size_t s = Slot(key);
        // The table is at most half full, so probing always reaches an empty slot.
        while (m_slots[s] != 0)
            s = (s + 1) & mask;
        m_slots[s] = key;
    }
}

void TMobileNoSet::reserve(qsizetype n)
{
    if (n <= 0)
        return;
    const std::size_t wanted = CapacityFor(n);
    // reserve never shrinks the table.
    if (wanted > m_capacity)
        Rehash(wanted);
}

bool TMobileNoSet::containsKey(quint64 key) const
{
    if (m_capacity == 0)
        return false;
    const std::size_t mask = m_capacity - 1;
    for (std::size_t s = Slot(key);; s = (s + 1) & mask) {
        if (m_slots[s] == key)
            return true;
        // Keys are only ever removed by clear(), so an empty slot ends the probe.
        if (m_slots[s] == 0)
            return false;
    }
}

bool TMobileNoSet::insertKey(quint64 key)
{
    // With 8 keys in 16 slots, the ninth insert needs 18 > 16, so the table rehashes to
    // bit_ceil(18) = 32. The first insert into an empty set gets 16 slots.
    if (static_cast<std::size_t>(m_count + 1) * 2 > m_capacity)
        Rehash(CapacityFor(m_count + 1));
    const std::size_t mask = m_capacity - 1;
    for (std::size_t s = Slot(key);; s = (s + 1) & mask) {
        if (m_slots[s] == key)
            return false;
        if (m_slots[s] == 0) {
            m_slots[s] = key;
            ++m_count;
            return true;
        }
    }
}

bool TMobileNoSet::contains(QStringView number) const
{
    quint64 key = 0;
    if (DigitKey(number, key))
        return containsKey(key);
    return m_texts.contains(number.toString());
}

bool TMobileNoSet::insert(QStringView number)
{
    quint64 key = 0;
    if (DigitKey(number, key))
        return insertKey(key);
    const QString text = number.toString();
    const qsizetype before = m_texts.size();
    m_texts.insert(text);
    // The set only grows when the text is new.
    return m_texts.size() != before;
}

void TMobileNoSet::clear()
{
    m_slots.reset();
    m_capacity = 0;
    m_count = 0;
    m_texts.clear();
}
