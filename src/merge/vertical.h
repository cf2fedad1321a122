#pragma once
// Stacking loaded tables under one aligned set of columns.
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dataframe/string_table.h"
#include "types/result.h"

namespace colvane {

// The names every table that has columns has, in the column order of the first such table.
// Tables without columns take no part; empty when no table has a column.
std::vector<std::string> common_columns(std::span<const StringTable> tables);

// Which columns a vertical merge keeps: with `keep`, exactly the listed names that any table has,
// in list order; without it, by keepUnmatched and selectedUnmatchedColumns.
struct VerticalColumns {
    bool keepUnmatched = false;
    std::vector<std::string> selectedUnmatchedColumns;
    std::optional<std::vector<std::string>> keep;
};

// The columns a vertical merge of tables with these column lists yields, in order: the listed
// names of `keep` that a table has, or else the common names (keepUnmatched false) or the union in
// order of first appearance (true), the latter reduced to the common plus the selected names when
// any are selected. A name listed twice fails.
Result<std::vector<std::string>> vertical_column_names(std::span<const std::vector<std::string>> tables,
                                                       const VerticalColumns& choice);

// A table of exactly `names`, in that order, with the height of `table`: columns the table has
// keep their cells, the others are all missing. A name listed twice fails.
Result<StringTable> align_to_string_schema(const StringTable& table, std::span<const std::string> names);

// All rows of the first table, then of the second, and so on, under the common columns
// (keepUnmatched false) or under every column of every table (true), optionally reduced to the
// common columns plus the selected ones. `tables` is consumed so that its cells are released as
// the result grows. With `choice.keep`, exactly those columns (see vertical_column_names).
Result<StringTable> merge_vertical(std::vector<StringTable> tables, const VerticalColumns& choice);
inline Result<StringTable> merge_vertical(std::vector<StringTable> tables, bool keepUnmatched,
                                          const std::vector<std::string>& selectedUnmatchedColumns) {
    return merge_vertical(std::move(tables), VerticalColumns{keepUnmatched, selectedUnmatchedColumns, std::nullopt});
}

}  // namespace colvane
