#pragma once
// Writing whole byte ranges to a file descriptor, retrying short writes and interruptions.
#include <sys/types.h>

#include <cstddef>

#include "types/result.h"

namespace colvane {

// Fails with the system's error text.
Result<void> write_all(int fd, const char* data, std::size_t size);
// The same at a given offset, leaving the file position where it was.
Result<void> write_all_at(int fd, const char* data, std::size_t size, off_t offset);

}  // namespace colvane
