/*
 * Builds the texts that refuse a result too big for a worksheet. Both checks return success while
 * the count is within its limit, the limit itself included, and otherwise fail with a message made
 * from the same pieces. Numbers pass through the digit grouping and column names through the
 * shortening.
 */
#include "export/xlsx_limits.h"

namespace colvane {

namespace {

constexpr std::string_view kUseText = "Save as CSV instead";

// A name as a message shows it: at most 60 bytes, cut before a character that does not fit.
std::string shown_name(std::string_view name) {
    constexpr std::size_t kShown = 60;
    if (name.size() <= kShown) return std::string(name);
    // `name[end]` is the first byte left out, so the cut steps back while that byte continues a
    // character. With a three-byte character at bytes 58 to 60, `end` goes from 60 to 58 and the
    // whole character is dropped.
    std::size_t end = kShown;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return std::string(name.substr(0, end)) + "…";
}

}  // namespace

std::string grouped(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // Working from the right keeps the positions still to come valid: 1234567 becomes "1234,567",
    // then "1,234,567".
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

Result<void> check_xlsx_rows(std::uint64_t data_rows, bool include_header, bool at_least) {
    // The header takes a sheet row: 1,048,576 data rows fit without it and fail with it.
    const std::uint64_t rows = data_rows + (include_header ? 1 : 0);
    if (rows <= kXlsxMaxRows) return {};
    return fail("Cell write error: the result has " + std::string(at_least ? "at least " : "") + grouped(rows) +
                " rows" + (include_header ? " with the header" : "") + ", more than the " + grouped(kXlsxMaxRows) +
                " rows an XLSX sheet holds. " + std::string(kUseText) +
                ", or turn on \"Continue on new sheets\" to split the rows over several sheets.");
}

Result<void> check_xlsx_columns(std::uint64_t columns, bool in_header) {
    if (columns <= kXlsxMaxColumns) return {};
    return fail(std::string(in_header ? "Header write error: " : "Cell write error: ") + "the result has " +
                grouped(columns) + " columns, more than the " + grouped(kXlsxMaxColumns) +
                " columns an XLSX sheet holds. " + std::string(kUseText) + ", or leave columns out.");
}

std::string cell_too_long_message(std::string_view column, std::uint64_t row, std::uint64_t chars) {
    const std::string where = row == 0 ? "Header write error: the name of column \"" + shown_name(column) + "\""
                                       : "Cell write error: the cell in column \"" + shown_name(column) +
                                             "\" at data row " + grouped(row);
    return where + " has " + grouped(chars) + " characters, more than the " + grouped(kXlsxMaxCellChars) +
           " an XLSX cell holds. " + std::string(kUseText) + ".";
}

}  // namespace colvane
