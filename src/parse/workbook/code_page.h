#pragma once
// Single- and multi-byte text of Excel 95 and older workbooks, in the code page their CODEPAGE
// record names (1252 when there is none), decoded to UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace colvane {

// Appends `bytes`, written in Windows code page `code_page`, to `out` as UTF-8. Windows-1252 is
// decoded here; other code pages through the C library's converters (iconv). A byte sequence the
// code page does not define becomes U+FFFD; a code page the system cannot convert is read as
// Latin-1 rather than refused.
void append_code_page_text(std::string& out, std::string_view bytes, std::uint16_t code_page);

}  // namespace colvane
