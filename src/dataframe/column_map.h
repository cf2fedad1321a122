#pragma once
// A file's column map: the names its columns take in the merge, applied to the header as soon as
// the file is read, so that matching, exclusions and the column order all see the new names.
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "types/result.h"

namespace colvane {

// The header's names after `map` (a name without an entry keeps its text; entries for names the
// header lacks are ignored). Renaming is simultaneous, so two columns may swap names. Refused, with
// a message naming both columns, when a column would take a name the file keeps for another
// column, or when two columns would take one name. `file_name` says which file in the message.
// REQUIRES: the names of `header` are distinct.
Result<std::vector<std::string>> mapped_column_names(std::span<const std::string_view> header,
                                                     const std::map<std::string, std::string>& map,
                                                     std::string_view file_name);

}  // namespace colvane
