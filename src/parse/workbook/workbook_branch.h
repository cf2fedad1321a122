#pragma once
// What the probe and the loader ask of workbooks (xlsx, xls, ods).
#include <cstdint>
#include <string_view>

#include "parse/rows.h"
#include "parse/workbook/sheet_builder.h"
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

// The sheet at config.sheetIndex, sparse. Messages: "Could not open 'PATH': ...", "Sheet index N
// out of range", "Could not read sheet '...': ...". Before anything is built, the table the
// sheet will make under `config` (its data rows, kept or skipped, times the range's width, at
// `bytes_per_cell`) is checked against `memory_bytes`: a sheet that cannot fit is refused with
// "Could not read sheet '...': " + the format's prefix + what it would need.
Result<SheetCells> load_workbook_sheet(const FileConfig& config, std::size_t bytes_per_cell,
                                       std::uint64_t memory_bytes);

// The rows of the sheet at config.sheetIndex, every cell as text, dense; messages as above.
Result<Rows> load_workbook_rows(const FileConfig& config, std::string_view extension);

// The computer's physical memory in bytes.
std::uint64_t physical_memory_bytes();

}  // namespace colvane
