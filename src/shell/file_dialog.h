#pragma once
// The file dialog service: the platform's native open and save dialogs (GtkFileChooserNative).
//
//   open {multiple, filters: [{name, extensions}]}: a path, a list of paths (multiple), or null
//   save {defaultPath, filters}: a path, or null
#include "shell/bridge.h"
#include "shell/shell_state.h"

namespace colvane {

Service file_dialog_service(ShellState& shell);

}  // namespace colvane
