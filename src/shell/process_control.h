#pragma once
// Process control: exit {code} and relaunch. Both end the main loop; the open stores are saved
// as the application ends, and a relaunch then replaces the process with a fresh start.
#include "shell/bridge.h"
#include "shell/shell_state.h"

namespace colvane {

Service process_service(ShellState& shell);

}  // namespace colvane
