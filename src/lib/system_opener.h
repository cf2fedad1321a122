#pragma once
// Showing a folder in the platform's file manager.
#include <string>

#include "lib/shell_context.h"
#include "types/result.h"

namespace colvane {

// Starts the platform's opener (macOS `open`, elsewhere `xdg-open`) with `folder` as its only
// argument, directly and without a shell, and does not wait for it. Fails with the system's error
// text when the program cannot be started.
Result<void> start_system_opener(const std::string& folder);

// Shows `folder` with the context's opener (the platform's when none is set). A relative folder
// that starts with "-" is passed as "./-..." so the opener never reads it as an option. Failure:
// "Could not open Finder: " followed by the cause.
Result<void> show_folder(const ShellContext& context, std::string folder);

}  // namespace colvane
