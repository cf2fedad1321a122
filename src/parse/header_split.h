#pragma once
// Choosing the header among rows (delimited records or workbook sheet rows).
//
// Splits are views: the header is a span of the rows' cells and the data rows are a range of row
// indexes, so nothing is copied and the Rows must outlive the split.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "parse/rows.h"

namespace colvane {

struct HeaderSplit {
    std::span<const std::string_view> header;  // empty when there is no header row
    std::size_t data_begin = 0;                // data rows are rows.row(i) for i in [data_begin, data_end)
    std::size_t data_end = 0;

    std::size_t data_rows() const { return data_end - data_begin; }
};

// The first row as header, every later row as data; no rows gives an empty header and no data.
HeaderSplit split_header_and_data(const Rows& rows);

// Row `header_row` (from 0) as header and the rows after it as data; rows above it are dropped.
// A header row at or beyond the end gives an empty header and no data (not an error).
HeaderSplit split_header_data(const Rows& rows, std::uint64_t header_row);

}  // namespace colvane
