#include "shell/app_updater.h"

#include "shell/app_config.h"
#include "shell/page_channel.h"
#include "shell/updater/install_tree.h"
#include "shell/updater/updater.h"

namespace colvane {

Service app_updater_service(ShellState& shell) {
    UpdaterSettings settings = built_in_updater_settings();
    UpdaterConfig config;
    config.endpoints = std::move(settings.endpoints);
    config.public_key = std::move(settings.public_key);
    config.ca_file = std::move(settings.ca_file);
    config.current_version = std::string(AppIdentity{}.version);
    config.install_root = install_root_of(shell.executable);
    return updater_service(std::move(config), [](const Json& event) { send_event_to_page(event); });
}

}  // namespace colvane
