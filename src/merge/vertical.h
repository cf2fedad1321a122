#pragma once
// Stacking loaded tables under one aligned set of columns.
#include <span>
#include <string>
#include <vector>

#include "dataframe/string_table.h"
#include "types/result.h"

namespace colvane {

// The names every table that has columns has, in the column order of the first such table.
// Tables without columns take no part; empty when no table has a column.
std::vector<std::string> common_columns(std::span<const StringTable> tables);

// The columns a vertical merge of tables with these column lists yields, in order: the common
// names (keepUnmatched false) or the union in order of first appearance (true), the latter
// reduced to the common plus the selected names when any are selected. A name listed twice fails.
Result<std::vector<std::string>> vertical_column_names(std::span<const std::vector<std::string>> tables,
                                                       bool keepUnmatched,
                                                       const std::vector<std::string>& selectedUnmatchedColumns);

// A table of exactly `names`, in that order, with the height of `table`: columns the table has
// keep their cells, the others are all missing. A name listed twice fails.
Result<StringTable> align_to_string_schema(const StringTable& table, std::span<const std::string> names);

// All rows of the first table, then of the second, and so on, under the common columns
// (keepUnmatched false) or under every column of every table (true), optionally reduced to the
// common columns plus the selected ones. `tables` is consumed so that its cells are released as
// the result grows.
Result<StringTable> merge_vertical(std::vector<StringTable> tables, bool keepUnmatched,
                                   const std::vector<std::string>& selectedUnmatchedColumns);

}  // namespace colvane
