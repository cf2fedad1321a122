#pragma once
// Which texts the XLSX writer may store as number cells when asked to ("Write numbers as
// numbers"): only those a spreadsheet reads back as the very same text, so that nothing a user
// typed is changed. Codes with leading zeros, long IDs and anything with a sign, separator,
// exponent or trailing zero stay text.
#include <string_view>

namespace colvane {

// Whether `text` is a plain decimal number: an optional "-", digits, and optionally "." and
// digits; no leading zero other than "0" itself or "0." before a fraction; at most 15
// significant digits (what a spreadsheet keeps); and the shortest text of its value, as our own
// workbook reader writes it, is the text itself ("1.50", "-0" and "1." are not).
bool writes_as_number(std::string_view text);

}  // namespace colvane
