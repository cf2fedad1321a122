#pragma once
// The self-updater as the application registers it: the built-in updater settings, the running
// version, the install tree of the running program, and download events pushed to the window.
#include "shell/bridge.h"
#include "shell/shell_state.h"

namespace colvane {

Service app_updater_service(ShellState& shell);

}  // namespace colvane
