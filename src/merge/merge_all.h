#pragma once
// The one entry point of the merge engine: load every file, merge vertically or horizontally,
// then drop excluded columns, apply the column order and drop repeated rows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dataframe/string_table.h"
#include "merge/job_progress.h"
#include "merge/vertical.h"
#include "types/export_settings.h"
#include "types/file_config.h"
#include "types/result.h"

namespace colvane {

// The merge fields of ExportSettings, one to one.
struct MergeOptions {
    std::string mergeDirection;  // exactly "horizontal", else vertical
    bool keepUnmatched = false;
    std::vector<std::string> selectedUnmatchedColumns;
    bool renameDuplicates = false;
    bool skipDuplicateColumns = false;
    std::vector<std::string> joinColumns;
    bool joinMatchedOnly = false;
    bool deduplicate = false;
    std::vector<std::string> columnOrder;
    bool strictColumnOrder = false;
    bool addSourceColumn = false;  // vertical: the file name of each row as the last column
    std::optional<std::vector<std::string>> keepColumns;  // vertical: exactly these, in this order
    // Stops the merge early once the rows it will surely have are known to be too many for the
    // output: called with that lower bound as it grows (after each file is read, and with the
    // merge). Absent: no check. Unset by merge_options_from; the export job sets it.
    std::function<Result<void>(std::uint64_t rows)> rowsKnown;
};

// The columns a vertical merge under `options` keeps.
VerticalColumns vertical_columns_of(const MergeOptions& options);

MergeOptions merge_options_from(const ExportSettings& settings);

// An empty file list gives the table with no columns; loading and merge failures pass their text
// on; "Column reorder failed: ..." and "Dedup failed: ..." come from the finishing steps.
// With `progress`, each file's reading and the merge are reported in its current window, and a
// cancelled job stops before the next file and after the merge with kMergeCancelled.
Result<StringTable> merge_all(const std::vector<FileConfig>& files, const MergeOptions& options,
                              JobProgress* progress = nullptr);

// merge_all for files already loaded: `tables[i]` is files[i] as load gives it (for a join, as
// join_load_config loads it). Tables with fewer rows give the merge of those rows.
Result<StringTable> merge_all_loaded(std::vector<StringTable> tables, const std::vector<FileConfig>& files,
                                     const MergeOptions& options, JobProgress* progress = nullptr);

// Whether the options join the files on key columns (horizontal with a first join column).
bool is_join_merge(const MergeOptions& options);

// The columns that the finishing steps leave of a vertical merge whose columns are `names`
// (which columns stay never depends on the rows); fails as merge_all would.
Result<std::vector<std::string>> finished_vertical_names(const std::vector<std::string>& names,
                                                         const std::vector<FileConfig>& files,
                                                         const MergeOptions& options);

// The finishing steps on their own, for tables already merged.
Result<StringTable> apply_column_order(const StringTable& table, const std::vector<std::string>& columnOrder,
                                       bool strictColumnOrder);
StringTable drop_repeated_rows(StringTable table);

}  // namespace colvane
