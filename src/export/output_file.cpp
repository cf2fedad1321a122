#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>

#include "parse/os_error.h"

namespace colvane {

namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> os_failure(int error_number) { return fail(os_error_text(error_number)); }

// `path` with its symbolic links followed to the file they finally name, which need not exist
// yet (a dangling link names the file to create). Links in the folder part are left to the
// system, which follows them anyway.
Result<std::string> follow_links(std::string path) {
    for (int hops = 0;; ++hops) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        if (hops == 40) return os_failure(ELOOP);  // the system's own limit on a chain of links
        std::error_code error;
        fs::path link = fs::read_symlink(path, error);
        if (error) return os_failure(error.value());
        if (link.is_relative()) link = fs::path(path).parent_path() / link;
        path = link.string();
    }
}

// Creates a new empty file in `folder` under a short hidden name that no one else uses. The name
// is short so that a target name near the system's limit still leaves room for it, and starts
// with a dot and ends in ".tmp" so that a file left behind by a crash is neither listed nor
// mistaken for a real one.
Result<std::pair<std::string, int>> create_temporary_in(const fs::path& folder) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".cv%012llx.tmp",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        std::string path = (folder / name).string();
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return std::pair{std::move(path), fd};
        if (errno != EEXIST) return os_failure(errno);
    }
    return os_failure(EEXIST);
}

// Copies the whole file at `from` into the already existing `to` (a pipe or a device).
Result<void> copy_into(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return os_failure(errno);
    int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (out < 0) {
        int error = errno;
        ::close(in);
        return os_failure(error);
    }
    Result<void> result;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = os_failure(errno);
            break;
        }
        if (n == 0) break;
        if (result = write_all(out, std::string_view(buffer, static_cast<std::size_t>(n))); !result) break;
    }
    ::close(in);
    if (::close(out) != 0 && result) result = os_failure(errno);
    return result;
}

// Closes `fd` on a thread of its own (on this one when no thread can start); -1: nothing.
void close_in_background(int fd) {
    if (fd < 0) return;
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

}  // namespace

Result<PendingOutput> PendingOutput::create(const std::string& target, bool direct_allowed) {
    auto resolved = follow_links(target);
    if (!resolved) return fail(std::move(resolved).error());

    Replaced replaced;
    bool copy_into_target = false;
    fs::path folder = fs::path(*resolved).parent_path();
    if (struct stat info; ::stat(resolved->c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return os_failure(EISDIR);
        if (S_ISREG(info.st_mode)) {
            replaced = Replaced{true, info.st_mode & 07777u, info.st_uid, info.st_gid};
        } else if (direct_allowed) {
            // A pipe or a device: what is written goes straight into it.
            int fd = ::open(resolved->c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) return os_failure(errno);
            return PendingOutput(std::move(*resolved), std::string(), fd, replaced, false);
        } else {
            copy_into_target = true;
            std::error_code error;
            folder = fs::temp_directory_path(error);
            if (error) return os_failure(error.value());
        }
    }

    auto temporary = create_temporary_in(folder);
    if (!temporary) return fail(std::move(temporary).error());
    PendingOutput output(std::move(*resolved), std::move(temporary->first), temporary->second, replaced,
                         copy_into_target);
    output.take_over_permissions();
    return output;
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), fd_(other.fd_),
      replaced_(other.replaced_), copy_into_target_(other.copy_into_target_), committed_(other.committed_) {
    other.fd_ = -1;
    other.committed_ = true;  // the moved-from object owns nothing any more
}

PendingOutput::~PendingOutput() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void PendingOutput::take_over_permissions() const {
    if (!replaced_.exists || temporary_.empty()) return;
    // Owner and group where the process may set them (only the group, or nothing, otherwise);
    // the mode last, because a change of owner clears the set-user-ID and set-group-ID bits.
    const char* path = temporary_.c_str();
    auto chown_to = [&](uid_t owner, gid_t group) {
        return fd_ >= 0 ? ::fchown(fd_, owner, group) : ::chown(path, owner, group);
    };
    if (chown_to(replaced_.owner, replaced_.group) != 0) (void)chown_to(static_cast<uid_t>(-1), replaced_.group);
    (void)(fd_ >= 0 ? ::fchmod(fd_, replaced_.mode) : ::chmod(path, replaced_.mode));
}

Result<void> PendingOutput::sync() {
    if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL) return os_failure(errno);  // pipes cannot sync
    return {};
}

Result<void> PendingOutput::close_fd() {
    if (fd_ < 0) return {};
    int result = ::close(fd_);
    fd_ = -1;
    if (result != 0) return os_failure(errno);
    return {};
}

Result<void> PendingOutput::commit() {
    // A writer that reopened the file by path may have made it anew: set the permissions again.
    take_over_permissions();
    if (auto closed = close_fd(); !closed) return closed;
    if (temporary_.empty()) {
        committed_ = true;
        return {};
    }
    if (copy_into_target_) {
        if (auto copied = copy_into(temporary_, target_); !copied) return copied;
        ::unlink(temporary_.c_str());
    } else {
        // The replaced file is held across the rename and let go on a thread of its own: the
        // last reference to it frees its blocks, tens of milliseconds a hundred megabytes on
        // ext4, and the new output is in place by then.
        const int replaced = replaced_.exists ? ::open(target_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            const int error = errno;
            if (replaced >= 0) ::close(replaced);
            return os_failure(error);
        }
        close_in_background(replaced);
    }
    committed_ = true;
    return {};
}

}  // namespace colvane
