/*
 * Reads .xlsx packages, which are zip archives of XML parts streamed through expat. Open keeps the
 * zip handle for the reader's lifetime. ReadPackage follows the relationship parts from the
 * package root to the workbook, then to its sheets, styles and shared strings. LoadSheet later
 * streams one sheet part into the cell store. Every part goes through ParsePart, which feeds
 * fixed-size chunks to the parser and calls one TXmlHandler subclass; a handler aborts with Fail,
 * and its message becomes the error.
 */
#include "core/office/XlsxReader.h"

#include "core/office/OfficeTexts.h"

#include <QFile>

#include <expat.h>
#include <zip.h>

#include <charconv>
#include <cstring>
#include <map>
#include <string_view>

namespace {

// Number of bytes read from the zip and handed to expat per step; progress is reported after each
// chunk.
constexpr int kChunk = 256 * 1024;
// Days between the 1904 and the 1900 date systems.
constexpr double kDate1904Offset = 1462.0;

// Element and attribute names compared without their namespace prefix: writers use "x:c",
// "c" or another prefix for the same element, and strict documents use other namespace URIs.
std::string_view Local(const char *name)
{
    // strrchr takes the last colon, so "x:c" gives "c" and a name without a colon is returned
    // whole.
    const char *colon = std::strrchr(name, ':');
    return colon != nullptr ? std::string_view(colon + 1) : std::string_view(name);
}

const char *Attr(const char **attrs, std::string_view local)
{
    // Expat passes attributes as a null-terminated array of name/value pairs, hence the step of
    // two.
    for (; attrs[0] != nullptr; attrs += 2) {
        if (Local(attrs[0]) == local)
            return attrs[1];
    }
    return nullptr;
}

// The relationship id of a <sheet>: the one prefixed attribute named "id" ("r:id").
const char *RelId(const char **attrs)
{
    // Only a prefixed name counts, so a plain "id" attribute is not taken for the relationship id.
    for (; attrs[0] != nullptr; attrs += 2) {
        if (std::strchr(attrs[0], ':') != nullptr && Local(attrs[0]) == "id")
            return attrs[1];
    }
    return nullptr;
}

bool EndsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

template <typename T> bool ParseInt(std::string_view s, T &out)
{
    // The whole string must be consumed, so "12a" or "" fails, as does a value out of the range of
    // T.
    const auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

void AppendUtf8(std::string &out, char32_t cp)
{
    // Writes at most three bytes, which covers every value the four hex digits of an escape can
    // give.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Text in the package escapes characters XML cannot hold as "_xHHHH_" ("_x000D_" for a
// carriage return); a literal "_x" is itself written "_x005F_x".
void DecodeEscapes(std::string &text)
{
    // Without any "_x" the text is left as it is, and the copy is skipped.
    if (text.find("_x") == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned int cp = 0;
        // An escape needs '_', 'x', four hex digits and '_' at i+6; anything else is copied byte
        // by byte.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            const auto res = std::from_chars(text.data() + i + 2, text.data() + i + 6, cp, 16);
            if (res.ec == std::errc() && res.ptr == text.data() + i + 6) {
                // Surrogate values are not valid UTF-8 code points on their own, so they become
                // U+FFFD.
                AppendUtf8(out, cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp);
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    text.swap(out);
}

// "dir/" of a part name, "" at the package root.
std::string Folder(const std::string &part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Resolves a relationship target against the folder of its source part. Absolute targets
// ("/xl/worksheets/sheet1.xml") start at the package root; "." and ".." are folded.
std::string ResolveTarget(const std::string &folder, std::string_view target)
{
    // Percent escapes are decoded ("%20" gives a space) and backslashes become slashes before the
    // path is split.
    std::string decoded;
    for (size_t i = 0; i < target.size(); ++i) {
        unsigned int byte = 0;
        if (target[i] == '%' && i + 2 < target.size()
            && std::from_chars(target.data() + i + 1, target.data() + i + 3, byte, 16).ptr == target.data() + i + 3) {
            decoded += static_cast<char>(byte);
            i += 2;
        } else {
            decoded += target[i] == '\\' ? '/' : target[i];
        }
    }
    // Example: folder "xl/" and target "../media/a.png" join to "xl/../media/a.png" and fold to
    // "media/a.png". The target "/xl/worksheets/sheet1.xml" ignores the folder and loses its
    // leading slash, because empty segments are dropped.
    const std::string joined = !decoded.empty() && decoded[0] == '/' ? decoded : folder + decoded;
    std::vector<std::string_view> parts;
    std::string_view rest(joined);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view seg = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (seg.empty() || seg == ".")
            continue;
        if (seg == "..") {
            // A ".." above the package root is dropped rather than failing.
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(seg);
    }
    std::string out;
    for (const auto &seg : parts) {
        if (!out.empty())
            out += '/';
        out += seg;
    }
    return out;
}

/// Receives the events of one XML part. A handler stops the parse by setting `failure`.
class TXmlHandler
{
public:
    virtual ~TXmlHandler() = default;
    virtual void Start(std::string_view name, const char **attrs) = 0;
    virtual void End(std::string_view name) = 0;
    virtual void Text(const char *, int) {}

    // Set by ParsePart before parsing, so Fail can stop the parse that is running.
    XML_Parser parser = nullptr;
    QString failure;

    void Fail(const QString &why)
    {
        // Only the first reason is kept. Later Fail calls still stop the parser but do not
        // overwrite it.
        if (failure.isEmpty())
            failure = why;
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL OnStart(void *data, const XML_Char *name, const XML_Char **attrs)
{
    // The user data is the handler that ParsePart registered.
    auto *h = static_cast<TXmlHandler *>(data);
    h->Start(Local(name), attrs);
}

void XMLCALL OnEnd(void *data, const XML_Char *name)
{
    static_cast<TXmlHandler *>(data)->End(Local(name));
}

void XMLCALL OnText(void *data, const XML_Char *s, int len)
{
    static_cast<TXmlHandler *>(data)->Text(s, len);
}

// Package parts never carry a document type; refusing one keeps entity tricks out.
void XMLCALL OnDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int)
{
    // Fail stops the parse, so XML_ParseBuffer reports an error and ParsePart returns the
    // handler's Damaged message.
    static_cast<TXmlHandler *>(data)->Fail(TOfficeTexts::Damaged());
}

QString ZipFailure(zip_t *za)
{
    const int code = zip_error_code_zip(zip_get_error(za));
    // Zip errors about passwords or encryption become Encrypted, so the user is told to remove the
    // password; any other zip error counts as damage.
    return code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP ? TOfficeTexts::Encrypted()
                                                                                            : TOfficeTexts::Damaged();
}

// Streams one part through `handler`. A missing part gives `missing` as the error.
bool ParsePart(zip_t *za, const std::string &part, TXmlHandler &handler, const TWorkbookProgress &progress,
               QString &error, bool *found = nullptr)
{
    // Part names are matched without regard to case.
    const zip_int64_t index = zip_name_locate(za, part.c_str(), ZIP_FL_NOCASE);
    // found is reported before any other check, so callers can tell a missing part, which some of
    // them accept, from one that exists but fails.
    if (found != nullptr)
        *found = index >= 0;
    if (index < 0) {
        error = TOfficeTexts::Damaged();
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    // The uncompressed size from the zip directory, or 0 when it is not known.
    const qint64 total = zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
                             ? static_cast<qint64>(st.size)
                             : 0;
    zip_file_t *file = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) {
        error = ZipFailure(za);
        return false;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    handler.parser = parser;
    XML_SetUserData(parser, &handler);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    XML_SetStartDoctypeDeclHandler(parser, OnDoctype);

    bool ok = true;
    qint64 done = 0;
    for (;;) {
        // Expat owns this buffer and zip_fread fills it directly, so no extra copy is made.
        void *buf = XML_GetBuffer(parser, kChunk);
        if (buf == nullptr) {
            error = TOfficeTexts::TooLarge();
            ok = false;
            break;
        }
        const zip_int64_t n = zip_fread(file, buf, kChunk);
        if (n < 0) {
            error = ZipFailure(za);
            ok = false;
            break;
        }
        // A read of 0 bytes marks the final call, which lets expat check that the document is
        // complete.
        if (XML_ParseBuffer(parser, static_cast<int>(n), n == 0) != XML_STATUS_OK) {
            error = handler.failure.isEmpty() ? TOfficeTexts::Damaged() : handler.failure;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        done += n;
        // When the size is unknown, std::max makes total equal to done, so the reported fraction
        // never exceeds 1. The callback is not called for the final empty read.
        if (progress && !progress(done, std::max(total, done))) {
            error = TOfficeTexts::Cancelled();
            ok = false;
            break;
        }
    }
    // The parser and the file are freed on every path out of the loop.
    XML_ParserFree(parser);
    zip_fclose(file);
    return ok;
}

/// Relationships of one part: id -> (target part, type).
class TRelsHandler final : public TXmlHandler
{
public:
    explicit TRelsHandler(std::string folder) : m_folder(std::move(folder)) {}
    void Start(std::string_view name, const char **attrs) override
    {
        if (name != "Relationship")
            return;
        const char *id = Attr(attrs, "Id");
        const char *target = Attr(attrs, "Target");
        const char *type = Attr(attrs, "Type");
        const char *mode = Attr(attrs, "TargetMode");
        // Entries without a target, and external targets that point outside the package, are
        // skipped.
        if (target == nullptr || (mode != nullptr && std::string_view(mode) == "External"))
            return;
        // Targets are resolved against the source part's folder right away, so lookups compare
        // full part names.
        rels.push_back({id != nullptr ? id : "", ResolveTarget(m_folder, target), type != nullptr ? type : ""});
    }
    void End(std::string_view) override {}

    struct TRel
    {
        std::string id, target, type;
    };
    std::vector<TRel> rels;

    // Only the tail of the type URI is compared, so transitional and strict namespaces both match.
    // The first match wins, and an empty string means none matched.
    std::string ByType(std::string_view suffix) const
    {
        for (const auto &r : rels) {
            if (EndsWith(r.type, suffix))
                return r.target;
        }
        return {};
    }

private:
    std::string m_folder;
};

class TWorkbookHandler final : public TXmlHandler
{
public:
    void Start(std::string_view name, const char **attrs) override
    {
        // The first element decides whether the part is a workbook at all; ReadPackage rejects the
        // package if it is not.
        if (!sawRoot) {
            sawRoot = true;
            isWorkbook = name == "workbook";
        }
        if (name == "sheet") {
            const char *sheetName = Attr(attrs, "name");
            const char *id = RelId(attrs);
            sheets.push_back({QString::fromUtf8(sheetName != nullptr ? sheetName : ""), id != nullptr ? id : ""});
        } else if (name == "workbookPr") {
            const char *v = Attr(attrs, "date1904");
            // Both "1" and "true" are accepted; any other value, or no attribute, means the 1900
            // system.
            date1904 = v != nullptr && (std::string_view(v) == "1" || std::string_view(v) == "true");
        }
    }
    void End(std::string_view) override {}

    std::vector<std::pair<QString, std::string>> sheets; // name, relationship id
    bool date1904 = false;
    bool sawRoot = false;
    bool isWorkbook = false;
};

class TStylesHandler final : public TXmlHandler
{
public:
    void Start(std::string_view name, const char **attrs) override
    {
        // Custom formats are keyed by id, and a later numFmt with the same id replaces an earlier
        // one.
        if (name == "numFmt") {
            const char *id = Attr(attrs, "numFmtId");
            const char *code = Attr(attrs, "formatCode");
            int v = 0;
            if (id != nullptr && code != nullptr && ParseInt(std::string_view(id), v)) {
                m_custom[v] = TCellFormat::FormatCodeKind(code);
                m_customCodes[v] = code;
            }
        } else if (name == "cellXfs") {
            // Only xf entries inside cellXfs are collected. Their positions are the style indexes
            // that cells name in their s attribute.
            m_inCellXfs = true;
        } else if (name == "xf" && m_inCellXfs) {
            const char *id = Attr(attrs, "numFmtId");
            int v = 0;
            // An xf without a usable numFmtId gets 0, which keeps positions aligned with style
            // indexes.
            m_xfFormats.push_back(id != nullptr && ParseInt(std::string_view(id), v) ? v : 0);
        }
    }
    void End(std::string_view name) override
    {
        if (name == "cellXfs")
            m_inCellXfs = false;
    }

    std::vector<TDateKind> Kinds() const
    {
        std::vector<TDateKind> kinds;
        kinds.reserve(m_xfFormats.size());
        for (const int id : m_xfFormats) {
            const auto it = m_custom.find(id);
            // A custom format that reuses a built-in id takes precedence over the built-in kind.
            kinds.push_back(it != m_custom.end() ? it->second : TCellFormat::BuiltInKind(id));
        }
        return kinds;
    }

    /// The number format code of each cell style; empty for General and built-in dates.
    std::vector<std::string> Codes() const
    {
        std::vector<std::string> codes;
        codes.reserve(m_xfFormats.size());
        for (const int id : m_xfFormats) {
            const auto it = m_customCodes.find(id);
            codes.emplace_back(it != m_customCodes.end() ? std::string_view(it->second) : TCellFormat::BuiltInCode(id));
        }
        return codes;
    }

private:
    std::map<int, TDateKind> m_custom;
    std::map<int, std::string> m_customCodes;
    std::vector<int> m_xfFormats;
    bool m_inCellXfs = false;
};

// Collects the visible text of a string item (<si> or <is>): plain <t>, or the <t> of each
// rich-text run <r>, leaving out phonetic guides <rPh>.
class TStringCollector
{
public:
    // Called at the start of each item, so the text and phonetic nesting of the previous item are
    // dropped.
    void Reset() { text.clear(), m_inT = false, m_rph = 0; }
    void Start(std::string_view name)
    {
        // A <t> inside a phonetic guide is not collected. m_rph counts the open guides, so
        // collecting resumes for runs after the guide ends.
        if (name == "t")
            m_inT = m_rph == 0;
        else if (name == "rPh")
            ++m_rph;
    }
    void End(std::string_view name)
    {
        if (name == "t")
            m_inT = false;
        else if (name == "rPh" && m_rph > 0)
            --m_rph;
    }
    bool Collecting() const { return m_inT; }

    std::string text;

private:
    bool m_inT = false;
    int m_rph = 0;
};

class TSharedStringsHandler final : public TXmlHandler
{
public:
    explicit TSharedStringsHandler(TSharedStrings &out) : m_out(out) {}
    void Start(std::string_view name, const char **attrs) override
    {
        // Elements inside an item go to the collector; the sst root is only handled outside an
        // item.
        if (name == "si") {
            m_inItem = true;
            m_collector.Reset();
        } else if (m_inItem) {
            m_collector.Start(name);
        } else if (name == "sst") {
            const char *unique = Attr(attrs, "uniqueCount");
            std::size_t n = 0;
            // uniqueCount comes from the file and is only a hint, so the reservation is capped at
            // 1<<20 entries. Larger tables grow as needed.
            if (unique != nullptr && ParseInt(std::string_view(unique), n))
                m_out.spans.reserve(std::min<std::size_t>(n, 1u << 20));
        }
    }
    void End(std::string_view name) override
    {
        if (name == "si" && m_inItem) {
            m_inItem = false;
            // Escapes are decoded for each item before its length is recorded.
            DecodeEscapes(m_collector.text);
            // Offsets and lengths are stored as 32-bit values, so the pool may not grow past 4
            // GiB; the parse fails with TooLarge instead.
            if (m_out.pool.size() + m_collector.text.size() > 0xFFFFFFFFu) {
                Fail(TOfficeTexts::TooLarge());
                return;
            }
            // An item is an (offset, length) span into one pool string. Its position in spans is
            // the index that cells of type s refer to.
            m_out.spans.emplace_back(static_cast<std::uint32_t>(m_out.pool.size()),
                                     static_cast<std::uint32_t>(m_collector.text.size()));
            m_out.pool += m_collector.text;
        } else if (m_inItem) {
            m_collector.End(name);
        }
    }
    void Text(const char *s, int len) override
    {
        if (m_collector.Collecting())
            m_collector.text.append(s, static_cast<size_t>(len));
    }

private:
    TSharedStrings &m_out;
    TStringCollector m_collector;
    bool m_inItem = false;
};

// "AB12" -> row 11, col 27 (0-based); false when malformed or beyond the sheet's limits.
bool ParseCellRef(std::string_view ref, std::uint32_t &row, std::uint32_t &col)
{
    size_t i = 0;
    std::uint32_t c = 0;
    // At most four letters are read. A fifth letter stops the loop, and the ParseInt on the rest
    // then fails.
    for (; i < ref.size() && i < 4; ++i) {
        const char ch = ref[i];
        if (ch >= 'A' && ch <= 'Z')
            c = c * 26 + static_cast<std::uint32_t>(ch - 'A' + 1);
        else if (ch >= 'a' && ch <= 'z')
            c = c * 26 + static_cast<std::uint32_t>(ch - 'a' + 1);
        else
            break;
    }
    std::uint32_t r = 0;
    // Needs at least one letter and a row number, with nothing after the digits.
    if (i == 0 || i == ref.size() || !ParseInt(ref.substr(i), r))
        return false;
    // Example: "AB12" gives c = 1, then 1*26+2 = 28, and r = 12, so row 11 and col 27. Both are
    // checked 1-based against the store's limits, and row 0 is rejected.
    if (c > TCellStore::kMaxCols || r == 0 || r > TCellStore::kMaxRows)
        return false;
    row = r - 1;
    col = c - 1;
    return true;
}

class TSheetHandler final : public TXmlHandler
{
public:
    TSheetHandler(TCellStore &cells, const std::vector<TDateKind> &styleKinds, bool date1904)
        : m_cells(cells), m_styleKinds(styleKinds), m_date1904(date1904)
    {
    }

    void Start(std::string_view name, const char **attrs) override
    {
        // Inside a cell only v and is matter. The formula element f and anything else are ignored,
        // so a formula cell keeps only its cached value.
        if (m_inCell) {
            if (name == "v") {
                m_inValue = true;
                // A cell with neither v nor is, such as one that carries only a style, adds
                // nothing when it ends.
                m_hasValue = true;
                // For v, only the text buffer is cleared; Text checks m_inValue, not the
                // collector's state.
                m_collector.text.clear();
            } else if (name == "is") {
                m_inInline = true;
                m_hasValue = true;
                m_collector.Reset();
            } else if (m_inInline) {
                m_collector.Start(name);
            }
            return;
        }
        if (name == "c")
            StartCell(attrs);
        else if (name == "row")
            StartRow(attrs);
    }

    void End(std::string_view name) override
    {
        if (!m_inCell)
            return;
        if (name == "c") {
            m_inCell = false;
            if (m_hasValue)
                Commit();
        } else if (name == "v") {
            m_inValue = false;
        } else if (name == "is") {
            m_inInline = false;
        } else if (m_inInline) {
            m_collector.End(name);
        }
    }

    void Text(const char *s, int len) override
    {
        // Text is collected only inside v, or inside the visible <t> runs of an inline string.
        if (m_inValue || (m_inInline && m_collector.Collecting()))
            m_collector.text.append(s, static_cast<size_t>(len));
    }

private:
    enum class TType { Number, Shared, Inline, Formula, Bool, Error, Date };

    void StartRow(const char **attrs)
    {
        const char *r = Attr(attrs, "r");
        std::uint32_t v = 0;
        if (r != nullptr) {
            // An explicit row number must lie in 1..kMaxRows; it is stored 0-based.
            if (!ParseInt(std::string_view(r), v) || v == 0 || v > TCellStore::kMaxRows) {
                Fail(TOfficeTexts::Damaged());
                return;
            }
            m_row = v - 1;
        } else {
            // A row without r follows the last row seen, or is row 0 when it comes first.
            m_row = m_anyRow ? m_row + 1 : 0;
        }
        m_anyRow = true;
        // Cells without a reference in the new row start at column 0.
        m_nextCol = 0;
    }

    void StartCell(const char **attrs)
    {
        m_inCell = true;
        m_hasValue = false;
        m_type = TType::Number;
        m_style = 0;
        const char *ref = nullptr;
        for (const char **a = attrs; a[0] != nullptr; a += 2) {
            const std::string_view key = Local(a[0]);
            if (key == "r")
                ref = a[1];
            else if (key == "t")
                m_type = TypeOf(a[1]);
            else if (key == "s")
                ParseInt(std::string_view(a[1]), m_style);
        }
        if (ref != nullptr) {
            if (!ParseCellRef(ref, m_cellRow, m_cellCol)) {
                Fail(TOfficeTexts::Damaged());
                return;
            }
        } else {
            // Cells without a reference follow the previous one in the row.
            if (m_nextCol >= TCellStore::kMaxCols) {
                Fail(TOfficeTexts::Damaged());
                return;
            }
            // Example: after B3, a cell without r becomes C3 (row 2, col 2).
            m_cellRow = m_row;
            m_cellCol = m_nextCol;
        }
        // The current row and next column follow the cell just read, so a later cell without r
        // continues from it even when its row number differs from the enclosing row's.
        m_row = m_cellRow;
        m_anyRow = true;
        m_nextCol = m_cellCol + 1;
    }

    static TType TypeOf(std::string_view t)
    {
        if (t == "s")
            return TType::Shared;
        if (t == "inlineStr")
            return TType::Inline;
        if (t == "str")
            return TType::Formula;
        if (t == "b")
            return TType::Bool;
        if (t == "e")
            return TType::Error;
        if (t == "d")
            return TType::Date;
        return TType::Number;
    }

    // A style index past the end of the cellXfs list is treated as no date format.
    TDateKind StyleKind() const { return m_style < m_styleKinds.size() ? m_styleKinds[m_style] : TDateKind::None; }

    void Commit()
    {
        std::string &text = m_collector.text;
        bool stored = true;
        switch (m_type) {
        case TType::Shared: {
            std::uint32_t index = 0;
            // The index must name an existing shared string; anything else counts as damage.
            if (!ParseInt(std::string_view(text), index) || index >= m_cells.SharedCount()) {
                Fail(TOfficeTexts::Damaged());
                return;
            }
            stored = m_cells.AddSharedText(m_cellRow, m_cellCol, index);
            break;
        }
        case TType::Inline:
        // The type str holds a formula's last computed value as text.
        case TType::Formula:
            DecodeEscapes(text);
            stored = m_cells.AddText(m_cellRow, m_cellCol, text);
            break;
        case TType::Bool:
            // An empty boolean adds nothing but still counts as stored. "1" or "true" is TRUE, and
            // any other text is FALSE.
            stored = text.empty() || m_cells.AddBool(m_cellRow, m_cellCol, text == "1" || text == "true");
            break;
        case TType::Error:
            stored = m_cells.AddText(m_cellRow, m_cellCol, text, TCellStore::TKind::Error);
            break;
        case TType::Date: {
            double serial = 0;
            TDateKind kind = TDateKind::None;
            // A d cell holds date text. The cell's style kind wins over the kind the text implies,
            // and text that does not parse is kept as text.
            if (TCellFormat::ParseDateText(text, serial, kind)) {
                const TDateKind styled = StyleKind();
                stored = m_cells.AddNumber(m_cellRow, m_cellCol, serial, styled != TDateKind::None ? styled : kind);
            } else {
                stored = m_cells.AddText(m_cellRow, m_cellCol, text);
            }
            break;
        }
        case TType::Number: {
            double v = 0;
            const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
            if (res.ec == std::errc() && res.ptr == text.data() + text.size()) {
                const TDateKind kind = StyleKind();
                // Only date-styled numbers are shifted. In a 1904 workbook, serial 0 becomes 1462,
                // the same day counted in the 1900 system; plain numbers stay as they are.
                if (kind != TDateKind::None && m_date1904)
                    v += kDate1904Offset;
                // The style index goes with the number, so the store can show it by that style's
                // format code.
                stored = m_cells.AddNumber(m_cellRow, m_cellCol, v, kind, m_style);
            } else {
                // A value that is not a complete number literal, such as "1.5x", is stored as its
                // text.
                stored = m_cells.AddText(m_cellRow, m_cellCol, text);
            }
            break;
        }
        }
        // Any failure of an Add call is reported as TooLarge.
        if (!stored)
            Fail(TOfficeTexts::TooLarge());
    }

    TCellStore &m_cells;
    // Refers to the reader's m_styleKinds, which must outlive the handler.
    const std::vector<TDateKind> &m_styleKinds;
    const bool m_date1904;
    TStringCollector m_collector;
    std::uint32_t m_row = 0;
    std::uint32_t m_nextCol = 0;
    std::uint32_t m_cellRow = 0;
    std::uint32_t m_cellCol = 0;
    std::uint32_t m_style = 0;
    TType m_type = TType::Number;
    bool m_anyRow = false;
    bool m_inCell = false;
    bool m_inValue = false;
    bool m_inInline = false;
    bool m_hasValue = false;
};

} // namespace

TXlsxReader::~TXlsxReader()
{
    // zip_discard closes the archive without writing anything back.
    if (m_zip != nullptr)
        zip_discard(m_zip);
}

QString TXlsxReader::SheetName(int index) const
{
    return index >= 0 && index < SheetCount() ? m_sheets[static_cast<size_t>(index)].name : QString();
}

std::unique_ptr<TWorkbookReader> TXlsxReader::Open(const QString &path, QString &error, const TWorkbookProgress &progress)
{
    int code = 0;
    // QFile::encodeName gives the path in the encoding the file system expects.
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (za == nullptr) {
        // Open or read errors mean the file could not be reached; any other code means it is not a
        // readable zip.
        error = code == ZIP_ER_OPEN || code == ZIP_ER_READ ? TOfficeTexts::CannotRead() : TOfficeTexts::Damaged();
        return nullptr;
    }
    std::unique_ptr<TXlsxReader> reader(new TXlsxReader);
    // The reader owns the handle from here on, so every early return below closes it through the
    // destructor.
    reader->m_zip = za;
    if (!reader->ReadPackage(progress, error))
        return nullptr;
    return reader;
}

bool TXlsxReader::ReadPackage(const TWorkbookProgress &progress, QString &error)
{
    // The package relationships name the main part; "xl/workbook.xml" is where all writers put it.
    TRelsHandler root{std::string()};
    bool found = false;
    std::string workbook;
    // A missing _rels/.rels is tolerated and falls back to the default name, but one that exists
    // and fails to parse ends the open.
    if (ParsePart(m_zip, "_rels/.rels", root, {}, error, &found))
        workbook = root.ByType("/officeDocument");
    else if (found)
        return false;
    if (workbook.empty())
        workbook = "xl/workbook.xml";

    TWorkbookHandler book;
    if (!ParsePart(m_zip, workbook, book, {}, error, &found)) {
        // A missing workbook part means the zip is some other kind of package, not a damaged
        // workbook.
        if (!found)
            error = TOfficeTexts::NotWorkbook();
        return false;
    }
    if (!book.isWorkbook) {
        error = TOfficeTexts::NotWorkbook();
        return false;
    }
    m_date1904 = book.date1904;

    const std::string folder = Folder(workbook);
    // Example: "xl/workbook.xml" gives folder "xl/" and relationships part
    // "xl/_rels/workbook.xml.rels".
    const std::string relsPart = folder + "_rels/" + workbook.substr(folder.size()) + ".rels";
    TRelsHandler rels(folder);
    // A missing relationships part is allowed. Every sheet then has no part and fails only when it
    // is selected.
    if (!ParsePart(m_zip, relsPart, rels, {}, error, &found) && found)
        return false;
    // Clears any message that a missing optional part left behind, so a successful open returns no
    // error.
    error.clear();

    // Sheets keep workbook order. A sheet whose id matches no relationship gets an empty part,
    // which LoadSheet reports as Damaged.
    for (const auto &[name, id] : book.sheets) {
        std::string part;
        for (const auto &r : rels.rels) {
            if (r.id == id) {
                part = r.target;
                break;
            }
        }
        m_sheets.push_back({name, part});
    }

    // Finds a part by relationship type, or else by its usual name next to the workbook. A missing
    // part is not an error, but one that is present and fails is.
    const auto optionalPart = [&](std::string_view type, const char *fallback, TXmlHandler &handler,
                                  const TWorkbookProgress &prog) {
        std::string part = rels.ByType(type);
        if (part.empty())
            part = folder + fallback;
        bool present = false;
        if (ParsePart(m_zip, part, handler, prog, error, &present))
            return true;
        if (present)
            return false;
        error.clear();
        return true;
    };
    TStylesHandler styles;
    if (!optionalPart("/styles", "styles.xml", styles, {}))
        return false;
    // Styles are resolved once into a kind and a code for each style index. Without a styles part
    // both lists are empty, and every cell counts as unstyled.
    m_styleKinds = styles.Kinds();
    m_styleCodes = styles.Codes();
    TSharedStringsHandler strings(m_shared);
    // Of the parts read during open, only the shared strings, which can be large, report progress.
    if (!optionalPart("/sharedStrings", "sharedStrings.xml", strings, progress))
        return false;
    // The store points at m_shared, which lives as long as the reader.
    m_cells.SetSharedStrings(&m_shared);
    return true;
}

bool TXlsxReader::LoadSheet(int index, const TWorkbookProgress &progress)
{
    // SelectSheet has already range-checked index.
    const TSheet &sheet = m_sheets[static_cast<size_t>(index)];
    if (sheet.part.empty()) {
        m_error = TOfficeTexts::Damaged();
        return false;
    }
    // The format codes are handed to the store on every load, before any cell is added.
    m_cells.SetNumberFormats(m_styleCodes);
    // The handler refers to members of this reader and lives only for this one parse.
    TSheetHandler handler(m_cells, m_styleKinds, m_date1904);
    return ParsePart(m_zip, sheet.part, handler, progress, m_error);
}
