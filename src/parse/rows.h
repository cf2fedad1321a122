#pragma once
// Rows of text cells in file order, as the record reader or a workbook sheet produces them.
// Rows may differ in length. Cells are views into the buffers the Rows keeps alive.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "parse/text_buffer.h"

namespace colvane {

struct Rows {
    std::vector<std::string_view> cells;    // every cell, row after row
    std::vector<std::size_t> row_ends;      // row i is cells[row_ends[i-1] (or 0), row_ends[i])
    std::vector<SharedTextBuffer> buffers;  // what the cells point into

    std::size_t size() const { return row_ends.size(); }
    bool empty() const { return row_ends.empty(); }
    std::span<const std::string_view> row(std::size_t i) const {
        std::size_t begin = i == 0 ? 0 : row_ends[i - 1];
        return {cells.data() + begin, row_ends[i] - begin};
    }
    // Closes the row made of the cells pushed since the last call.
    void end_row() { row_ends.push_back(cells.size()); }
};

}  // namespace colvane
