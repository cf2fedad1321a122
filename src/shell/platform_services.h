#pragma once
// The platform services the page may call, registered on the bridge in their fixed order.
#include "shell/bridge.h"
#include "shell/shell_state.h"

namespace colvane {

// File dialog, shell service, key-value store, self-updater, process control, opened files: the
// order of
// service_order.
void register_platform_services(Bridge& bridge, ShellState& shell);

}  // namespace colvane
