/*
 * Builds the platform services and registers them on the bridge one by one. The dialog, process
 * and window services keep references into the shell state, so it must outlive the bridge's use of
 * them.
 */
#include "shell/platform_services.h"

#include "shell/app_updater.h"
#include "shell/file_dialog.h"
#include "shell/process_control.h"
#include "shell/shell_open.h"
#include "shell/store_service.h"

namespace colvane {

void register_platform_services(Bridge& bridge, ShellState& shell) {
    bridge.register_service(file_dialog_service(shell));
    bridge.register_service(shell_service());
    bridge.register_service(store_service(bridge.context()));
    bridge.register_service(app_updater_service(shell, bridge.context()));
    bridge.register_service(process_service(shell));
    bridge.register_service(window_service(shell.opened));
}

}  // namespace colvane
