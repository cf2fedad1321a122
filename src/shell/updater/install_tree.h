#pragma once
// The per-user install tree that the update archive unpacks to, and how an update replaces it.
//
// A tree is ROOT/bin/colvane plus ROOT/share/colvane/release, a text file of "version=V" and
// "target=T" lines that only trees made from the update archive carry; a tree without it (the
// system package under /usr, a developer build) is never replaced by the updater. An update is
// unpacked beside ROOT, checked, and exchanged with ROOT in one rename, so that an interruption at
// any point leaves a complete old or a complete new tree.
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/updater/version.h"
#include "types/result.h"

namespace colvane {

inline constexpr std::string_view release_file = "share/colvane/release";
inline constexpr std::string_view program_file = "bin/colvane";

// The install tree a program at `executable` belongs to: the folder above its bin folder.
std::filesystem::path install_root_of(const std::filesystem::path& executable);

// Fails, with a reason the user can act on, when `root` is not a per-user tree the updater may
// replace: not made from the update archive (then the system's package manager updates it), or
// not writable together with the folder it stands in.
Result<void> check_replaceable(const std::filesystem::path& root);

// A fresh staging folder beside `root` for one update; removed again by the caller.
Result<std::filesystem::path> make_staging_folder(const std::filesystem::path& root);

// Unpacks the verified update archive `archive` into `staging`, checks the tree it holds (one
// top-level "colvane" folder, the program, a release file for `target` with a version that is
// `expected` and newer than `current`) and exchanges it with `root`. The old tree ends up in
// `staging`.
Result<void> install_archive(const std::filesystem::path& archive, const std::filesystem::path& staging,
                             const std::filesystem::path& root, std::string_view expected, const Version& current,
                             std::string_view target);

}  // namespace colvane
