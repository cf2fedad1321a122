#pragma once
// Collects the cells of one sheet as a reader meets them and turns them into Rows covering the
// used range: the smallest rectangle holding every cell that has a value.
//
// Only cells with a value are stored (24 bytes each, their text in an arena or in the reader's
// string table), so empty and repeated empty cells cost nothing. The dense grid is built once at
// the end, and its size is checked before it is allocated. Failures are the reader's detail,
// without the format prefix.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parse/rows.h"
#include "parse/text_arena.h"
#include "parse/workbook/cell.h"
#include "parse/workbook/workbook.h"
#include "types/result.h"

namespace colvane {

class SheetBuilder final : public CellSink {
public:
    // Most cells a sheet may hold, stored or in its dense grid: far above any real sheet
    // (a full 1,048,576 x 256 grid), low enough that a hostile file cannot ask for terabytes.
    static constexpr std::uint64_t kMaxCells = std::uint64_t{1} << 28;

    // Records the cell at (row, column), both from 0; the reader has checked its format's limits.
    // Empty cells are ignored. Texts are copied unless `stable` (they live in a kept buffer).
    Result<void> add(std::uint32_t row, std::uint32_t column, const WorkbookCell& cell, bool stable) override;
    void keep_alive(const std::vector<SharedTextBuffer>& buffers);

    // Reserves room (address space only: untouched pages cost no memory) so that the cells are
    // never copied while the vector grows.
    void expect_at_most(std::uint64_t cells) override;

    std::uint64_t stored_cells() const { return entries_.size(); }

    // The used range as rows of equal width; no rows when no cell has a value.
    Result<Rows> finish();

private:
    struct Entry {
        std::uint32_t row;
        std::uint32_t column;
        std::string_view text;
    };
    Result<void> push(std::uint32_t row, std::uint32_t column, std::string_view text);

    std::vector<Entry> entries_;
    bool ordered_ = true;  // entries strictly increase in (row, column)
    TextArena arena_;
    std::vector<SharedTextBuffer> kept_;
};

}  // namespace colvane
