#pragma once
// `colvane merge --map OLD=NEW`: a column that a file's header names OLD takes the name NEW in the
// merge, in every input file that has it (a file without OLD is untouched). Given as the window
// gives it: the files are listed, then each mapping is made in turn, as on the column chips.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/page_request.h"
#include "types/result.h"

namespace colvane {

struct ColumnMapping {
    std::string from;
    std::string to;
};

// One --map argument: split at the first "=" that no backslash escapes; "\=" is an "=" and "\\"
// a backslash in either name, any other backslash is itself. Fails, with the usage message, when
// there is no such "=" or either name is empty.
Result<ColumnMapping> parse_column_mapping(std::string_view argument);

// Every argument parsed; the same OLD given two different NEW names is refused as well.
Result<std::vector<ColumnMapping>> parse_column_mappings(const std::vector<std::string>& arguments);

// The files after `mapping`: each valid file whose header has `mapping.from` maps it to
// `mapping.to` (mapping a column to its own header name undoes its mapping).
std::vector<ListedFile> with_column_mapping(std::vector<ListedFile> files, const ColumnMapping& mapping);

// The files and the Merge tab's options after each mapping was made in turn on the listed files.
std::pair<std::vector<ListedFile>, PageOptions> after_column_mappings(std::vector<ListedFile> files,
                                                                      PageOptions options,
                                                                      const std::vector<ColumnMapping>& mappings);

}  // namespace colvane
