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
// used; nothing is written.
Result<Json> preview_merge(std::vector<FileConfig> files, ExportSettings settings);

}  // namespace colvane
