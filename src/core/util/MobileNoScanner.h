#pragma once

#include "core/util/MobileNoSet.h"

#include <QByteArrayView>
#include <QStringList>
#include <QStringView>

/// Finds mainland mobile numbers in text that may arrive in pieces (file blocks) and appends
/// each one not yet in `taken` to `list`. A number is a "1" followed by ten ASCII digits; inside
/// a run of digits the leftmost such piece counts and the search goes on after it, so numbers
/// inside longer runs and surrounding text are found too ("+8613800000001" gives
/// "13800000001"). A run of digits that goes on from one piece to the next is one run.
///
/// Only ASCII digits matter, so GBK and UTF-8 text is scanned as raw bytes: their multi-byte
/// characters never hold a byte from "0" to "9" that a decoder would not also give as that
/// digit (a GBK decoder re-reads an ASCII byte after a lead byte on its own). Numbers are kept
/// as 64-bit keys; text is made only for the numbers added to the list.
class TMobileNoScanner final
{
public:
    TMobileNoScanner(QStringList &list, TMobileNoSet &taken) : m_list(list), m_taken(taken) {}

    /// Bytes of an ASCII-compatible encoding (GBK, UTF-8).
    void ScanBytes(QByteArrayView bytes);
    /// UTF-16 text.
    void ScanText(QStringView text);
    /// Ends the current run of digits, as any non-digit would.
    void Break() { m_digits = 0; }

private:
    template <typename Unit>
    void Scan(const Unit *p, const Unit *end);
    void Take(quint64 value);
    void Flush();

    // Numbers found and not yet looked up: the set is looked up a batch at a time, its slots
    // prefetched first, because one look-up in a table of a million numbers is a cache miss.
    static constexpr int kBatch = 32;
    quint64 m_found[kBatch];
    int m_foundCount = 0;

    QStringList &m_list;
    TMobileNoSet &m_taken;
    int m_digits = 0;   // digits of the number being read; 0 outside one
    quint64 m_value = 0; // their value
};
