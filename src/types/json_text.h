#pragma once
// Reading JSON text that comes from outside the program (command arguments, the settings file,
// preset files) with a bound on its nesting.
//
// Printing, copying and converting a JSON value recurse once per level of nesting, so a value
// nested tens of thousands of levels deep would overflow the stack long after it was read; and
// pretty-printing grows with the square of the depth. No document of ours nests more than a few
// levels, so deeper text is refused where it enters.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "types/json.h"
#include "types/result.h"

namespace colvane {

inline constexpr std::size_t max_json_depth = 128;

// "nested more than N levels deep" when arrays and objects in `text` nest deeper than `limit`
// (the outermost array or object is level 1); nothing otherwise. Brackets inside strings do not
// count. The text need not be valid JSON: this only looks at its nesting.
std::optional<std::string> json_nesting_error(std::string_view text, std::size_t limit = max_json_depth);

// Parses `text` as one JSON value. Fails with the nesting reason above or the parser's reason.
Result<Json> parse_json(std::string_view text, std::size_t limit = max_json_depth);

}  // namespace colvane
