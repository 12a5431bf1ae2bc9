#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

/// Reader of the OLE2 compound file that holds an .xls workbook: header, FAT (with DIFAT
/// sectors past the header's 109 entries), directory, mini FAT and mini stream. Every sector
/// number, chain and size is checked against the file, and every chain is bounded by the size
/// of its table, so a damaged or hostile file is refused instead of read out of bounds or
/// followed round a loop.
class TBiffContainer final
{
public:
    enum class TStatus { Ok, NotContainer, Damaged };

    /// Reads the container's tables. The file's bytes are shared, not copied.
    TStatus Open(const QByteArray &file);

    /// Whether the root storage holds a stream of that name (compared without case).
    bool HasStream(const QString &name) const;
    /// The stream's bytes; false when there is no such stream or its chain is damaged.
    bool ReadStream(const QString &name, QByteArray &out) const;

private:
    struct TEntry
    {
        QString name;
        std::uint8_t type = 0;
        std::uint32_t left = 0, right = 0, child = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    bool ReadChain(std::uint32_t start, std::uint64_t size, bool mini, QByteArray &out) const;
    bool ReadWholeChain(std::uint32_t start, QByteArray &out) const;
    bool ReadFat(std::uint32_t fatCount, std::uint32_t difatStart, std::uint32_t difatCount);
    bool ReadDirectory(std::uint32_t dirStart);
    const TEntry *Find(const QString &name) const;

    QByteArray m_file;
    std::uint32_t m_sectorSize = 512;
    std::uint32_t m_sectorCount = 0; // sectors the file holds, the last one possibly short
    std::uint32_t m_miniCutoff = 4096;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    QByteArray m_miniStream;
    std::vector<TEntry> m_entries;
    std::vector<std::uint32_t> m_top; // entries directly under the root storage
};
