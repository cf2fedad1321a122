#pragma once
// Small file-system steps shared by the settings store and the preset files. Failures carry the
// operating system's message ("MESSAGE (os error N)").
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "types/result.h"

namespace colvane {

// Creates `folder` and any missing parents. An existing folder is success; an existing file of
// that name fails with "File exists (os error 17)".
Result<void> create_folder_all(const std::filesystem::path& folder);

// Replaces the content of `target` with `text` without ever leaving it half-written: the text goes
// to a new file in the same folder, which is flushed to disk and then renamed over `target`. On
// failure `target` keeps its earlier content and the temporary file is removed. The new file keeps
// the permissions (and owner, where allowed) of the file it replaces, or gets those of a freshly
// created one (0666 less the umask). A symbolic link is followed and its target replaced; a pipe
// or device is written directly; a folder is refused (see PendingOutput). The folder must exist.
Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view text);

// The whole content of the file at `path`, or nothing when it cannot be opened or read (a folder,
// a missing file, no permission). Never blocks on a FIFO.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// True when nothing exists at `path` any more (it, or a folder on its way, is missing). A path
// that exists but cannot be reached (no permission) is not missing.
bool names_nothing(const std::string& path);

}  // namespace colvane
