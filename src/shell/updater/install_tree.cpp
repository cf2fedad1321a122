/*
 * Replaces an installed program tree with a newer one taken from an archive. The work happens in a
 * locked folder beside the tree: the archive's entries are checked, tar unpacks them, the result
 * is compared with what was offered, and a single rename then exchanges the two trees. Nothing
 * under the install root changes before that rename, so a failure in an earlier step leaves the
 * old program as it was. The lock on the working folder also tells a running update from an
 * abandoned one when leftovers are cleared.
 */
#include "shell/updater/install_tree.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "shell/updater/archive_check.h"

extern char** environ;

namespace colvane {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view package_manager_advice = "update it with the system's package manager (apt)";

// make_staging_folder builds names from this prefix and remove_leftover_staging finds folders by
// it, so folders left under an old prefix would no longer be found after a change.
constexpr std::string_view staging_prefix = ".colvane-update-";
constexpr std::string_view lock_file = ".lock";

std::string os_error(int error) { return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")"; }

// The key=value lines of a release file.
std::map<std::string, std::string> read_release(const fs::path& file) {
    // A file that cannot be opened gives an empty map, the same as a file without such lines. Only
    // the first '=' splits, so "a=b=c" gives key "a" and value "b=c"; of two lines with the same
    // key the later one wins.
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (auto eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

Result<void> run_tar(const fs::path& archive, const fs::path& into) {
    const std::string archive_text = archive.string(), into_text = into.string();
    // The array points into the two strings above, which must live until the spawn. No shell is
    // involved, so spaces or quotes in a path need no escaping.
    const char* argv[] = {"tar", "-xzf", archive_text.c_str(), "-C", into_text.c_str(), "--no-same-owner", nullptr};
    pid_t pid;
    // posix_spawnp returns its error number instead of setting errno, hence the separate variable.
    int error = posix_spawnp(&pid, "tar", nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (error != 0) return fail("cannot unpack the update: tar could not start: " + os_error(error));
    int status = 0;
    // A signal can interrupt the wait while tar still runs; waiting again keeps the child from
    // being left uncollected.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail("cannot unpack the update: " + os_error(errno));
    }
    // The exit code is meaningful only after a normal exit, so a tar ended by a signal is caught
    // by the first test.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("cannot unpack the update: the archive is damaged");
    return {};
}

}  // namespace

// Works on the path text alone: /home/me/app/bin/colvane gives /home/me/app.
fs::path install_root_of(const fs::path& executable) { return executable.parent_path().parent_path(); }

Result<void> check_replaceable(const fs::path& root) {
    std::error_code ec;
    if (!fs::is_regular_file(root / release_file, ec)) {
        return fail("Colvane in " + root.string() + " was not installed from the update archive: " +
                    std::string(package_manager_advice));
    }
    // The parent must be writable because the staging folder is made there, and the root itself
    // because moving a folder to another parent rewrites its ".." entry.
    for (const fs::path& folder : {root, root.parent_path()}) {
        if (access(folder.c_str(), W_OK) != 0) {
            return fail("cannot write to " + folder.string() + ": " + os_error(errno) + "; " +
                        std::string(package_manager_advice));
        }
    }
    return {};
}

std::optional<std::string> system_install_message(const fs::path& root) {
    // Only /usr itself matches; a tree in /usr/local gets no message here.
    if (root.lexically_normal() == "/usr") {
        return "Installed by the system's package manager: update it with apt";
    }
    return std::nullopt;
}

// The folder goes before the lock is released, so the lock covers the removal too. A moved-from
// object has an empty path and lock -1 and does nothing here.
StagingFolder::~StagingFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
    if (lock_ >= 0) close(lock_);
}

Result<StagingFolder> make_staging_folder(const fs::path& root) {
    // The parent of the root is used because a rename cannot cross file systems. mkdtemp
    // overwrites the six X's in place, so `pattern` holds the real path afterwards.
    std::string pattern = (root.parent_path() / (std::string(staging_prefix) + "XXXXXX")).string();
    const auto cannot = [&root] {
        return fail("cannot make a folder for the update beside " + root.string() + ": " + os_error(errno));
    };
    if (mkdtemp(pattern.data()) == nullptr) return cannot();
    // The lock lasts as long as the descriptor the folder keeps open.
    StagingFolder staging(pattern, open((fs::path(pattern) / lock_file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    // On failure the destructor of `staging` removes the new folder again. The descriptor is
    // close-on-exec, so tar does not inherit it and cannot keep the lock alive.
    if (staging.lock() < 0 || flock(staging.lock(), LOCK_EX | LOCK_NB) != 0) return cannot();
    return staging;
}

void remove_leftover_staging(const fs::path& root) {
    std::error_code ec;
    for (fs::directory_iterator it(root.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        // is_directory follows links, so links need their own test to be left alone.
        if (!path.filename().string().starts_with(staging_prefix) || !it->is_directory(ec) || it->is_symlink(ec)) {
            continue;
        }
        // A lock that another process holds: an update is running there.
        int lock = open((path / lock_file).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        // The shared request fails with EWOULDBLOCK while make_staging_folder's exclusive lock is
        // held, even by this same process, since flock locks belong to the open file. The kernel
        // drops the lock when its holder dies, so a killed update does not look like a running
        // one.
        const bool running = lock >= 0 && flock(lock, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (lock >= 0) close(lock);
        std::error_code ignored;
        if (!running) fs::remove_all(path, ignored);
    }
}

Result<void> install_archive(const fs::path& archive, const fs::path& staging, const fs::path& root,
                             std::string_view expected, const Version& current, std::string_view target) {
    // The listing is checked before tar writes anything to disk.
    auto entries = read_archive_entries(archive);
    if (!entries) return fail(entries.error());
    if (auto allowed = check_archive_entries(*entries); !allowed) return allowed;

    const fs::path unpacked = staging / "unpacked";
    std::error_code ec;
    fs::create_directory(unpacked, ec);
    if (ec) return fail("cannot unpack the update: " + ec.message());
    if (auto unpack = run_tar(archive, unpacked); !unpack) return unpack;

    const fs::path tree = unpacked / archive_top_folder;
    const auto damaged = [](const std::string& why) { return fail("the update package is damaged: " + why); };
    // symlink_status does not follow links, so a link named like the top folder is refused; lstat
    // below does the same for the program.
    if (fs::symlink_status(tree, ec).type() != fs::file_type::directory) return damaged("it holds no colvane folder");
    struct stat program{};
    if (lstat((tree / program_file).c_str(), &program) != 0 || !S_ISREG(program.st_mode) ||
        (program.st_mode & S_IXUSR) == 0) {
        return damaged("it holds no colvane/" + std::string(program_file));
    }
    // A missing key reads as empty text through operator[], so an absent release file ends in the
    // target error below.
    auto release = read_release(tree / release_file);
    if (release["target"] != target) return damaged("it is not a package for " + std::string(target));
    auto version = parse_version(release["version"]);
    if (!version || release["version"] != expected) {
        return damaged("it holds version " + release["version"] + ", not the offered " + std::string(expected));
    }
    // An equal version compares as 0 and is refused like an older one.
    if (compare_versions(*version, current) <= 0) {
        return fail("the update holds version " + release["version"] + ", which is not newer than the running one");
    }

    // One system call swaps the two trees: there is no moment without a complete install.
    if (renameat2(AT_FDCWD, tree.c_str(), AT_FDCWD, root.c_str(), RENAME_EXCHANGE) != 0) {
        return fail("cannot put the update in place of " + root.string() + ": " + os_error(errno));
    }
    return {};
}

}  // namespace colvane
