#pragma once
// The per-user folders the commands work in.
#include <filesystem>
#include <optional>
#include <string_view>

#include "lib/shell_context.h"
#include "types/result.h"

namespace colvane {

// Names the application's own folder inside the per-user data folder.
inline constexpr std::string_view app_identifier = "com.colvane.app";

// Per-user data and configuration folders from the environment. Linux: $XDG_DATA_HOME or
// ~/.local/share, and $XDG_CONFIG_HOME or ~/.config (relative XDG values are ignored, as the XDG
// rules say). macOS: ~/Library/Application Support for both. A folder that cannot be determined
// is left empty. The folder opener is left empty: the platform's own.
ShellContext shell_context_from_environment();

// The application's data folder (the settings file lives there): the per-user data folder joined
// with the application identifier. Nothing when the per-user data folder is unknown.
std::optional<std::filesystem::path> app_data_dir(const ShellContext& context);

// The preset folder: "Colvane" inside the per-user configuration folder. Fails with
// "unknown path" when that folder is unknown.
Result<std::filesystem::path> presets_dir(const ShellContext& context);

}  // namespace colvane
