#pragma once
// Cell texts inside workbook XML. XML cannot hold every character a cell may have (NUL and the
// other C0 controls but tab and line feed, U+FFFE, U+FFFF), and a carriage return would come back
// as a line feed; spreadsheet programs store such characters as "_xHHHH_". A text that holds
// "_xHHHH_" literally gets its underscore stored as "_x005F_", so that it reads back unchanged.
#include <cstddef>
#include <string>
#include <string_view>

namespace colvane {

// The most bytes append_xlsx_text writes for one byte of text ("_x0001_" for one control byte).
inline constexpr std::size_t kXlsxTextGrowth = 7;

// Appends `text` as the content of a <t> element: markup characters as entities, the characters
// above as escapes. A byte that is not part of valid UTF-8 becomes U+FFFD: XML cannot carry it.
void append_xlsx_text(std::string& out, std::string_view text);

// Whether the <t> element needs xml:space="preserve" to keep the text's outer white space.
bool needs_preserved_space(std::string_view text);

// The length of a text as the format's 32,767-character limit counts it (code points).
std::size_t xlsx_text_length(std::string_view text);

// "A", "B", ..., "Z", "AA", ... for columns counted from 0.
std::string column_letters(std::size_t column);

}  // namespace colvane
