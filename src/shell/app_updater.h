#pragma once
// The self-updater as the application registers it: the built-in updater settings, the running
// version, the install tree of the running program, the file in the application's data folder
// that keeps the newest update feed seen, and download events pushed to the window.
#include "shell/bridge.h"
#include "shell/shell_state.h"

namespace colvane {

Service app_updater_service(ShellState& shell, const ShellContext& context);

}  // namespace colvane
