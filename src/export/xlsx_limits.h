#pragma once
// What one XLSX worksheet holds, and the messages that refuse a result beyond it. Each message
// keeps the writer's prefix ("Cell write error: ", "Header write error: "), says the limit with
// the result's own number, and names the way out.
#include <cstdint>
#include <string>
#include <string_view>

#include "types/result.h"

namespace colvane {

inline constexpr std::uint64_t kXlsxMaxRows = 1048576;  // header row included
inline constexpr std::uint64_t kXlsxMaxColumns = 16384;
inline constexpr std::uint64_t kXlsxMaxCellChars = 32767;

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t number);

// The data rows one sheet holds under the header (or without one).
inline std::uint64_t xlsx_rows_per_sheet(bool include_header) { return kXlsxMaxRows - (include_header ? 1 : 0); }

// Fails when `data_rows` (a lower bound when `at_least`) do not fit one sheet.
Result<void> check_xlsx_rows(std::uint64_t data_rows, bool include_header, bool at_least);

// Fails when `columns` do not fit one sheet; `in_header` picks the header's prefix.
Result<void> check_xlsx_columns(std::uint64_t columns, bool in_header);

// The refusal of a cell of `chars` characters: a data cell in `column` at data row `row` (from
// 1), or, with row 0, the name of the column.
std::string cell_too_long_message(std::string_view column, std::uint64_t row, std::uint64_t chars);

}  // namespace colvane
