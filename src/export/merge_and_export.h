#pragma once
// The merge-and-export job: merge the files and write the result, on a worker thread.
#include <vector>

#include "merge/job_progress.h"
#include "types/export_settings.h"
#include "types/file_config.h"
#include "types/json.h"
#include "types/result.h"

namespace colvane {

// Answers settings.outputPath (a JSON string) once the file is written. With `progress` (which
// must outlive the call), the job reports its stages there and stops at the next checkpoint
// once cancelled, answering kMergeCancelled and leaving any earlier file at the path untouched.
Result<Json> merge_and_export(std::vector<FileConfig> files, ExportSettings settings,
                              JobProgress* progress = nullptr);

// The exact preview of the same job: the header, the first rows and the row count of the table
// merge_and_export would write (see table_preview). outputPath, format and includeHeader are not
// used; nothing is written. The first rows are read without merging everything where the options
// allow it. With `count_rows` false, "totalRows" is null unless it came with the rows at no cost
// (preview_row_count gives it then). With `progress`, a cancelled preview stops with kMergeCancelled.
Result<Json> preview_merge(std::vector<FileConfig> files, ExportSettings settings, JobProgress* progress = nullptr,
                           bool count_rows = true);

// The row count of the table merge_and_export would write, or its merge failure.
Result<Json> preview_row_count(std::vector<FileConfig> files, ExportSettings settings,
                               JobProgress* progress = nullptr);

}  // namespace colvane
