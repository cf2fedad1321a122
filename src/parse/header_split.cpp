/*
 * Checks the header index against the row count before narrowing it to size_t, so row() is asked
 * only for existing rows.
 */
#include "parse/header_split.h"

namespace colvane {

HeaderSplit split_header_data(const Rows& rows, std::uint64_t header_row) {
    if (header_row >= rows.size()) return HeaderSplit{{}, rows.size(), rows.size()};
    auto h = static_cast<std::size_t>(header_row);
    return HeaderSplit{rows.row(h), h + 1, rows.size()};
}

HeaderSplit split_header_and_data(const Rows& rows) { return split_header_data(rows, 0); }

}  // namespace colvane
