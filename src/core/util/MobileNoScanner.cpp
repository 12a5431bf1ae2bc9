#include "core/util/MobileNoScanner.h"

namespace {

constexpr int kMobileLength = 11;

} // namespace

// One pass, the same result as searching "1\d{10}" repeatedly from the end of the previous
// match: outside a number a "1" starts one and any other digit is passed over; inside one, ten
// more digits complete it, and any non-digit drops it (the rest of that run is too short for
// another number, as every later "1" in it would be).
template <typename Unit>
void TMobileNoScanner::Scan(const Unit *p, const Unit *end)
{
    int digits = m_digits;
    quint64 value = m_value;
    for (; p < end; ++p) {
        const auto d = static_cast<unsigned>(*p) - unsigned('0');
        if (d > 9) {
            digits = 0;
            continue;
        }
        if (digits == 0) {
            if (d == 1) {
                value = 1;
                digits = 1;
            }
            continue;
        }
        value = value * 10 + d;
        if (++digits == kMobileLength) {
            Take(value);
            digits = 0;
        }
    }
    m_digits = digits;
    m_value = value;
    Flush();
}

void TMobileNoScanner::ScanBytes(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    Scan(p, p + bytes.size());
}

void TMobileNoScanner::ScanText(QStringView text)
{
    const char16_t *p = text.utf16();
    Scan(p, p + text.size());
}

void TMobileNoScanner::Take(quint64 value)
{
    m_found[m_foundCount++] = value;
    if (m_foundCount == kBatch)
        Flush();
}

// In the order found, so the list keeps the order of the text.
void TMobileNoScanner::Flush()
{
    for (int i = 0; i < m_foundCount; ++i)
        m_taken.prefetchKey(TMobileNoSet::KeyOf(m_found[i], kMobileLength));
    for (int i = 0; i < m_foundCount; ++i) {
        quint64 value = m_found[i];
        if (!m_taken.insertKey(TMobileNoSet::KeyOf(value, kMobileLength)))
            continue;
        QString number(kMobileLength, Qt::Uninitialized);
        QChar *out = number.data();
        for (int d = kMobileLength - 1; d >= 0; --d) {
            out[d] = QChar(char16_t(u'0' + value % 10));
            value /= 10;
        }
        m_list.append(std::move(number));
    }
    m_foundCount = 0;
}
