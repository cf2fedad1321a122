#pragma once
// A temporary file in the system's temporary folder (TMPDIR, else /tmp) for data that does not
// fit in memory: written once from the start, then read once from the start. Its name is removed
// as soon as it is created, so the file is gone when it is closed, whatever ends the process.
#include <cstddef>
#include <string>
#include <string_view>

#include "types/result.h"

namespace colvane {

class SpillFile {
public:
    // Fails with the system's error text.
    static Result<SpillFile> create();
    SpillFile(SpillFile&& other) noexcept;
    SpillFile& operator=(SpillFile&& other) noexcept;
    ~SpillFile();

    // Writing.
    Result<void> append(std::string_view bytes);
    // Ends the writing; the reading starts at the beginning.
    Result<void> rewind();
    // Reading: the next `size` bytes into `into`; fails at the end of the file.
    Result<void> read(char* into, std::size_t size);

    // The folder temporary files go to.
    static std::string folder();

private:
    explicit SpillFile(int fd) : fd_(fd) {}
    Result<void> flush();

    static constexpr std::size_t kBuffer = std::size_t{1} << 18;
    int fd_ = -1;
    std::string buffer_;   // written bytes not yet in the file, or read bytes not yet taken
    std::size_t taken_ = 0;  // reading: bytes of buffer_ already taken
};

}  // namespace colvane
