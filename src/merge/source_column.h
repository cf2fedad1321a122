#pragma once
// The column that tells, for each row of a vertical merge, which file the row came from.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataframe/string_table.h"
#include "types/result.h"
#include "types/file_config.h"

namespace colvane {

inline constexpr std::string_view kSourceColumnName = "Source file";

// "Source file", or when a file already has a column of that name, "Source file_2", "_3" and so on,
// the first that no file uses. A name some file excludes counts as used too: the merge removes
// every excluded name from its result, and would remove the added column with it.
// `table_names` are the loaded files' column names, in file order.
std::string source_column_name(std::span<const std::vector<std::string>> table_names,
                               const std::vector<FileConfig>& files);

// What the column says for each file's rows: the file's name, and when the same workbook is listed
// more than once with different sheets, the sheet's name after it: "sales.xlsx (Jan)". Only then is
// the workbook opened again, for its sheet names.
Result<std::vector<std::string>> source_labels(const std::vector<FileConfig>& files);

// A column of `heights[i]` cells holding `labels[i]`, file after file. The cells view one copy of
// each label, kept in `buffers`.
Column source_column(std::string name, std::span<const std::string> labels, std::span<const std::size_t> heights,
                     std::vector<SharedTextBuffer>& buffers);

}  // namespace colvane
