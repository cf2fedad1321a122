#pragma once
// Names taken from a path as the page sent it: the last component and the extension.
#include <optional>
#include <string>
#include <string_view>

namespace colvane {

// The last component of `path`, ignoring trailing slashes and "." components; nothing when the
// path has none ("", "/", ".") or ends in "..".
std::optional<std::string_view> last_path_component(std::string_view path);

// The last component when it is valid UTF-8, else "" (the probe's `filename`).
std::string file_name_of(std::string_view path);

// The text after the last dot of the last component, lower-cased; "" when there is no extension
// (no dot, or a name whose only dot is its first character) or when it is not valid UTF-8.
std::string lower_case_extension(std::string_view path);

}  // namespace colvane
