#pragma once
// The per-user folders the commands work in.
#include "lib/shell_context.h"

namespace colvane {

// Per-user data and configuration folders from the environment: $XDG_DATA_HOME or
// ~/.local/share, and $XDG_CONFIG_HOME or ~/.config (relative XDG values are ignored, as the
// XDG rules say). A folder that cannot be determined is left empty.
ShellContext shell_context_from_environment();

}  // namespace colvane
