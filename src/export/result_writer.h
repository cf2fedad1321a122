#pragma once
// Writing the finished merge table to the output file: delimited text (csv, tsv, txt) or an
// XLSX workbook, every value as text.
#include <string>
#include <vector>

#include "dataframe/string_table.h"
#include "merge/job_progress.h"
#include "types/export_settings.h"
#include "types/file_config.h"
#include "types/result.h"

namespace colvane {

// Writes `table` to settings.outputPath in settings.format and answers outputPath. The file
// appears only complete: on failure an existing file at outputPath is left as it was.
// `files` matter for "txt", whose separator is the first input file's. With `progress`, the
// written rows are reported through its current window, and a cancelled job stops at the next
// batch of rows with kMergeCancelled, leaving no file behind.
Result<std::string> write_result(const StringTable& table, const ExportSettings& settings,
                                 const std::vector<FileConfig>& files, JobProgress* progress = nullptr);

// The field separator of a delimited format; nullopt for xlsx and unknown formats.
std::optional<char> delimited_separator(const std::string& format, const std::vector<FileConfig>& files);

}  // namespace colvane
