/*
 * Keeps bytes in an unlinked temporary file behind one buffer that serves first the writing, then
 * the reading. The order is append as often as needed, rewind once, then read. An append after
 * reading has begun would mix new bytes with those read back.
 */
#include "export/spill_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "export/fd_write.h"
#include "parse/os_error.h"

namespace colvane {

std::string SpillFile::folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && *tmpdir != '\0' ? std::string(tmpdir) : std::string("/tmp");
}

Result<SpillFile> SpillFile::create() {
    std::string pattern = folder() + "/colvane-join-XXXXXX";
    // mkostemp overwrites the X characters in place, so it needs a writable copy ending in a null
    // byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return fail(os_error_text(errno));
    ::unlink(name.data());
    return SpillFile(fd);
}

SpillFile::SpillFile(SpillFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)), taken_(other.taken_) {}

SpillFile& SpillFile::operator=(SpillFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        // Leaving -1 behind keeps the other object's destructor from closing the descriptor taken
        // over here.
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        taken_ = other.taken_;
    }
    return *this;
}

SpillFile::~SpillFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<void> SpillFile::flush() {
    if (auto written = write_all(fd_, buffer_); !written) return written;
    buffer_.clear();
    return {};
}

Result<void> SpillFile::append(std::string_view bytes) {
    buffer_.append(bytes);
    // The size is checked after appending, so a flush can exceed kBuffer: 262,000 bytes held plus
    // 1,000 new ones go out as 263,000.
    return buffer_.size() >= kBuffer ? flush() : Result<void>{};
}

Result<void> SpillFile::rewind() {
    if (auto flushed = flush(); !flushed) return flushed;
    if (::lseek(fd_, 0, SEEK_SET) < 0) return fail(os_error_text(errno));
    // The flush left the buffer empty, so taken_ equals its size and the first read refills it.
    taken_ = 0;
    return {};
}

// A request may span refills: with 100 bytes left and 300 wanted, 100 are copied, the buffer is
// refilled and 200 follow. After a failure, `into` may be partly filled.
Result<void> SpillFile::read(char* into, std::size_t size) {
    while (size > 0) {
        if (taken_ == buffer_.size()) {
            buffer_.resize(kBuffer);
            ssize_t n;
            do {
                n = ::read(fd_, buffer_.data(), buffer_.size());
            } while (n < 0 && errno == EINTR);
            if (n < 0) return fail(os_error_text(errno));
            // Shrinking to the bytes received keeps a short read from exposing stale buffer
            // contents.
            buffer_.resize(static_cast<std::size_t>(n));
            taken_ = 0;
            if (n == 0) return fail(std::string("the temporary file ended early"));
        }
        const std::size_t step = std::min(size, buffer_.size() - taken_);
        std::memcpy(into, buffer_.data() + taken_, step);
        taken_ += step;
        into += step;
        size -= step;
    }
    return {};
}

}  // namespace colvane
