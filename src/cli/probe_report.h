#pragma once
// `colvane probe FILE`: what the window would list for the file, as a table or as JSON.
#include <string>

#include "cli/merge_command.h"
#include "types/parsed_file_meta.h"

namespace colvane {

// The table: format, sheets, rows and the numbered columns.
std::string probe_table(const ParsedFileMeta& meta, std::uint64_t sheet_index);

// Probes flags.inputs[0] with the reading flags; prints the table or the JSON record.
int run_probe_command(const MergeFlags& flags, bool json);

}  // namespace colvane
