#include "lib/folders.h"

#include <cstdlib>

namespace colvane {

namespace {
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* fallback_under_home) {
    if (const char* value = std::getenv(variable); value && *value && value[0] == '/') {
        return std::filesystem::path(value);
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / fallback_under_home;
    }
    return std::nullopt;
}
}  // namespace

ShellContext shell_context_from_environment() {
    ShellContext context;
    context.data_dir = xdg_folder("XDG_DATA_HOME", ".local/share");
    context.config_dir = xdg_folder("XDG_CONFIG_HOME", ".config");
    return context;
}

}  // namespace colvane
