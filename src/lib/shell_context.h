#pragma once
// What the shell hands to the commands that need it: where the per-user folders are, and how a
// folder is shown in the file manager. The page never sends this; every transport (window,
// command runner, dev bridge) builds it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "types/result.h"

namespace colvane {

// Starts the platform's file manager on `folder` without waiting for it. Fails with the system's
// error text when the program cannot be started.
using FolderOpener = std::function<Result<void>(const std::string& folder)>;

// Moves `file` to the desktop's trash, from where the user can restore it. Fails with the
// system's error text.
using FileTrasher = std::function<Result<void>(const std::filesystem::path& file)>;

struct ShellContext {
    std::optional<std::filesystem::path> data_dir;    // per-user data folder (settings file)
    std::optional<std::filesystem::path> config_dir;  // per-user configuration folder (presets)
    FolderOpener open_folder;                         // empty: the platform's own opener
    FileTrasher trash_file;                           // empty: deleted files are removed for good
};

}  // namespace colvane
