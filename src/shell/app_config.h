#pragma once
// The application's built-in configuration, in one place: identity, the one window, the embedded
// page, the updater's settings and what the page may call. There are no command-line options and
// no environment variables of the application's own.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_page.h"
#include "types/result.h"

namespace colvane {

// The version the program was built as: the build setting COLVANE_VERSION, by default the
// project's version.
std::string_view built_in_version();

struct AppIdentity {
    std::string_view product_name = "Colvane";
    std::string_view version = built_in_version();
    std::string_view identifier = "com.colvane.app";
    std::string_view description = "Colvane \u2014 Excel/CSV/TSV file merger";
};

struct WindowConfig {
    std::string_view label = "main";
    std::string_view title = "Colvane";
    int width = 1600;  // inner size, logical pixels
    int height = 600;
    int min_width = 200;
    int min_height = 100;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorated = true;
    bool visible = true;
    bool focused = true;
};

// Where the self-updater looks for releases and the key a package must be signed with. The values
// are build settings (COLVANE_UPDATER_ENDPOINT_1/2, COLVANE_UPDATER_PUBLIC_KEY,
// COLVANE_UPDATER_CA_FILE, COLVANE_UPDATER_MAX_FEED_AGE_DAYS).
struct UpdaterSettings {
    std::vector<std::string> endpoints;  // tried in this order
    std::string public_key;              // base64 of the minisign public key file
    std::string ca_file;                 // certificate authorities to trust; empty: the system's
    int max_feed_age_days = 30;          // an older update feed is out of date
};

// The updater settings the program was built with.
UpdaterSettings built_in_updater_settings();

struct AppConfig {
    AppIdentity identity;
    WindowConfig window;
    std::span<const EmbeddedFile> page;
    UpdaterSettings updater;
    // Platform services the page may call besides the core's commands, in registration order.
    std::vector<std::string_view> services;
};

// The services registered at start-up, in their order: file dialog, shell service, key-value
// store, self-updater, process control, and the window's opened files.
inline constexpr std::string_view service_order[] = {"dialog", "shell", "store", "updater", "process", "window"};

// Builds and checks the configuration. Fails when the page has no "index.html", an endpoint is
// not an https address ending in "/colvane/latest.json", or the public key is not base64 text.
Result<AppConfig> build_app_config(std::span<const EmbeddedFile> page, UpdaterSettings updater);

}  // namespace colvane
