#pragma once
// Hooks for the window's own tests, built only into test builds (COLVANE_TEST_HOOKS); in any
// other build both functions do nothing.
//
// - The "test" service: `test.echo` {text, delayMs} answers the text after the delay (a slow
//   call); `test.report` {line} appends a line to the file named by COLVANE_TEST_REPORT;
//   `test.drop` {paths} sends the page a drop of those paths, as the window does for a real one;
//   `test.round` answers 1, 2, 3, ... on successive calls (a count that survives page reloads);
//   `test.close` closes the window as its close button does.
// - COLVANE_TEST_SCRIPT names a script file injected into the page at the start of every load.
#include <webkit2/webkit2.h>

#include "shell/bridge.h"
#include "shell/shell_state.h"

namespace colvane {

void register_test_hooks(Bridge& bridge, ShellState& shell);
void inject_test_script(WebKitUserContentManager* content);

}  // namespace colvane
