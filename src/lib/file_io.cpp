/*
 * Wraps POSIX calls for making folders, replacing files, reading them whole and testing for
 * absence, judging outcomes by errno where the reason matters.
 */
#include "lib/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "export/output_file.h"
#include "parse/os_error.h"

namespace colvane {

namespace {
std::unexpected<std::string> os_failure(int error_number) { return fail(os_error_text(error_number)); }

bool is_folder(const std::filesystem::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Result<void> create_folder_all(const std::filesystem::path& folder) {
    // The steps of `mkdir -p`: try the folder, and only when its parent is missing make that first.
    if (folder.empty()) return {};
    if (::mkdir(folder.c_str(), 0777) == 0) return {};
    // Saved at once, because later calls may overwrite errno.
    int error = errno;
    if (error == ENOENT) {
        std::filesystem::path parent = folder.parent_path();
        // The root is its own parent, so this ends the recursion. A relative "x" has an empty
        // parent, which counts as made.
        if (parent != folder) {
            if (auto made = create_folder_all(parent); !made) return made;
            if (::mkdir(folder.c_str(), 0777) == 0) return {};
            error = errno;
        }
    }
    // Covers a folder that already existed or that another process made meanwhile.
    if (is_folder(folder)) return {};
    return os_failure(error);
}

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view text) {
    auto output = PendingOutput::create(target.string());
    if (!output) return fail(std::move(output).error());
    if (auto written = write_all(output->fd(), text); !written) return written;
    // Must precede commit, or a crash could leave the new name on incomplete data.
    if (auto synced = output->sync(); !synced) return synced;
    if (auto committed = output->commit(); !committed) return committed;

    // Make the rename itself durable; the new content is in place either way.
    std::filesystem::path folder = std::filesystem::path(output->final_target()).parent_path();
    // A bare file name such as "a.json" has no parent part and lies in the current folder.
    if (folder.empty()) folder = ".";
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    // O_NONBLOCK lets a FIFO without a writer open at once; it then reads as empty.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data came, so it is simply repeated.
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

bool names_nothing(const std::string& path) {
    // The system would end the name at a NUL character and look at another file.
    if (path.find('\0') != std::string::npos) return false;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) return false;
    // ENOTDIR means a parent in the path is a plain file. Because stat follows links, a dangling
    // link also counts as missing.
    return errno == ENOENT || errno == ENOTDIR;
}

}  // namespace colvane
