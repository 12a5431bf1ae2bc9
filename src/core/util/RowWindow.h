#pragma once

#include <QHash>
#include <QList>
#include <QMap>

#include <functional>
#include <optional>
#include <utility>

/// The rows of a long ordered list that a grid model holds: a few chunks of ChunkRows rows
/// each, read when the view shows or asks for one of their rows, the chunk used longest ago
/// dropped once more than MaxChunks are held. So a list of a million rows, scrolled from the
/// first to the last and back, keeps a window of rows in memory, never the whole list.
///
/// A chunk is found by a seek: the reader is given the key of the last row of the nearest
/// chunk read before it (the list is ordered by that key) and the number of rows to skip
/// after it, so scrolling reads each chunk once and a jump skips only the rows since the
/// nearest chunk known. A list without keys (no key function) is read by the row number
/// from its start.
///
/// A template because each model keeps rows of its own shape; the models of the customer
/// grid, the send history and the variable recipients share it.
template <typename TRow, typename TKey>
class TRowWindow final
{
public:
    /// Reads at most `limit` rows in list order: those after the row keyed `after` (from the
    /// start of the list when there is none), skipping `skip` of them first. False on error.
    using Reader = std::function<bool(const TKey *after, qint64 skip, int limit, QList<TRow> &rows)>;
    /// The key of a row (where the next read starts).
    using KeyOf = std::function<TKey(const TRow &row)>;

    TRowWindow(int chunkRows, int maxChunks) : m_chunkRows(chunkRows), m_maxChunks(maxChunks) {}

    /// The list to read; forgets every row held.
    void SetSource(Reader reader, KeyOf keyOf)
    {
        m_reader = std::move(reader);
        m_keyOf = std::move(keyOf);
        Clear();
    }
    /// Forgets every row held and every key seen (the list changed or closed).
    void Clear()
    {
        m_chunks.clear();
        m_recent.clear();
        m_lastKeys.clear();
    }

    int ChunkRows() const { return m_chunkRows; }

    /// Chunk number `chunk` (rows chunk * ChunkRows ...), read when it is not held; null when
    /// it cannot be read or holds no rows.
    const QList<TRow> *Chunk(qint64 chunk)
    {
        if (chunk < 0)
            return nullptr;
        const auto held = m_chunks.constFind(chunk);
        if (held != m_chunks.cend()) {
            if (m_recent.constLast() != chunk) {
                m_recent.removeOne(chunk);
                m_recent.append(chunk);
            }
            return &held.value();
        }
        std::optional<TKey> after;
        qint64 skip = chunk * m_chunkRows;
        if (m_keyOf) {
            auto known = m_lastKeys.lowerBound(chunk);
            if (known != m_lastKeys.begin()) {
                --known;
                after = known.value();
                skip = (chunk - known.key() - 1) * m_chunkRows;
            }
        }
        QList<TRow> rows;
        if (!m_reader || !m_reader(after ? &*after : nullptr, skip, m_chunkRows, rows) || rows.isEmpty())
            return nullptr;
        return Keep(chunk, std::move(rows));
    }

    /// Row `row` of the list; null when it cannot be read.
    const TRow *Row(qint64 row)
    {
        if (row < 0)
            return nullptr;
        const QList<TRow> *chunk = Chunk(row / m_chunkRows);
        const qsizetype at = row % m_chunkRows;
        return chunk && at < chunk->size() ? &chunk->at(at) : nullptr;
    }

    /// Holds `rows` as chunk `chunk` (read by the caller, e.g. the first chunk of a list).
    const QList<TRow> *Keep(qint64 chunk, QList<TRow> rows)
    {
        if (m_keyOf && !rows.isEmpty())
            m_lastKeys.insert(chunk, m_keyOf(rows.constLast()));
        m_chunks.remove(chunk);
        m_recent.removeOne(chunk);
        while (m_recent.size() >= m_maxChunks)
            m_chunks.remove(m_recent.takeFirst());
        m_recent.append(chunk);
        return &*m_chunks.insert(chunk, std::move(rows));
    }

    /// Forgets chunk `chunk` (its rows changed); it is read again when next shown.
    void Drop(qint64 chunk)
    {
        m_chunks.remove(chunk);
        m_recent.removeOne(chunk);
    }

    /// Rows held in memory now.
    int HeldRows() const
    {
        int rows = 0;
        for (const QList<TRow> &chunk : m_chunks)
            rows += int(chunk.size());
        return rows;
    }

private:
    int m_chunkRows;
    int m_maxChunks;
    Reader m_reader;
    KeyOf m_keyOf;
    QHash<qint64, QList<TRow>> m_chunks;
    /// Chunk numbers held, the one used longest ago first.
    QList<qint64> m_recent;
    /// The key of the last row of every chunk read since the list opened: where the next
    /// chunk starts.
    QMap<qint64, TKey> m_lastKeys;
};

/// Rows `first` to `last` (inclusive) of a list, as a view's selection gives them.
struct TRowRange final
{
    int first = 0;
    int last = -1;
};
