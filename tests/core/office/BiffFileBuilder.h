#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes small .xls files record by record, for cases the spreadsheet suites never write
// (strings split at chosen places, phonetic blocks, code pages, damaged lengths) or that would
// be too large to keep as fixtures (a compound file whose FAT needs DIFAT sectors).

/// BIFF record bytes.
class TBiffBytes final
{
public:
    TBiffBytes &U8(unsigned v);
    TBiffBytes &U16(unsigned v);
    TBiffBytes &U32(std::uint32_t v);
    TBiffBytes &F64(double v);
    TBiffBytes &Raw(const QByteArray &b);
    /// UTF-16LE code units of `s` (no header).
    TBiffBytes &Wide(const QString &s);
    /// XLUnicodeString: 16-bit count, flags byte, then 8-bit or UTF-16 characters.
    TBiffBytes &Str16(const QString &s, bool wide);
    /// ShortXLUnicodeString: 8-bit count, flags byte, characters.
    TBiffBytes &Str8(const QString &s, bool wide);
    const QByteArray &Data() const { return m_data; }

private:
    QByteArray m_data;
};

/// A workbook stream: records appended in order, with sheet offsets filled in by Finish().
class TBiffStreamBuilder final
{
public:
    TBiffStreamBuilder &Record(unsigned id, const TBiffBytes &body);
    TBiffStreamBuilder &Record(unsigned id, const QByteArray &body);
    /// BOF of the workbook globals (dt 0x0005) or of a worksheet (0x0010), BIFF8.
    TBiffStreamBuilder &Bof(unsigned dt, unsigned version = 0x0600);
    TBiffStreamBuilder &Eof() { return Record(0x000A, QByteArray()); }
    /// BOUNDSHEET whose stream offset is filled in from the n-th sheet BOF (any but the globals' BOF) that follows.
    TBiffStreamBuilder &BoundSheet(const QString &name, unsigned state = 0, unsigned type = 0);
    /// The same for an Excel 95 stream: the name as 8-bit code page text.
    TBiffStreamBuilder &BoundSheet5(const QByteArray &name);
    /// The XF records every file needs (15 style XFs and one cell XF with format 0), then one
    /// cell XF per format id in `formats`: cell XF n (from 16 on) has formats[n - 16].
    TBiffStreamBuilder &Xfs(const std::vector<unsigned> &formats = {});
    /// Cell records.
    TBiffStreamBuilder &Number(unsigned row, unsigned col, double v, unsigned xf = 15);
    TBiffStreamBuilder &LabelSst(unsigned row, unsigned col, std::uint32_t index, unsigned xf = 15);
    /// A record continued in CONTINUE records: `pieces` are the bodies, first to last, with
    /// whatever flags bytes a writer puts at the start of a continued string.
    TBiffStreamBuilder &Continued(unsigned id, const std::vector<QByteArray> &pieces);
    QByteArray Finish();

private:
    QByteArray m_data;
    std::vector<int> m_boundSheetPos; // where each BOUNDSHEET's offset field is
    std::vector<int> m_sheetBof;      // where each worksheet BOF starts
};

/// A compound file with the given streams at the top level, 512-byte sectors. Streams under
/// 4096 bytes go into the mini stream, as writers do.
struct TCompoundFile final
{
    std::vector<std::pair<QString, QByteArray>> streams;
    /// Filled by Build(): file offset of each FAT sector, and the first sector of each stream
    /// (a regular sector, or a mini sector for small streams).
    std::vector<std::uint32_t> fatSectorOffsets;
    std::vector<std::uint32_t> streamStart;
    std::uint32_t directorySector = 0;
    int difatSectors = 0;

    QByteArray Build();
};

/// `bytes` under a temporary name for OpenWorkbook(); removed with the object.
class TTempWorkbook final
{
public:
    explicit TTempWorkbook(const QByteArray &bytes);
    ~TTempWorkbook();
    TTempWorkbook(const TTempWorkbook &) = delete;
    TTempWorkbook &operator=(const TTempWorkbook &) = delete;
    const QString &Path() const { return m_path; }

private:
    QString m_path;
};
