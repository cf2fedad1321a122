#pragma once
// The preview: the first rows of a merge, as objects from column name to cell text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dataframe/string_table.h"
#include "types/file_config.h"
#include "types/json.h"
#include "types/result.h"

namespace colvane {

inline constexpr std::size_t kPreviewRows = 100;

// At most kPreviewRows objects, one per row in row order; a missing cell shows as "".
Json preview_rows(const StringTable& table);

// The exact preview of a finished table: {"columns": names, "rows": the first kPreviewRows rows as
// arrays of texts in column order (null for a missing cell), "totalRows": the table's height}.
Json table_preview(const StringTable& table);
// The same with "totalRows" given apart from the table's rows (null when it is not known yet).
Json table_preview(const StringTable& table, std::optional<std::uint64_t> totalRows);

// The get_preview command: the first rows of merge_all (merge_first_rows) on a worker thread with
// the given options and every other option off, then their preview.
Result<Json> get_preview(std::vector<FileConfig> files, std::string mergeDirection, bool keepUnmatched,
                         bool renameDuplicates, std::vector<std::string> joinColumns);

}  // namespace colvane
