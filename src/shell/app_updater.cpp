/*
 * Fills one UpdaterConfig from the built-in settings and from the running program's version and
 * install root, then gives it to updater_service with a callback that hands each event to
 * send_event_to_page.
 */
#include "shell/app_updater.h"

#include "lib/folders.h"
#include "shell/app_config.h"
#include "shell/page_channel.h"
#include "shell/updater/install_tree.h"
#include "shell/updater/updater.h"

namespace colvane {

Service app_updater_service(ShellState& shell, const ShellContext& context) {
    UpdaterSettings settings = built_in_updater_settings();
    UpdaterConfig config;
    config.endpoints = std::move(settings.endpoints);
    config.public_key = std::move(settings.public_key);
    config.ca_file = std::move(settings.ca_file);
    config.current_version = std::string(AppIdentity{}.version);
    config.install_root = install_root_of(shell.executable);
    config.max_feed_age = std::chrono::days(settings.max_feed_age_days);
    // Without a data folder feed_seen_file keeps its default, and the service is still built.
    if (auto data = app_data_dir(context)) config.feed_seen_file = *data / "update-feed-seen";
    return updater_service(std::move(config), [](const Json& event) { send_event_to_page(event); });
}

}  // namespace colvane
