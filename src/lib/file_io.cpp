#include "lib/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "parse/os_error.h"

namespace colvane {

namespace {
std::unexpected<std::string> os_failure(int error_number) { return fail(os_error_text(error_number)); }

bool is_folder(const std::filesystem::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Closes the descriptor and removes the temporary file unless the write got as far as the rename.
struct TemporaryFile {
    int fd = -1;
    std::filesystem::path path;
    bool keep = false;
    ~TemporaryFile() {
        if (fd >= 0) ::close(fd);
        if (!keep && !path.empty()) ::unlink(path.c_str());
    }
};

// Opens a new file next to `target` under a name no one else uses. The name starts with a dot and
// ends in ".tmp", so a file left behind by a crash is neither listed nor mistaken for the target.
Result<void> create_temporary_next_to(const std::filesystem::path& target, TemporaryFile& temporary) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::filesystem::path folder = target.parent_path();
    const std::string stem = "." + target.filename().string() + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        constexpr char digits[] = "0123456789abcdef";
        std::string suffix;
        for (std::uint64_t bits = random(), i = 0; i < 12; ++i, bits >>= 4) suffix += digits[bits & 15];
        std::filesystem::path candidate = folder / (stem + suffix + ".tmp");
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporary.fd = fd;
            temporary.path = std::move(candidate);
            return {};
        }
        if (errno != EEXIST) return os_failure(errno);
    }
    return os_failure(EEXIST);
}
}  // namespace

Result<void> create_folder_all(const std::filesystem::path& folder) {
    // The steps of `mkdir -p`: try the folder, and only when its parent is missing make that first.
    if (folder.empty()) return {};
    if (::mkdir(folder.c_str(), 0777) == 0) return {};
    int error = errno;
    if (error == ENOENT) {
        std::filesystem::path parent = folder.parent_path();
        if (parent != folder) {
            if (auto made = create_folder_all(parent); !made) return made;
            if (::mkdir(folder.c_str(), 0777) == 0) return {};
            error = errno;
        }
    }
    if (is_folder(folder)) return {};
    return os_failure(error);
}

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view text) {
    TemporaryFile temporary;
    if (auto created = create_temporary_next_to(target, temporary); !created) return created;
    // A file the user has made private stays private when it is replaced.
    if (struct stat earlier; ::stat(target.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode)) {
        ::fchmod(temporary.fd, earlier.st_mode & 07777);
    }

    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(temporary.fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(temporary.fd) != 0) return os_failure(errno);
    int fd = temporary.fd;
    temporary.fd = -1;
    if (::close(fd) != 0) return os_failure(errno);
    if (::rename(temporary.path.c_str(), target.c_str()) != 0) return os_failure(errno);
    temporary.keep = true;

    // Make the rename itself durable; the new content is in place either way.
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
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

}  // namespace colvane
