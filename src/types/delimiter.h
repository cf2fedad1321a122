#pragma once
// The field separator of a text file when the user names one (FileConfig's `delimiter`). Without
// one, the file's header line decides (detection).
#include <optional>
#include <string_view>

#include "types/json.h"
#include "types/result.h"

namespace colvane {

// The separator a text names: exactly one ASCII character other than the quote, CR, LF and NUL
// (those would make every record unreadable). Nothing for any other text.
std::optional<char> delimiter_named(std::string_view text);

// The JSON member: a string of that one character. The absent member means "detect".
Result<char> decode_delimiter(const Json& value);

}  // namespace colvane
