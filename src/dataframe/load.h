#pragma once
// Loading one input file into a string table under its FileConfig.
#include "dataframe/string_table.h"
#include "types/file_config.h"
#include "types/result.h"

namespace colvane {

// Reads the file (delimited text or a workbook sheet), takes the header at config.headerRow,
// optionally drops blank rows, builds the table and removes the excluded columns.
Result<StringTable> load(const FileConfig& config);

}  // namespace colvane
