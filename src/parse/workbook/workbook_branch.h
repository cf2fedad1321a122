#pragma once
// What the probe and the loader ask of workbooks (xlsx, xls, ods).
#include <cstdint>
#include <string_view>

#include "parse/rows.h"
#include "types/file_config.h"
#include "types/parsed_file_meta.h"
#include "types/result.h"

namespace colvane {

// The probe of a workbook: first sheet, first row as header. `extension` is lower-cased.
// Messages: "Could not open file: ...", "File contains no sheets.", "Could not read sheet '...': ...".
Result<ParsedFileMeta> probe_workbook(std::string_view path, std::string_view extension);

// The same probe of the sheet at `sheet_index` with the header at row `header_row` (from 0; rows
// above it are dropped, and a header row past the end gives no columns). An index past the last
// sheet fails with "Sheet index N out of range".
Result<ParsedFileMeta> probe_workbook_sheet(std::string_view path, std::string_view extension,
                                            std::uint64_t sheet_index, std::uint64_t header_row);

// The rows of the sheet at config.sheetIndex, every cell as text. Messages:
// "Could not open 'PATH': ...", "Sheet index N out of range", "Could not read sheet '...': ...".
Result<Rows> load_workbook_rows(const FileConfig& config, std::string_view extension);

}  // namespace colvane
