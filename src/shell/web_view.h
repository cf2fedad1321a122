#pragma once
// The one window and its web view: the embedded page served under the colvane:// scheme, the
// bridge transport, and the window's drag-and-drop events delivered to the page.
#include "shell/app_config.h"
#include "shell/bridge.h"
#include "shell/page_messages.h"
#include "shell/shell_state.h"

namespace colvane {

// The page's address: "index.html" at the root of the app's own scheme.
inline constexpr const char* app_scheme = "colvane";
inline constexpr const char* app_start_uri = "colvane://app/";

// The policy sent with every page file: only the program's own files, no inline scripts.
inline constexpr const char* content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self'; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Creates the window from the configuration and starts loading the page. GTK must be running.
// `dark` is the stored appearance: the window, the web view and the page start in it, so that no
// frame shows the other one while the page loads and reads the setting itself.
void create_main_window(const AppConfig& config, const Bridge& bridge, ShellState& shell, bool dark);

// The page's calls that are still running (on their worker threads).
const CallsInFlight& page_calls_in_flight();

}  // namespace colvane
