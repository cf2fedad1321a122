#pragma once
// The merge-and-export job: merge the files and write the result, on a worker thread.
#include <vector>

#include "types/export_settings.h"
#include "types/file_config.h"
#include "types/json.h"
#include "types/result.h"

namespace colvane {

// Answers settings.outputPath (a JSON string) once the file is written.
Result<Json> merge_and_export(std::vector<FileConfig> files, ExportSettings settings);

// The exact preview of the same job: the header, the first rows and the row count of the table
// merge_and_export would write (see table_preview). outputPath, format and includeHeader are not
// used; nothing is written.
Result<Json> preview_merge(std::vector<FileConfig> files, ExportSettings settings);

}  // namespace colvane
