#pragma once
// The input files named on the command line: a folder gives its accepted files in name order, a
// pattern the shell left unexpanded is expanded here, and the same file named twice counts once
// (as in the window's file list).
#include <string>
#include <vector>

#include "types/result.h"

namespace colvane {

// Fails with a message naming the argument when a folder cannot be read or holds no accepted
// file, or when a pattern matches nothing.
Result<std::vector<std::string>> expand_input_paths(const std::vector<std::string>& arguments);

}  // namespace colvane
