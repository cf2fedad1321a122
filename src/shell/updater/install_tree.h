#pragma once
// The per-user install tree that the update archive unpacks to, and how an update replaces it.
//
// A tree is ROOT/bin/colvane plus ROOT/share/colvane/release, a text file of "version=V" and
// "target=T" lines that only trees made from the update archive carry; a tree without it (the
// system package under /usr, a developer build) is never replaced by the updater. An update is
// unpacked beside ROOT, checked, and exchanged with ROOT in one rename, so that an interruption at
// any point leaves a complete old or a complete new tree.
#include <filesystem>
#include <optional>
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

// What the Settings tab shows instead of offering a download when the program at `root` was
// installed by the system's package manager (a tree under /usr); nothing otherwise.
std::optional<std::string> system_install_message(const std::filesystem::path& root);

// The folder one update works in, beside the install tree: ".colvane-update-XXXXXX", holding the
// download, the unpacked new tree and, after the exchange, the old one. It holds a lock file that
// stays locked while the update runs, so that other processes leave it alone; it is removed
// when the update ends, whatever the outcome.
class StagingFolder {
public:
    StagingFolder(std::filesystem::path path, int lock) : path_(std::move(path)), lock_(lock) {}
    StagingFolder(StagingFolder&& other) noexcept : path_(std::move(other.path_)), lock_(other.lock_) {
        other.path_.clear();
        other.lock_ = -1;
    }
    StagingFolder& operator=(StagingFolder&&) = delete;
    ~StagingFolder();
    const std::filesystem::path& path() const { return path_; }
    int lock() const { return lock_; }

private:
    std::filesystem::path path_;
    int lock_;
};

Result<StagingFolder> make_staging_folder(const std::filesystem::path& root);

// Removes the staging folders beside `root` that no running update holds: those left by an update
// that was interrupted (the program killed, the machine stopped).
void remove_leftover_staging(const std::filesystem::path& root);

// Checks the entries of the verified update archive `archive` (archive_check.h), unpacks it into
// `staging`, checks the tree it holds (one top-level "colvane" folder, the program, a release file
// for `target` with a version that is `expected` and newer than `current`) and exchanges it with
// `root`. The old tree ends up in `staging`.
Result<void> install_archive(const std::filesystem::path& archive, const std::filesystem::path& staging,
                             const std::filesystem::path& root, std::string_view expected, const Version& current,
                             std::string_view target);

}  // namespace colvane
