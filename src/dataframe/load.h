#pragma once
// Loading one input file into a string table under its FileConfig.
#include "dataframe/string_table.h"
#include "types/file_config.h"
#include "types/result.h"

namespace colvane {

// Reads the file (delimited text or a workbook sheet), takes the header at config.headerRow,
// renames its columns by config.columnMap (column_map.h), optionally drops blank rows, builds the
// table and removes the excluded columns (by their new names). A text file is split at
// config.delimiter when it names one.
Result<StringTable> load(const FileConfig& config);

// What load gives, less the rows: the same columns and the same failures. A delimited file is
// read only up to its header; a workbook's sheet is read whole.
Result<StringTable> load_header(const FileConfig& config);

// Whether load reads the file as delimited text (by its extension).
bool is_delimited_text(const FileConfig& config);

}  // namespace colvane
