/*
 * Repeats write or pwrite until the whole range is taken; a failure midway leaves the bytes before
 * it written.
 */
#include "export/fd_write.h"

#include <unistd.h>

#include <cerrno>

#include "parse/os_error.h"

namespace colvane {

Result<void> write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // The interrupted call wrote nothing, so the same range is tried again.
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

Result<void> write_all_at(int fd, const char* data, std::size_t size, off_t offset) {
    while (size > 0) {
        ssize_t written = ::pwrite(fd, data, size, offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        // pwrite does not move the file position: after 3 bytes at offset 100, the rest must go to
        // 103.
        offset += written;
    }
    return {};
}

}  // namespace colvane
