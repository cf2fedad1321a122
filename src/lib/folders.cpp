/*
 * Reads the per-user base folders from environment variables into a ShellContext and joins the
 * application's own folder names onto them; nothing here creates a folder or checks that one
 * exists.
 */
#include "lib/folders.h"

#include <cstdlib>

namespace colvane {

namespace {
std::optional<std::filesystem::path> home_folder() {
    // An empty HOME counts as unset; joined as it is, it would give relative paths such as .config
    // under the working directory.
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
    return std::nullopt;
}

#ifndef __APPLE__
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* fallback_under_home) {
    // XDG_DATA_HOME=data does not start with '/', so the result is ~/.local/share.
    if (const char* value = std::getenv(variable); value && *value && value[0] == '/') {
        return std::filesystem::path(value);
    }
    if (auto home = home_folder()) return *home / fallback_under_home;
    return std::nullopt;
}
#endif
}  // namespace

ShellContext shell_context_from_environment() {
    ShellContext context;
#ifdef __APPLE__
    // macOS keeps both data and configuration of applications in Application Support.
    if (auto home = home_folder()) {
        context.data_dir = *home / "Library/Application Support";
        context.config_dir = context.data_dir;
    }
#else
    context.data_dir = xdg_folder("XDG_DATA_HOME", ".local/share");
    context.config_dir = xdg_folder("XDG_CONFIG_HOME", ".config");
#endif
    return context;
}

std::optional<std::filesystem::path> app_data_dir(const ShellContext& context) {
    if (!context.data_dir) return std::nullopt;
    return *context.data_dir / app_identifier;
}

Result<std::filesystem::path> presets_dir(const ShellContext& context) {
    if (!context.config_dir) return fail("unknown path");
    return *context.config_dir / "Colvane";
}

}  // namespace colvane
