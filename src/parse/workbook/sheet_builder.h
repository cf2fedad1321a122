#pragma once
// Collects the cells of one sheet as a reader meets them and keeps them sparse: the used range
// (the smallest rectangle holding every cell that has a value) is described, never allocated.
//
// Only cells with a value are stored (24 bytes each, their text in an arena or in the reader's
// string table), and a repeated cell (an ODS repeat over rows and columns) is stored once as a
// block, so empty stretches cost nothing and two far cells cost two cells. Rows of the range are
// made one at a time by whoever reads them. Failures are the reader's detail, without the format
// prefix.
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

// The used range of a sheet, sparse. Row and column indexes are relative to the range's top
// left corner.
class SheetCells {
public:
    std::uint64_t height() const { return height_; }
    std::uint64_t width() const { return width_; }
    bool empty() const { return height_ == 0; }
    // Rows of the range holding at least one value (an upper bound of the rows a blank-row
    // filter keeps).
    std::uint64_t rows_with_values() const { return rows_with_values_; }

    // Row `i` (< height()) as width() texts, "" where the sheet has no value.
    void row_into(std::uint64_t i, std::vector<std::string_view>& out) const;
    std::vector<std::string_view> row(std::uint64_t i) const;
    // Whether row `i` holds no value at all.
    bool row_is_blank(std::uint64_t i) const;

    // The dense grid as Rows; fails when it would hold more than `max_cells` cells.
    Result<Rows> to_rows(std::uint64_t max_cells) const;

    std::vector<SharedTextBuffer> buffers;  // what the texts point into

private:
    friend class SheetBuilder;
    struct Single {
        std::uint32_t row;
        std::uint32_t column;
        std::string_view text;
    };
    struct Block {  // one text repeated over [row, row + rows) x [column, column + columns)
        std::uint32_t row;
        std::uint32_t column;
        std::uint32_t rows;
        std::uint32_t columns;
        std::string_view text;
    };
    std::vector<Single> singles_;   // by (row, column), one per position
    std::vector<Block> blocks_;     // by row
    std::vector<std::uint64_t> block_reach_;  // for each block, the largest row + rows up to it
    std::uint64_t height_ = 0;
    std::uint64_t width_ = 0;
    std::uint64_t rows_with_values_ = 0;
};

class SheetBuilder final : public CellSink {
public:
    // Most cells a sheet may store (each repeat block counts once): far above any real sheet,
    // low enough that a hostile file cannot ask for terabytes.
    static constexpr std::uint64_t kMaxCells = std::uint64_t{1} << 28;

    // Records the cell at (row, column), both from 0; the reader has checked its format's limits.
    // Empty cells are ignored. Texts are copied unless `stable` (they live in a kept buffer).
    Result<void> add(std::uint32_t row, std::uint32_t column, const WorkbookCell& cell, bool stable) override;
    // The same cell over `rows` x `columns` positions from (row, column), stored once. Blocks come
    // in row order and never overlap one another.
    Result<void> add_repeated(std::uint32_t row, std::uint32_t column, std::uint32_t rows, std::uint32_t columns,
                              const WorkbookCell& cell, bool stable) override;
    void keep_alive(const std::vector<SharedTextBuffer>& buffers);
    void restart() override;

    // Reserves room (address space only: untouched pages cost no memory) so that the cells are
    // never copied while the vector grows.
    void expect_at_most(std::uint64_t cells) override;

    std::uint64_t stored_cells() const { return singles_.size() + blocks_.size(); }

    // The used range; empty when no cell has a value.
    SheetCells finish();

private:
    Result<std::string_view> text_of(const WorkbookCell& cell, bool stable);
    Result<void> check_room();

    std::vector<SheetCells::Single> singles_;
    std::vector<SheetCells::Block> blocks_;
    bool ordered_ = true;  // singles strictly increase in (row, column)
    TextArena arena_ = TextArena::for_many_texts();
    std::vector<SharedTextBuffer> kept_;
};

// The used range of sheet `index`, sparse; a prefixed description on failure (a failure to
// allocate memory included).
Result<SheetCells> read_sheet_cells(WorkbookReader& reader, std::size_t index);

}  // namespace colvane
