/*
 * Gathers a sheet's cells as single cells and repeat blocks, then answers row queries without ever
 * laying out the whole grid. The builder receives cells through add and add_repeated, turns each
 * value into a text view, and notes whether the singles arrived in order. Its finish sorts what
 * needs sorting, shifts positions to the corner of the used range and moves the lists into a
 * SheetCells. Row lookups there are binary searches that rely on that sorting, and the views stay
 * valid through the buffers handed over with them.
 */
#include "parse/workbook/sheet_builder.h"

#include <algorithm>

namespace colvane {

// Starts from a row of empty texts, paints the blocks that cover it, then lays the single cells on
// top, so a single wins where both hold a position.
void SheetCells::row_into(std::uint64_t i, std::vector<std::string_view>& out) const {
    out.assign(static_cast<std::size_t>(width_), std::string_view{});
    // Blocks starting at or above the row that reach down to it; block_reach_ bounds the walk back.
    auto after = std::upper_bound(blocks_.begin(), blocks_.end(), i,
                                  [](std::uint64_t row, const Block& b) { return row < b.row; });
    for (auto b = std::make_reverse_iterator(after); b != blocks_.rend(); ++b) {
        std::size_t index = static_cast<std::size_t>(blocks_.rend() - b - 1);
        // No block at or before this index reaches row i, so the walk can end. With blocks over
        // rows 0-9 and row 2 alone, the reaches are 10 and 10: for row 5 the second block is
        // skipped but the walk goes on to the first, while for row 10 it stops at once.
        if (block_reach_[index] <= i) break;
        if (std::uint64_t{b->row} + b->rows <= i) continue;
        std::fill_n(out.begin() + b->column, b->columns, b->text);
    }
    auto first = std::lower_bound(singles_.begin(), singles_.end(), i,
                                  [](const Single& s, std::uint64_t row) { return s.row < row; });
    for (auto s = first; s != singles_.end() && s->row == i; ++s) out[s->column] = s->text;
}

std::vector<std::string_view> SheetCells::row(std::uint64_t i) const {
    std::vector<std::string_view> out;
    row_into(i, out);
    return out;
}

// Looks for any stored cell on the row, not for visible text: a text cell holding "" still makes
// the row count as not blank. The singles come first because one binary search settles them.
bool SheetCells::row_is_blank(std::uint64_t i) const {
    auto first = std::lower_bound(singles_.begin(), singles_.end(), i,
                                  [](const Single& s, std::uint64_t row) { return s.row < row; });
    if (first != singles_.end() && first->row == i) return false;
    auto after = std::upper_bound(blocks_.begin(), blocks_.end(), i,
                                  [](std::uint64_t row, const Block& b) { return row < b.row; });
    for (auto b = std::make_reverse_iterator(after); b != blocks_.rend(); ++b) {
        std::size_t index = static_cast<std::size_t>(blocks_.rend() - b - 1);
        if (block_reach_[index] <= i) break;
        if (std::uint64_t{b->row} + b->rows > i) return false;
    }
    return true;
}

Result<Rows> SheetCells::to_rows(std::uint64_t max_cells) const {
    Rows rows;
    // Checked before the reserve, so a sheet with two far-apart cells is refused here instead of
    // asking for the memory of the whole rectangle between them.
    if (height_ * width_ > max_cells) {
        return fail("used range of " + std::to_string(height_) + " rows and " + std::to_string(width_) +
                    " columns is too large");
    }
    rows.cells.reserve(static_cast<std::size_t>(height_ * width_));
    advise_huge_pages(rows.cells.data(), rows.cells.capacity() * sizeof(std::string_view));
    std::vector<std::string_view> row;
    for (std::uint64_t i = 0; i < height_; ++i) {
        row_into(i, row);
        rows.cells.insert(rows.cells.end(), row.begin(), row.end());
        rows.end_row();
    }
    // The copied views point into these buffers, so the rows must hold them to outlive this
    // object.
    rows.buffers = buffers;
    return rows;
}

Result<void> SheetBuilder::check_room() {
    if (stored_cells() >= kMaxCells) return fail("sheet holds more than " + std::to_string(kMaxCells) + " cells");
    return {};
}

// The returned view must outlive the call. It points at the caller's stable text, an arena copy or
// a string literal, never at a local buffer or a temporary.
Result<std::string_view> SheetBuilder::text_of(const WorkbookCell& cell, bool stable) {
    switch (cell.kind) {
        case CellKind::Empty: return std::string_view{};
        case CellKind::Text:
        case CellKind::DateTimeText:
        case CellKind::DurationText: return stable ? cell.text : arena_.copy(cell.text);
        case CellKind::Number:
        case CellKind::DateTimeSerial: {
            char buffer[kNumberTextMax];
            // The digits are written to the stack, so they are copied even when the cell is marked
            // stable; that flag only matters for the text kinds.
            return arena_.copy({buffer, write_number_text(cell.number, buffer)});
        }
        case CellKind::Boolean: return std::string_view(cell.boolean ? "true" : "false");
        case CellKind::Integer:
        case CellKind::Error: return arena_.copy(cell_to_string(cell));
    }
    return std::string_view{};
}

Result<void> SheetBuilder::add(std::uint32_t row, std::uint32_t column, const WorkbookCell& cell, bool stable) {
    if (cell.kind == CellKind::Empty) return {};
    if (auto room = check_room(); !room) return room;
    auto text = text_of(cell, stable);
    if (!text) return fail(text.error());
    if (!singles_.empty()) {
        const SheetCells::Single& last = singles_.back();
        // An equal position also clears the flag, because duplicates are removed only in the
        // sorting branch of finish.
        if (row < last.row || (row == last.row && column <= last.column)) ordered_ = false;
    }
    singles_.push_back({row, column, *text});
    return {};
}

Result<void> SheetBuilder::add_repeated(std::uint32_t row, std::uint32_t column, std::uint32_t rows,
                                        std::uint32_t columns, const WorkbookCell& cell, bool stable) {
    if (cell.kind == CellKind::Empty || rows == 0 || columns == 0) return {};
    // A repeat of one position goes in as a single, so it takes part in the order check and the
    // replacement of duplicates.
    if (rows == 1 && columns == 1) return add(row, column, cell, stable);
    if (auto room = check_room(); !room) return room;
    auto text = text_of(cell, stable);
    if (!text) return fail(text.error());
    blocks_.push_back({row, column, rows, columns, *text});
    return {};
}

void SheetBuilder::expect_at_most(std::uint64_t cells) {
    // The announced count is capped at kMaxCells, so an exaggerated figure cannot reserve more
    // than the sheet may store.
    singles_.reserve(static_cast<std::size_t>(std::min(cells, kMaxCells)));
    advise_huge_pages(singles_.data(), singles_.capacity() * sizeof(SheetCells::Single));
}

// Cells and arena go together, since the stored views may point into the arena being replaced. An
// empty list counts as ordered again.
void SheetBuilder::restart() {
    singles_.clear();
    blocks_.clear();
    ordered_ = true;
    arena_ = TextArena::for_many_texts();
}

void SheetBuilder::keep_alive(const std::vector<SharedTextBuffer>& buffers) {
    kept_.insert(kept_.end(), buffers.begin(), buffers.end());
}

// Positions are rebased in place and the lists moved out, so this is the last step for the cells
// collected so far.
SheetCells SheetBuilder::finish() {
    SheetCells sheet;
    if (!ordered_) {
        // Later cells at the same position win, as in the file: sort stably, keep the last of each.
        std::stable_sort(singles_.begin(), singles_.end(), [](const auto& a, const auto& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        std::size_t kept = 0;
        for (std::size_t i = 0; i < singles_.size(); ++i) {
            // Skips a cell when the next has the same position: "a" then "b" at (2, 1) leaves only
            // "b", as the stable sort kept their arrival order.
            if (i + 1 < singles_.size() && singles_[i + 1].row == singles_[i].row &&
                singles_[i + 1].column == singles_[i].column) {
                continue;
            }
            singles_[kept++] = singles_[i];
        }
        singles_.resize(kept);
    }
    // Row lookup and block_reach_ both need the blocks in ascending row order.
    std::stable_sort(blocks_.begin(), blocks_.end(), [](const auto& a, const auto& b) { return a.row < b.row; });
    // Without a cell the minimums below would stay at UINT64_MAX; the untouched result has height
    // 0, which means empty.
    if (singles_.empty() && blocks_.empty()) return sheet;

    std::uint64_t first_row = UINT64_MAX, last_row = 0, first_column = UINT64_MAX, last_column = 0;
    for (const auto& s : singles_) {
        first_row = std::min<std::uint64_t>(first_row, s.row);
        last_row = std::max<std::uint64_t>(last_row, s.row);
        first_column = std::min<std::uint64_t>(first_column, s.column);
        last_column = std::max<std::uint64_t>(last_column, s.column);
    }
    for (const auto& b : blocks_) {
        first_row = std::min<std::uint64_t>(first_row, b.row);
        // The last row is inclusive: a block at row 4 with 3 rows ends at 6. The sum is made in 64
        // bits so it cannot wrap.
        last_row = std::max<std::uint64_t>(last_row, std::uint64_t{b.row} + b.rows - 1);
        first_column = std::min<std::uint64_t>(first_column, b.column);
        last_column = std::max<std::uint64_t>(last_column, std::uint64_t{b.column} + b.columns - 1);
    }
    // Positions relative to the range's corner; rows holding values counted on the way.
    std::uint64_t reach = 0;
    std::uint64_t block_rows = 0;
    std::uint64_t counted_until = 0;  // block rows below this are already counted
    for (auto& b : blocks_) {
        b.row -= static_cast<std::uint32_t>(first_row);
        b.column -= static_cast<std::uint32_t>(first_column);
        std::uint64_t end = std::uint64_t{b.row} + b.rows;
        // Counts only rows no earlier block covered: blocks over rows 0-2 and 1-4 add 3 and then
        // 2, giving 5.
        std::uint64_t from = std::max<std::uint64_t>(b.row, counted_until);
        if (end > from) block_rows += end - from;
        counted_until = std::max(counted_until, end);
        reach = std::max(reach, end);
        sheet.block_reach_.push_back(reach);
    }
    std::uint64_t single_rows = 0;
    for (std::size_t i = 0; i < singles_.size(); ++i) {
        singles_[i].row -= static_cast<std::uint32_t>(first_row);
        singles_[i].column -= static_cast<std::uint32_t>(first_column);
        // Cells of one row are adjacent after sorting, so a new row shows as a change from the
        // previous cell, which is already rebased.
        if (i == 0 || singles_[i].row != singles_[i - 1].row) ++single_rows;
    }
    sheet.height_ = last_row - first_row + 1;
    sheet.width_ = last_column - first_column + 1;
    // Rows holding both kinds are counted twice: still a bound, which is all callers need.
    sheet.rows_with_values_ = std::min(sheet.height_, block_rows + single_rows);
    sheet.singles_ = std::move(singles_);
    sheet.blocks_ = std::move(blocks_);
    sheet.buffers = arena_.blocks();
    sheet.buffers.insert(sheet.buffers.end(), kept_.begin(), kept_.end());
    return sheet;
}

}  // namespace colvane
