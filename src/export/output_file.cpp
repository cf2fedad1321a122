#include "export/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "parse/os_error.h"

namespace colvane {

Result<PendingOutput> PendingOutput::create(const std::string& target) {
    const std::filesystem::path path(target);
    const std::filesystem::path folder = path.parent_path();
    // A hidden name in the same folder, so that the final rename stays within one file system.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        std::string name = "." + path.filename().string() + suffix;
        std::string temporary = (folder / name).string();
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return PendingOutput(target, std::move(temporary), fd);
        if (errno != EEXIST || attempt >= 100) return fail(os_error_text(errno));
    }
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), fd_(other.fd_),
      committed_(other.committed_) {
    other.fd_ = -1;
    other.committed_ = true;  // the moved-from object owns nothing any more
}

PendingOutput::~PendingOutput() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temporary_.c_str());
}

Result<void> PendingOutput::close_fd() {
    if (fd_ < 0) return {};
    int result = ::close(fd_);
    fd_ = -1;
    if (result != 0) return fail(os_error_text(errno));
    return {};
}

Result<void> PendingOutput::commit() {
    if (auto closed = close_fd(); !closed) return closed;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(os_error_text(errno));
    committed_ = true;
    return {};
}

}  // namespace colvane
