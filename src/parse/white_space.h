#pragma once
// Unicode white space (the White_Space property) in UTF-8 text.
#include <string_view>

namespace colvane {

// True when `text` (valid UTF-8) has no character left after removing white space from both
// ends, that is when every character is white space (or there is none).
bool is_blank(std::string_view text);

}  // namespace colvane
