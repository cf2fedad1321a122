#include "parse/workbook/sheet_builder.h"

#include <algorithm>

namespace colvane {

Result<void> SheetBuilder::push(std::uint32_t row, std::uint32_t column, std::string_view text) {
    if (entries_.size() >= kMaxCells) {
        return fail("sheet holds more than " + std::to_string(kMaxCells) + " cells");
    }
    if (!entries_.empty()) {
        const Entry& last = entries_.back();
        if (row < last.row || (row == last.row && column <= last.column)) ordered_ = false;
    }
    entries_.push_back(Entry{row, column, text});
    return {};
}

Result<void> SheetBuilder::add(std::uint32_t row, std::uint32_t column, const WorkbookCell& cell, bool stable) {
    switch (cell.kind) {
        case CellKind::Empty: return {};
        case CellKind::Text:
        case CellKind::DateTimeText:
        case CellKind::DurationText: return push(row, column, stable ? cell.text : arena_.copy(cell.text));
        case CellKind::Number:
        case CellKind::DateTimeSerial: {
            char buffer[kNumberTextMax];
            return push(row, column, arena_.copy({buffer, write_number_text(cell.number, buffer)}));
        }
        case CellKind::Boolean: return push(row, column, cell.boolean ? "true" : "false");
        case CellKind::Integer:
        case CellKind::Error: return push(row, column, arena_.copy(cell_to_string(cell)));
    }
    return {};
}

void SheetBuilder::expect_at_most(std::uint64_t cells) {
    entries_.reserve(static_cast<std::size_t>(std::min(cells, kMaxCells)));
}

void SheetBuilder::keep_alive(const std::vector<SharedTextBuffer>& buffers) {
    kept_.insert(kept_.end(), buffers.begin(), buffers.end());
}

Result<Rows> SheetBuilder::finish() {
    Rows rows;
    if (entries_.empty()) return rows;
    if (!ordered_) {
        // Later cells at the same position win, as in the file.
        std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
    }
    std::uint32_t first_row = entries_.front().row;
    std::uint32_t last_row = entries_.back().row;
    std::uint32_t first_column = entries_.front().column;
    std::uint32_t last_column = first_column;
    for (const Entry& entry : entries_) {
        first_column = std::min(first_column, entry.column);
        last_column = std::max(last_column, entry.column);
    }
    std::uint64_t height = std::uint64_t{last_row} - first_row + 1;
    std::uint64_t width = std::uint64_t{last_column} - first_column + 1;
    if (height * width > kMaxCells) {
        return fail("used range of " + std::to_string(height) + " rows and " +
                    std::to_string(width) + " columns is too large");
    }
    rows.cells.assign(static_cast<std::size_t>(height * width), std::string_view{});
    for (const Entry& entry : entries_) {
        rows.cells[(entry.row - first_row) * width + (entry.column - first_column)] = entry.text;
    }
    rows.row_ends.resize(static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < height; ++i) rows.row_ends[i] = (i + 1) * width;
    rows.buffers = arena_.blocks();
    rows.buffers.insert(rows.buffers.end(), kept_.begin(), kept_.end());
    std::vector<Entry>().swap(entries_);
    return rows;
}

}  // namespace colvane
