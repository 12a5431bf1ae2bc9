/*
 * Builds test .xls files in memory and, if needed, on disk. TBiffBytes appends little-endian
 * integers, doubles and BIFF strings into record bodies. TBiffStreamBuilder frames each body
 * behind a 4-byte id/length header and notes where BOUNDSHEET offset fields and worksheet BOFs
 * fall. Finish() then patches the sheet offsets, pairing the i-th BOUNDSHEET with the i-th
 * worksheet BOF. TCompoundFile::Build packs named streams into a sector file with FAT, mini FAT,
 * DIFAT and directory. TTempWorkbook writes the resulting bytes to a uniquely named temporary file
 * and deletes it on destruction.
 */
#include "BiffFileBuilder.h"

#include <QFile>
#include <QUuid>
#include <QDir>

#include <cstring>

namespace {

// FAT entry markers: free sector, end of chain, sector holding the FAT, sector holding the DIFAT.
constexpr std::uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
constexpr int kSector = 512;

// Overwrites two bytes that must already exist in `b`, so callers size the array first.
void Put16(QByteArray &b, int at, unsigned v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Low half first, so 0x11223344 is written as 44 33 22 11.
void Put32(QByteArray &b, int at, std::uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

} // namespace

TBiffBytes &TBiffBytes::U8(unsigned v)
{
    m_data.append(static_cast<char>(v & 0xFF));
    return *this;
}

// Low byte first; U8 masks each byte, so bits above 16 are dropped.
TBiffBytes &TBiffBytes::U16(unsigned v)
{
    return U8(v).U8(v >> 8);
}

TBiffBytes &TBiffBytes::U32(std::uint32_t v)
{
    return U16(v & 0xFFFF).U16(v >> 16);
}

// Copies the host's in-memory bytes of the double unchanged.
TBiffBytes &TBiffBytes::F64(double v)
{
    char b[8];
    std::memcpy(b, &v, 8);
    m_data.append(b, 8);
    return *this;
}

TBiffBytes &TBiffBytes::Raw(const QByteArray &b)
{
    m_data.append(b);
    return *this;
}

// Each QChar is one UTF-16 code unit, so a character outside the BMP becomes two units, matching
// s.size().
TBiffBytes &TBiffBytes::Wide(const QString &s)
{
    for (const QChar c : s)
        U16(c.unicode());
    return *this;
}

// The count is in characters, not bytes; flags byte 1 means UTF-16 follows. Narrow "ab" gives 02
// 00 00 61 62.
TBiffBytes &TBiffBytes::Str16(const QString &s, bool wide)
{
    U16(static_cast<unsigned>(s.size())).U8(wide ? 1 : 0);
    return wide ? Wide(s) : Raw(s.toLatin1());
}

// The 8-bit count wraps for names longer than 255 characters.
TBiffBytes &TBiffBytes::Str8(const QString &s, bool wide)
{
    U8(static_cast<unsigned>(s.size())).U8(wide ? 1 : 0);
    return wide ? Wide(s) : Raw(s.toLatin1());
}

// The length field is the body size truncated to 16 bits. An empty body, as for Eof(), gives just
// the four header bytes.
TBiffStreamBuilder &TBiffStreamBuilder::Record(unsigned id, const QByteArray &body)
{
    TBiffBytes head;
    head.U16(id).U16(static_cast<unsigned>(body.size()));
    m_data.append(head.Data()).append(body);
    return *this;
}

TBiffStreamBuilder &TBiffStreamBuilder::Record(unsigned id, const TBiffBytes &body)
{
    return Record(id, body.Data());
}

// The offset is taken before appending, so it points at the BOF record header. Globals BOFs are
// not recorded, so only worksheet BOFs pair with BOUNDSHEETs.
TBiffStreamBuilder &TBiffStreamBuilder::Bof(unsigned dt, unsigned version)
{
    if (dt != 0x0005)
        m_sheetBof.push_back(static_cast<int>(m_data.size()));
    return Record(0x0809, TBiffBytes().U16(version).U16(dt).U16(0x0DBB).U16(0x07CC).U32(0).U32(0x0206));
}

TBiffStreamBuilder &TBiffStreamBuilder::BoundSheet(const QString &name, unsigned state, unsigned type)
{
    // The +4 skips the record header, landing on the U32(0) placeholder that Finish() overwrites.
    m_boundSheetPos.push_back(static_cast<int>(m_data.size()) + 4);
    bool wide = false;
    // The name is stored as UTF-16 only if some character needs more than 8 bits; otherwise it
    // goes out as Latin-1.
    for (const QChar c : name)
        wide = wide || c.unicode() > 0xFF;
    return Record(0x0085, TBiffBytes().U32(0).U8(state).U8(type).Str8(name, wide));
}

TBiffStreamBuilder &TBiffStreamBuilder::BoundSheet5(const QByteArray &name)
{
    m_boundSheetPos.push_back(static_cast<int>(m_data.size()) + 4);
    // Same layout, but the name is a length byte plus raw bytes, with no flags byte.
    return Record(0x0085, TBiffBytes().U32(0).U8(0).U8(0).U8(static_cast<unsigned>(name.size())).Raw(name));
}

TBiffStreamBuilder &TBiffStreamBuilder::Xfs(const std::vector<unsigned> &formats)
{
    // Each XF body is 20 bytes: font 0, the format id, a style-or-cell word, then 14 zero bytes.
    const auto xf = [this](unsigned fmt, bool style) {
        TBiffBytes b;
        b.U16(0).U16(fmt).U16(style ? 0xFFF5 : 0x0001);
        for (int i = 0; i < 14; ++i)
            b.U8(0);
        Record(0x00E0, b);
    };
    // 15 style XFs come first, so the next XF is index 15, the default xf of Number and LabelSst.
    // formats[k] becomes XF 16 + k.
    for (int i = 0; i < 15; ++i)
        xf(0, true);
    xf(0, false);
    for (const unsigned f : formats)
        xf(f, false);
    return *this;
}

TBiffStreamBuilder &TBiffStreamBuilder::Number(unsigned row, unsigned col, double v, unsigned xf)
{
    return Record(0x0203, TBiffBytes().U16(row).U16(col).U16(xf).F64(v));
}

TBiffStreamBuilder &TBiffStreamBuilder::LabelSst(unsigned row, unsigned col, std::uint32_t index, unsigned xf)
{
    return Record(0x00FD, TBiffBytes().U16(row).U16(col).U16(xf).U32(index));
}

// The first piece carries `id` and later pieces become CONTINUE records; an empty vector writes
// nothing.
TBiffStreamBuilder &TBiffStreamBuilder::Continued(unsigned id, const std::vector<QByteArray> &pieces)
{
    for (std::size_t i = 0; i < pieces.size(); ++i)
        Record(i == 0 ? id : 0x003C, pieces[i]);
    return *this;
}

// Patches a copy, so the builder keeps its placeholders and Finish() can run again. Unmatched
// BOUNDSHEETs keep offset 0. Example: BOUNDSHEET at 20 and worksheet BOF at 300 write 300 at byte
// 24.
QByteArray TBiffStreamBuilder::Finish()
{
    QByteArray out = m_data;
    for (std::size_t i = 0; i < m_boundSheetPos.size() && i < m_sheetBof.size(); ++i)
        Put32(out, m_boundSheetPos[i], static_cast<std::uint32_t>(m_sheetBof[i]));
    return out;
}

QByteArray TCompoundFile::Build()
{
    const int perSector = kSector / 4;
    std::vector<QByteArray> bigData;
    QByteArray mini;
    std::vector<std::uint32_t> miniFat;
    // Empty streams keep kEnd as their start.
    streamStart.assign(streams.size(), kEnd);

    // Small streams into the mini stream, 64-byte mini sectors.
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const QByteArray &d = streams[i].second;
        // The 4096 cutoff matches the header field at 0x38. Empty and large streams get no mini
        // sectors.
        if (d.size() >= 4096 || d.isEmpty())
            continue;
        // `mini` stays a multiple of 64, so its size / 64 is the next free mini sector. A 100-byte
        // stream takes two linked mini sectors and is padded to 128 bytes.
        const auto first = static_cast<std::uint32_t>(mini.size() / 64);
        const int count = static_cast<int>((d.size() + 63) / 64);
        streamStart[i] = first;
        for (int k = 0; k < count; ++k)
            miniFat.push_back(k + 1 < count ? first + static_cast<std::uint32_t>(k) + 1 : kEnd);
        mini.append(d);
        mini.append(QByteArray(count * 64 - static_cast<int>(d.size()), '\0'));
    }

    // Rounds up: 513 bytes need 2 sectors.
    const auto sectorsOf = [](qsizetype bytes) { return static_cast<int>((bytes + kSector - 1) / kSector); };
    int dataSectors = 0;
    for (const auto &s : streams)
        if (s.second.size() >= 4096)
            dataSectors += sectorsOf(s.second.size());
    const int miniSectors = sectorsOf(mini.size());
    const int miniFatSectors = sectorsOf(static_cast<qsizetype>(miniFat.size()) * 4);
    // One extra entry for the root; four 128-byte entries fit in a sector.
    const int dirSectors = sectorsOf(static_cast<qsizetype>(streams.size() + 1) * 128);
    const int base = dataSectors + miniSectors + miniFatSectors + dirSectors;
    // Finds the fewest FAT sectors whose 128 entries each also cover the FAT and DIFAT sectors.
    // The header lists 109 FAT sectors and each DIFAT sector 127 more, so fat = 110 needs difat =
    // 1.
    int fat = 1, difat = 0;
    for (;;) {
        difat = fat > 109 ? (fat - 109 + perSector - 2) / (perSector - 1) : 0;
        if (base + fat + difat <= fat * perSector)
            break;
        ++fat;
    }
    difatSectors = difat;
    const int total = base + fat + difat;
    std::vector<std::uint32_t> table(static_cast<std::size_t>(fat) * perSector, kFree);
    QByteArray body(total * kSector, '\0');
    int next = 0;
    // Gives `d` consecutive sectors from `next`, links them in the FAT and copies the bytes. It
    // returns kEnd for empty data; `body` was sized from the same counts.
    const auto chain = [&](const QByteArray &d) {
        const int n = sectorsOf(d.size());
        const int first = next;
        for (int k = 0; k < n; ++k)
            table[static_cast<std::size_t>(first + k)] = k + 1 < n ? static_cast<std::uint32_t>(first + k + 1) : kEnd;
        std::memcpy(body.data() + first * kSector, d.constData(), static_cast<std::size_t>(d.size()));
        next += n;
        return n > 0 ? static_cast<std::uint32_t>(first) : kEnd;
    };
    // Large streams take the lowest sectors, then the mini stream, then the mini FAT, then the
    // directory.
    for (std::size_t i = 0; i < streams.size(); ++i)
        if (streams[i].second.size() >= 4096)
            streamStart[i] = chain(streams[i].second);
    const std::uint32_t miniStart = chain(mini);
    QByteArray miniFatBytes;
    for (const std::uint32_t v : miniFat) {
        miniFatBytes.append(QByteArray(4, '\0'));
        Put32(miniFatBytes, static_cast<int>(miniFatBytes.size()) - 4, v);
    }
    const std::uint32_t miniFatStart = chain(miniFatBytes);

    QByteArray dir(dirSectors * kSector, '\0');
    // Writes one 128-byte entry: at most 31 name units, the name byte length with terminator (22
    // for "Root Entry"), type, colour, then left, right and child links, start and size.
    const auto entry = [&dir](int n, const QString &name, unsigned type, std::uint32_t start, std::uint32_t size,
                              std::uint32_t child, std::uint32_t right) {
        const int at = n * 128;
        for (int k = 0; k < name.size() && k < 31; ++k)
            Put16(dir, at + 2 * k, name[k].unicode());
        Put16(dir, at + 0x40, static_cast<unsigned>(2 * (name.size() + 1)));
        dir[at + 0x42] = static_cast<char>(type);
        dir[at + 0x43] = 1;
        Put32(dir, at + 0x44, kFree);
        Put32(dir, at + 0x48, right);
        Put32(dir, at + 0x4C, child);
        Put32(dir, at + 0x74, start);
        Put32(dir, at + 0x78, size);
    };
    // Unused slots also get free links and keep type 0.
    for (int n = 0; n < dirSectors * 4; ++n) {
        Put32(dir, n * 128 + 0x44, kFree);
        Put32(dir, n * 128 + 0x48, kFree);
        Put32(dir, n * 128 + 0x4C, kFree);
    }
    // The root's start and size describe the mini stream container; its only child is entry 1.
    entry(0, QStringLiteral("Root Entry"), 5, miniStart, static_cast<std::uint32_t>(mini.size()),
          streams.empty() ? kFree : 1, kFree);
    // Each stream links to the next through its right sibling, making a chain under the root.
    for (std::size_t i = 0; i < streams.size(); ++i)
        entry(static_cast<int>(i) + 1, streams[i].first, 2, streamStart[i],
              static_cast<std::uint32_t>(streams[i].second.size()), kFree,
              i + 1 < streams.size() ? static_cast<std::uint32_t>(i) + 2 : kFree);
    directorySector = chain(dir);

    std::vector<std::uint32_t> fatSectors;
    // FAT sectors follow the directory, then the DIFAT sectors, each marked in the FAT itself.
    for (int k = 0; k < fat; ++k) {
        fatSectors.push_back(static_cast<std::uint32_t>(next));
        table[static_cast<std::size_t>(next++)] = kFatSect;
    }
    std::vector<std::uint32_t> difatList;
    for (int k = 0; k < difat; ++k) {
        difatList.push_back(static_cast<std::uint32_t>(next));
        table[static_cast<std::size_t>(next++)] = kDifSect;
    }
    // Entry k * 128 + e of the table goes into the k-th FAT sector.
    for (int k = 0; k < fat; ++k)
        for (int e = 0; e < perSector; ++e)
            Put32(body, static_cast<int>(fatSectors[static_cast<std::size_t>(k)]) * kSector + 4 * e,
                  table[static_cast<std::size_t>(k * perSector + e)]);
    // Each DIFAT sector lists 127 FAT sector numbers from the 110th on; its last slot names the
    // next DIFAT sector, or kEnd.
    for (int k = 0; k < difat; ++k) {
        const int at = static_cast<int>(difatList[static_cast<std::size_t>(k)]) * kSector;
        for (int e = 0; e < perSector - 1; ++e) {
            const std::size_t idx = 109 + static_cast<std::size_t>(k) * (perSector - 1) + static_cast<std::size_t>(e);
            Put32(body, at + 4 * e, idx < fatSectors.size() ? fatSectors[idx] : kFree);
        }
        Put32(body, at + kSector - 4, k + 1 < difat ? difatList[static_cast<std::size_t>(k) + 1] : kEnd);
    }

    QByteArray header(kSector, '\0');
    // Compound file signature, then version, byte order, and sector shifts 9 (512 bytes) and 6
    // (64-byte mini sectors).
    std::memcpy(header.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    Put16(header, 0x18, 0x3E);
    Put16(header, 0x1A, 3);
    Put16(header, 0x1C, 0xFFFE);
    Put16(header, 0x1E, 9);
    Put16(header, 0x20, 6);
    Put32(header, 0x2C, static_cast<std::uint32_t>(fat));
    Put32(header, 0x30, directorySector);
    Put32(header, 0x38, 4096);
    Put32(header, 0x3C, miniFatStart);
    Put32(header, 0x40, static_cast<std::uint32_t>(miniFatSectors));
    Put32(header, 0x44, difat > 0 ? difatList[0] : kEnd);
    Put32(header, 0x48, static_cast<std::uint32_t>(difat));
    // The first 109 FAT sector numbers live in the header; the rest are in the DIFAT.
    for (int k = 0; k < 109; ++k)
        Put32(header, 0x4C + 4 * k, k < fat ? fatSectors[static_cast<std::size_t>(k)] : kFree);
    // The header occupies the first 512 bytes, so FAT sector 5 starts at file offset 3072.
    fatSectorOffsets.clear();
    for (const std::uint32_t s : fatSectors)
        fatSectorOffsets.push_back((s + 1) * kSector);
    return header + body;
}

// A random UUID keeps parallel tests apart. A failed open is ignored, leaving no file at Path().
TTempWorkbook::TTempWorkbook(const QByteArray &bytes)
    : m_path(QDir::temp().filePath(QStringLiteral("telvoro-biff-%1.xls").arg(QUuid::createUuid().toString(QUuid::Id128))))
{
    QFile f(m_path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

TTempWorkbook::~TTempWorkbook()
{
    QFile::remove(m_path);
}
