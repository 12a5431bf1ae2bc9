/*
 * Holds one worksheet's cells in a flat vector that the Add calls fill and Finish then sorts,
 * de-duplicates and indexes by row; every lookup needs Finish to have run first. A cell's text is
 * either an offset and length into the store's own pool or an index into the external
 * shared-string table. Find binary-searches a single row's slice, and Text, PlainText and
 * DateValue build on it, passing numbers to TCellFormat for display.
 */
#include "core/office/CellStore.h"

#include "core/app/LogHandler.h"

#include <algorithm>
#include <limits>

namespace {

// Text offsets are 32-bit; a sheet with more text than this is refused as too large.
constexpr std::size_t kMaxPool = std::size_t{std::numeric_limits<std::uint32_t>::max()};

} // namespace

// Number formats, the shared-string pointer and the logged-format flag survive a Clear; only
// cells, text and the row index are reset.
void TCellStore::Clear()
{
    m_cells = {};
    m_rowStart = {};
    m_pool = {};
    m_sorted = true;
    m_firstCol = -1;
    m_lastCol = -1;
}

// Push notes any cell that arrives out of row-major order so that Finish can skip sorting. For
// example, (2,5) followed by (2,3) clears m_sorted.
bool TCellStore::Push(const TCell &cell)
{
    if (m_cells.size() >= kMaxCells)
        return false;
    if (!m_cells.empty()) {
        const TCell &last = m_cells.back();
        if (cell.row < last.row || (cell.row == last.row && cell.col < last.col))
            m_sorted = false;
    }
    m_cells.push_back(cell);
    return true;
}

bool TCellStore::AddNumber(std::uint32_t row, std::uint32_t col, double value, TDateKind dateKind, std::uint32_t format)
{
    // The 12-bit format field cannot hold ids at or above kMaxFormats, so those fall back to style
    // 0. Col is narrowed to 16 bits and row to a 20-bit field, which is why callers must stay
    // below kMaxCols and kMaxRows.
    TCell cell{row, format < kMaxFormats ? format : 0, static_cast<std::uint16_t>(col), TKind::Number, dateKind, {}};
    cell.number = value;
    return Push(cell);
}

bool TCellStore::AddBool(std::uint32_t row, std::uint32_t col, bool value)
{
    TCell cell{row, 0, static_cast<std::uint16_t>(col), TKind::Bool, TDateKind::None, {}};
    cell.number = value ? 1.0 : 0.0;
    return Push(cell);
}

bool TCellStore::AddText(std::uint32_t row, std::uint32_t col, std::string_view utf8, TKind kind)
{
    if (utf8.empty())
        return true; // an empty text is an empty cell
    // Offsets are stored as 32 bits, so the pool may grow to exactly kMaxPool bytes and no
    // further.
    if (m_pool.size() + utf8.size() > kMaxPool)
        return false;
    TCell cell{row, 0, static_cast<std::uint16_t>(col), kind, TDateKind::None, {}};
    cell.text = {static_cast<std::uint32_t>(m_pool.size()), static_cast<std::uint32_t>(utf8.size())};
    m_pool.append(utf8);
    return Push(cell);
}

bool TCellStore::AddSharedText(std::uint32_t row, std::uint32_t col, std::uint32_t index)
{
    // Without a table, or with an index past its end, the add fails; an empty shared string is
    // treated like an empty AddText.
    if (m_shared == nullptr || index >= m_shared->spans.size())
        return false;
    if (m_shared->spans[index].second == 0)
        return true;
    TCell cell{row, 0, static_cast<std::uint16_t>(col), TKind::SharedText, TDateKind::None, {}};
    // For shared text, offset holds the index into the table and length is unused.
    cell.text = {index, 0};
    return Push(cell);
}

void TCellStore::Finish()
{
    const auto before = [](const TCell &a, const TCell &b) { return a.row < b.row || (a.row == b.row && a.col < b.col); };
    // A stable sort keeps cells at the same place in insertion order, so the loop below keeps the
    // last one written. For example, A1=1 then A1=2 stay adjacent in that order, and the loop
    // overwrites the first with 2.
    if (!m_sorted)
        std::stable_sort(m_cells.begin(), m_cells.end(), before);
    m_sorted = true;

    // Keep the last of several cells written at one place, as a suite does when it reads the file.
    std::size_t out = 0;
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (out > 0 && m_cells[out - 1].row == m_cells[i].row && m_cells[out - 1].col == m_cells[i].col)
            m_cells[out - 1] = m_cells[i];
        else
            m_cells[out++] = m_cells[i];
    }
    m_cells.resize(out);
    m_cells.shrink_to_fit();

    m_rowStart.clear();
    m_firstCol = m_lastCol = -1;
    if (m_cells.empty())
        return;
    int first = std::numeric_limits<int>::max();
    int last = -1;
    for (const TCell &c : m_cells) {
        first = std::min<int>(first, c.col);
        last = std::max<int>(last, c.col);
    }
    m_firstCol = first;
    m_lastCol = last;
    const std::uint32_t lastRow = m_cells.back().row;
    // Row r's cells are the range from m_rowStart[r] up to m_rowStart[r+1]. For one cell in row 0
    // and one in row 2, the index is [0,1,1,2], so row 1 is an empty range and LastRow is 4-2=2.
    m_rowStart.assign(std::size_t{lastRow} + 2, 0);
    std::size_t i = 0;
    for (std::uint32_t r = 0; r <= lastRow + 1; ++r) {
        while (i < m_cells.size() && m_cells[i].row < r)
            ++i;
        m_rowStart[r] = static_cast<std::uint32_t>(i);
    }
}

const TCellStore::TCell *TCellStore::Find(int row, int col) const
{
    // This check also rejects every lookup on an empty or unfinished store, where LastRow is -1.
    if (row < 0 || col < 0 || row > LastRow())
        return nullptr;
    const TCell *begin = m_cells.data() + m_rowStart[static_cast<std::size_t>(row)];
    const TCell *end = m_cells.data() + m_rowStart[static_cast<std::size_t>(row) + 1];
    const auto c = static_cast<std::uint32_t>(col);
    const TCell *it = std::lower_bound(begin, end, c, [](const TCell &cell, std::uint32_t v) { return cell.col < v; });
    return it != end && it->col == c ? it : nullptr;
}

QString TCellStore::Utf8(std::uint32_t offset, std::uint32_t length, const std::string &pool) const
{
    return QString::fromUtf8(pool.data() + offset, static_cast<qsizetype>(length));
}

QString TCellStore::Text(int row, int col) const
{
    const TCell *cell = Find(row, col);
    if (cell == nullptr)
        return {};
    switch (cell->kind) {
    case TKind::Number:
        return NumberText(*cell);
    case TKind::Bool:
        return cell->number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TKind::Text:
    case TKind::Error:
        return Utf8(cell->text.offset, cell->text.length, m_pool);
    case TKind::SharedText: {
        // This relies on the shared table given when the cell was added still being set and
        // unchanged.
        const auto &span = m_shared->spans[cell->text.offset];
        return Utf8(span.first, span.second, m_shared->pool);
    }
    }
    return {};
}

QString TCellStore::NumberText(const TCell &cell) const
{
    // A date kind takes precedence over the style's number format code.
    if (cell.dateKind != TDateKind::None)
        return TCellFormat::DateText(cell.number, cell.dateKind);
    const std::string *code = cell.format < m_formats.size() ? &m_formats[cell.format] : nullptr;
    if (code == nullptr || code->empty())
        return TCellFormat::NumberText(cell.number);
    QString text;
    if (TCellFormat::FormatNumber(cell.number, *code, text))
        return text;
    // Shown in General instead: the number is right, only its dress is missing.
    if (!m_formatLogged) {
        m_formatLogged = true;
        TLogHandler::Warn(QStringLiteral("Number format not applied, numbers shown in General: ") +
                          QString::fromStdString(*code));
    }
    return TCellFormat::NumberText(cell.number);
}

QString TCellStore::PlainText(int row, int col) const
{
    const TCell *cell = Find(row, col);
    // Only non-date numbers skip the number format; dates, text, booleans and errors render as in
    // Text.
    if (cell != nullptr && cell->kind == TKind::Number && cell->dateKind == TDateKind::None)
        return TCellFormat::NumberText(cell->number);
    return Text(row, col);
}

// Numbers come back raw, whatever their date kind; number and text are written only for the
// matching result, and booleans and errors give Other.
TCellStore::TDateLookup TCellStore::DateValue(int row, int col, double &number, QString &text) const
{
    const TCell *cell = Find(row, col);
    if (cell == nullptr)
        return TDateLookup::Empty;
    switch (cell->kind) {
    case TKind::Number:
        number = cell->number;
        return TDateLookup::Number;
    case TKind::Text:
    case TKind::SharedText:
        text = Text(row, col);
        return TDateLookup::Text;
    case TKind::Bool:
    case TKind::Error:
        break;
    }
    return TDateLookup::Other;
}
