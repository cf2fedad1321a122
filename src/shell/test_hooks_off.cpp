/*
 * Gives both hooks empty bodies, so callers need no condition.
 */
#include "shell/test_hooks.h"

namespace colvane {

void register_test_hooks(Bridge&, ShellState&) {}
void inject_test_script(WebKitUserContentManager*) {}

}  // namespace colvane
