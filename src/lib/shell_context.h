#pragma once
// What the shell hands to the commands that need it: where the per-user folders are. The page
// never sends this; every transport (window, command runner, dev bridge) builds it.
#include <filesystem>
#include <optional>

namespace colvane {

struct ShellContext {
    std::optional<std::filesystem::path> data_dir;    // per-user data folder (settings file)
    std::optional<std::filesystem::path> config_dir;  // per-user configuration folder (presets)
};

}  // namespace colvane
