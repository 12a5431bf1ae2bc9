/*
 * Parses an OLE2 compound file held in memory and serves named streams from its root storage. Open
 * keeps the bytes and checks the header. It then builds the FAT from header and DIFAT entries
 * (ReadFat), loads the directory and collects the root's direct children (ReadDirectory). Last, it
 * reads the mini stream through the root entry, followed by the mini FAT. ReadStream looks a name
 * up among those children. It follows either the FAT through the file or the mini FAT through the
 * mini stream, chosen by the stream's size against the cutoff. Every read depends on the tables
 * Open filled, so Open must return Ok first.
 */
#include "core/office/BiffContainer.h"

#include <cstring>

namespace {

// Values above this are markers such as end of chain or free. Anything at or below it is treated
// as a real sector number.
constexpr std::uint32_t kMaxRegular = 0xFFFFFFFA; // higher sector numbers are markers
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint32_t kHeaderDifat = 109;
constexpr std::uint8_t kStorage = 1, kStream = 2, kRoot = 5;

std::uint16_t Get16(const QByteArray &b, std::uint64_t at)
{
    // There is no bounds check here, so callers must pass an offset with the needed bytes inside
    // b.
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + at;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Get32(const QByteArray &b, std::uint64_t at)
{
    return Get16(b, at) | (static_cast<std::uint32_t>(Get16(b, at + 2)) << 16);
}

} // namespace

TBiffContainer::TStatus TBiffContainer::Open(const QByteArray &file)
{
    static constexpr char kMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    m_file = file;
    if (m_file.size() < 512 || std::memcmp(m_file.constData(), kMagic, 8) != 0)
        return TStatus::NotContainer;
    // The sector size is stored as a power of two, and only 9 (512 bytes) and 12 (4096 bytes) are
    // accepted.
    const std::uint16_t shift = Get16(m_file, 0x1E);
    if ((shift != 9 && shift != 12) || Get16(m_file, 0x20) != 6)
        return TStatus::Damaged;
    m_sectorSize = 1u << shift;
    const auto fileSize = static_cast<std::uint64_t>(m_file.size());
    if (fileSize <= m_sectorSize)
        return TStatus::Damaged;
    // The header fills sector -1; a last sector cut short is still read up to the file's end.
    const std::uint64_t sectors = (fileSize - m_sectorSize + m_sectorSize - 1) / m_sectorSize;
    // Clamped so that no sector number beyond the regular range can count as lying in the file.
    m_sectorCount = sectors > kMaxRegular ? kMaxRegular : static_cast<std::uint32_t>(sectors);
    m_miniCutoff = Get32(m_file, 0x38);
    if (m_miniCutoff != 4096)
        m_miniCutoff = 4096; // the only value the format allows; some writers leave it zero

    // The FAT must be read before the directory, because the directory's chain is followed through
    // it.
    if (!ReadFat(Get32(m_file, 0x2C), Get32(m_file, 0x44), Get32(m_file, 0x48)) || !ReadDirectory(Get32(m_file, 0x30)))
        return TStatus::Damaged;

    // ReadDirectory has checked that entry 0 exists and is the root, so front() is valid here.
    const TEntry &root = m_entries.front();
    // The root entry's start and size describe the mini stream, which is read through the regular
    // FAT (mini = false).
    if (root.size > 0 && !ReadChain(root.start, root.size, false, m_miniStream))
        return TStatus::Damaged;
    const std::uint32_t miniFatStart = Get32(m_file, 0x3C);
    // A marker value means there is no mini FAT. m_miniFat then stays empty, and any non-empty
    // stream read through it fails ReadChain's size check.
    if (miniFatStart <= kMaxRegular) {
        QByteArray table;
        if (!ReadWholeChain(miniFatStart, table))
            return TStatus::Damaged;
        // Each 4-byte little-endian word is one mini sector's next link, and a trailing partial
        // word is dropped.
        m_miniFat.resize(static_cast<std::size_t>(table.size()) / 4);
        for (std::size_t i = 0; i < m_miniFat.size(); ++i)
            m_miniFat[i] = Get32(table, 4 * std::uint64_t{i});
    }
    return TStatus::Ok;
}

bool TBiffContainer::ReadFat(std::uint32_t fatCount, std::uint32_t difatStart, std::uint32_t difatCount)
{
    // A FAT needs at least one sector and cannot fill more sectors than the file has.
    if (fatCount == 0 || fatCount > m_sectorCount)
        return false;
    std::vector<std::uint32_t> fatSectors;
    fatSectors.reserve(fatCount);
    // The header's list stops at its first marker even when fatCount is larger. The DIFAT loop
    // below may then supply the rest.
    for (std::uint32_t i = 0; i < kHeaderDifat && fatSectors.size() < fatCount; ++i) {
        const std::uint32_t s = Get32(m_file, 0x4C + 4 * std::uint64_t{i});
        if (s > kMaxRegular)
            break;
        fatSectors.push_back(s);
    }
    // Further FAT sectors are listed in the DIFAT chain: each of its sectors ends with the
    // number of the next. The chain cannot be longer than the file has sectors.
    const std::uint32_t perSector = m_sectorSize / 4;
    std::uint32_t d = difatStart;
    // Ends once fatCount sectors are known, after difatCount DIFAT sectors, or when the next link
    // is a marker.
    for (std::uint32_t n = 0; fatSectors.size() < fatCount && n < difatCount && d <= kMaxRegular; ++n) {
        // n >= m_sectorCount also bounds the walk, so a DIFAT chain that loops back on itself ends
        // in failure rather than running on.
        if (d >= m_sectorCount || n >= m_sectorCount)
            return false;
        // Sector d starts at (d + 1) * size because the header takes the first sector-sized block.
        // For example, sector 0 with 512-byte sectors starts at offset 512.
        const std::uint64_t base = (std::uint64_t{d} + 1) * m_sectorSize;
        if (base + m_sectorSize > static_cast<std::uint64_t>(m_file.size()))
            return false;
        // i + 1 < perSector leaves out the last word, which is the next-DIFAT link read below.
        // Marker entries are skipped.
        for (std::uint32_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i) {
            const std::uint32_t s = Get32(m_file, base + 4 * std::uint64_t{i});
            if (s <= kMaxRegular)
                fatSectors.push_back(s);
        }
        d = Get32(m_file, base + m_sectorSize - 4);
    }

    // Entries of a FAT sector that the file cuts short stay kNoStream.
    m_fat.assign(std::size_t{fatSectors.size()} * perSector, kNoStream);
    for (std::size_t k = 0; k < fatSectors.size(); ++k) {
        const std::uint32_t s = fatSectors[k];
        if (s >= m_sectorCount)
            return false;
        const std::uint64_t base = (std::uint64_t{s} + 1) * m_sectorSize;
        // s < m_sectorCount guarantees base < file size, so the subtraction cannot wrap around.
        const std::uint64_t avail = std::min<std::uint64_t>(m_sectorSize, static_cast<std::uint64_t>(m_file.size()) - base);
        for (std::uint32_t i = 0; i < perSector && 4 * std::uint64_t{i} + 4 <= avail; ++i)
            m_fat[k * perSector + i] = Get32(m_file, base + 4 * std::uint64_t{i});
    }
    return true;
}

bool TBiffContainer::ReadDirectory(std::uint32_t dirStart)
{
    QByteArray dir;
    // A directory needs at least one 128-byte entry, the root.
    if (!ReadWholeChain(dirStart, dir) || dir.size() < 128)
        return false;
    // 512-byte sectors mark a version 3 file.
    const bool v3 = m_sectorSize == 512;
    m_entries.resize(static_cast<std::size_t>(dir.size()) / 128);
    for (std::size_t n = 0; n < m_entries.size(); ++n) {
        const std::uint64_t at = 128 * std::uint64_t{n};
        TEntry &e = m_entries[n];
        const std::uint16_t nameBytes = Get16(dir, at + 0x40);
        // nameBytes counts UTF-16 bytes including the terminating null, so i + 2 < nameBytes drops
        // the terminator. For example, nameBytes 18 reads 8 characters. i < 62 caps the read at 31
        // characters.
        for (std::uint16_t i = 0; i + 2 < nameBytes && i < 62; i += 2)
            e.name.append(QChar(static_cast<char16_t>(Get16(dir, at + i))));
        e.type = static_cast<std::uint8_t>(dir[static_cast<qsizetype>(at + 0x42)]);
        e.left = Get32(dir, at + 0x44);
        e.right = Get32(dir, at + 0x48);
        e.child = Get32(dir, at + 0x4C);
        e.start = Get32(dir, at + 0x74);
        // Version 3 files keep only 32 bits of size; the high half may hold anything.
        e.size = Get32(dir, at + 0x78) | (v3 ? 0 : std::uint64_t{Get32(dir, at + 0x7C)} << 32);
    }
    if (m_entries.front().type != kRoot)
        return false;

    // The root's children form a tree through the left and right links. Embedded objects keep
    // their own "Workbook" streams in sub-storages, so only these direct children count.
    std::vector<bool> seen(m_entries.size(), false);
    // Walks depth-first over the sibling tree of the root's children. Child links are not
    // followed, so the entries of nested storages stay out of m_top.
    std::vector<std::uint32_t> pending{m_entries.front().child};
    while (!pending.empty()) {
        const std::uint32_t id = pending.back();
        pending.pop_back();
        // Marker links such as "no sibling" fall outside the entry count and are skipped. seen
        // stops a link cycle from visiting an entry twice.
        if (id >= m_entries.size() || seen[id])
            continue;
        seen[id] = true;
        const TEntry &e = m_entries[id];
        if (e.type == kStream || e.type == kStorage)
            m_top.push_back(id);
        pending.push_back(e.left);
        pending.push_back(e.right);
    }
    return true;
}

bool TBiffContainer::ReadWholeChain(std::uint32_t start, QByteArray &out) const
{
    out.clear();
    // Serves the directory and the mini FAT, whose length is known only from the chain itself. A
    // chain with more links than the FAT has entries must loop, so steps >= m_fat.size() ends it
    // with failure.
    for (std::size_t steps = 0; start <= kMaxRegular; ++steps) {
        const std::uint64_t at = (std::uint64_t{start} + 1) * m_sectorSize;
        if (steps >= m_fat.size() || start >= m_fat.size() || at + m_sectorSize > static_cast<std::uint64_t>(m_file.size()))
            return false;
        // Whole sectors are appended, so out's size is a multiple of the sector size.
        out.append(m_file.constData() + at, m_sectorSize);
        start = m_fat[start];
    }
    return true;
}

bool TBiffContainer::ReadChain(std::uint32_t start, std::uint64_t size, bool mini, QByteArray &out) const
{
    out.clear();
    const std::vector<std::uint32_t> &table = mini ? m_miniFat : m_fat;
    // Mini sectors are 64 bytes and numbered from the start of the mini stream. Regular sectors
    // are numbered after the header block, hence base.
    const std::uint64_t unit = mini ? 64 : m_sectorSize;
    const QByteArray &source = mini ? m_miniStream : m_file;
    const std::uint64_t base = mini ? 0 : m_sectorSize;
    // A chain has at most one link per table entry: a longer size cannot be real.
    if (size > table.size() * unit)
        return false;
    out.reserve(static_cast<qsizetype>(size));
    std::vector<bool> seen(table.size(), false); // a sector met twice is a loop
    std::uint64_t done = 0;
    while (done < size) {
        const std::uint64_t at = base + std::uint64_t{start} * unit;
        // The last sector gives only what is left of size. A 1000-byte stream in 512-byte sectors
        // takes 512 bytes, then 488.
        const std::uint64_t take = std::min(unit, size - done);
        // start > kMaxRegular catches a chain that ends before size bytes have been read.
        if (start > kMaxRegular || start >= table.size() || seen[start]
            || at + take > static_cast<std::uint64_t>(source.size()))
            return false;
        seen[start] = true;
        out.append(source.constData() + at, static_cast<qsizetype>(take));
        done += take;
        start = table[start];
    }
    return true;
}

const TBiffContainer::TEntry *TBiffContainer::Find(const QString &name) const
{
    // Only the root's direct children are searched, and a storage is passed over even when its
    // name matches.
    for (const std::uint32_t id : m_top) {
        const TEntry &e = m_entries[id];
        if (e.type == kStream && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

bool TBiffContainer::HasStream(const QString &name) const
{
    return Find(name) != nullptr;
}

bool TBiffContainer::ReadStream(const QString &name, QByteArray &out) const
{
    out.clear();
    const TEntry *e = Find(name);
    if (e == nullptr)
        return false;
    if (e->size == 0)
        return true;
    // Streams under the cutoff (4096 bytes) live in the mini stream. A stream of exactly 4096
    // bytes goes through the regular FAT.
    return ReadChain(e->start, e->size, e->size < m_miniCutoff, out);
}
