#pragma once
// The platform services the page may call, registered on the bridge in their fixed order.
#include "shell/bridge.h"
#include "shell/shell_state.h"

namespace colvane {

// File dialog, shell service, key-value store, process control: the order of service_order.
// (The self-updater takes its place between the store and process control once it exists.)
void register_platform_services(Bridge& bridge, ShellState& shell);

}  // namespace colvane
