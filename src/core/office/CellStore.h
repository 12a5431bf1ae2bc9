#pragma once

#include "core/office/CellFormat.h"

#include <QString>

#include <utility>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Text of a workbook's shared-string table: every string's UTF-8 bytes in one pool.
struct TSharedStrings final
{
    std::string pool;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans; // offset, length in `pool`
};

/// The cells of one worksheet in a compact, read-only form: 16 bytes per cell plus the text
/// bytes, sorted by row and column, with an index of where each row starts. Empty cells are
/// not kept, so the used range is computed from the cells themselves.
class TCellStore final
{
public:
    static constexpr std::uint32_t kMaxRows = 1048576;
    static constexpr std::uint32_t kMaxCols = 16384;

    enum class TKind : std::uint8_t { Number, Bool, Text, SharedText, Error };

    void Clear();
    /// The number format code (UTF-8) of each cell style, by style index; an empty code is
    /// General. Styles beyond kMaxFormats show General.
    void SetNumberFormats(std::vector<std::string> codes) { m_formats = std::move(codes); }
    static constexpr std::uint32_t kMaxFormats = 4096;
    /// Strings referred to by `AddSharedText`; must outlive the store's use.
    void SetSharedStrings(const TSharedStrings *strings) { m_shared = strings; }
    std::size_t SharedCount() const { return m_shared != nullptr ? m_shared->spans.size() : 0; }

    // Adding cells; row and col must be below kMaxRows and kMaxCols. A later cell at the same
    // place replaces an earlier one. False when the store is full (see kMaxCells).
    /// `format` is the cell's style: the index of its number format in SetNumberFormats.
    bool AddNumber(std::uint32_t row, std::uint32_t col, double value, TDateKind dateKind = TDateKind::None,
                   std::uint32_t format = 0);
    bool AddBool(std::uint32_t row, std::uint32_t col, bool value);
    bool AddText(std::uint32_t row, std::uint32_t col, std::string_view utf8, TKind kind = TKind::Text);
    bool AddSharedText(std::uint32_t row, std::uint32_t col, std::uint32_t index);
    /// Sorts, drops replaced cells and builds the row index. Call once after the last Add.
    void Finish();

    int FirstCol() const { return m_firstCol; }
    int LastCol() const { return m_lastCol; }
    int LastRow() const { return m_rowStart.empty() ? -1 : static_cast<int>(m_rowStart.size()) - 2; }
    std::size_t CellCount() const { return m_cells.size(); }

    /// The cell as a spreadsheet shows it: numbers by their number format.
    QString Text(int row, int col) const;
    /// The same, but numbers that are not dates in General ("13800138000"): what a mobile
    /// number or another code in a cell is, however the sheet formats it.
    QString PlainText(int row, int col) const;
    enum class TDateLookup { Number, Text, Empty, Other };
    /// The number of a numeric cell, or the text of a text cell in `text`.
    TDateLookup DateValue(int row, int col, double &number, QString &text) const;

    /// Upper bound on stored cells (about 512 MB): a damaged or hostile file fails cleanly
    /// instead of exhausting memory.
    static constexpr std::size_t kMaxCells = std::size_t{32} * 1024 * 1024;

private:
    struct TSpan
    {
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct TCell
    {
        std::uint32_t row : 20; // below kMaxRows
        std::uint32_t format : 12; // below kMaxFormats
        std::uint16_t col;
        TKind kind;
        TDateKind dateKind;
        union {
            double number;
            TSpan text;
        };
    };
    static_assert(sizeof(TCell) == 16);

    const TCell *Find(int row, int col) const;
    QString Utf8(std::uint32_t offset, std::uint32_t length, const std::string &pool) const;
    bool Push(const TCell &cell);
    QString NumberText(const TCell &cell) const;

    std::vector<TCell> m_cells;
    std::vector<std::uint32_t> m_rowStart; // index of each row's first cell; one past the end last
    std::string m_pool;
    const TSharedStrings *m_shared = nullptr;
    std::vector<std::string> m_formats;
    mutable bool m_formatLogged = false; // a format that cannot be shown is logged once per file
    bool m_sorted = true;
    int m_firstCol = -1;
    int m_lastCol = -1;
};
