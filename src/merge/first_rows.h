#pragma once
// The first rows of a merge without merging everything, where the options allow it: a vertical
// merge without de-duplication reads the first files' first rows; a join reads file 1's first rows
// and, of every other file, only the first row of each key those rows look up. Other merges are
// merged whole. Either way the answer is merge_all's: the same columns, the same first rows, the
// same failures.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "dataframe/load.h"
#include "dataframe/string_table.h"
#include "merge/job_progress.h"
#include "merge/merge_all.h"
#include "types/file_config.h"
#include "types/result.h"

namespace colvane {

struct FirstRows {
    StringTable table;                       // merge_all's columns and its first rows (at most the limit)
    std::optional<std::uint64_t> totalRows;  // merge_all's height, when it is known without reading further
};

// merge_all's first `limit` rows. With `progress`, a cancelled call stops with kMergeCancelled,
// also in the middle of a file.
// `rest` says whether the delimited files are read past the rows needed: with ReadRest::Stop they
// are not, so a decoding failure further in a file is not seen; totalRows is then given only
// when every file was read to its end (merged_row_count reads them and meets the failure).
Result<FirstRows> merge_first_rows(const std::vector<FileConfig>& files, const MergeOptions& options,
                                   std::size_t limit, JobProgress* progress = nullptr,
                                   ReadRest rest = ReadRest::Check);

// merge_all's height (or its failure), counting rows instead of keeping them where the options
// allow it.
Result<std::uint64_t> merged_row_count(const std::vector<FileConfig>& files, const MergeOptions& options,
                                       JobProgress* progress = nullptr);

}  // namespace colvane
