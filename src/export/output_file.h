#pragma once
// Replacing an output file only once the new one is complete: the new content goes to a
// temporary file beside the target, which is renamed over the target on success and removed on
// failure. The old file stays untouched until then.
#include <string>

#include "types/result.h"

namespace colvane {

class PendingOutput {
public:
    // Creates an empty temporary file in the target's folder, readable and writable for everyone
    // as the file-creation mask allows. Fails with the system's error text.
    static Result<PendingOutput> create(const std::string& target);

    PendingOutput(PendingOutput&& other) noexcept;
    PendingOutput& operator=(PendingOutput&&) = delete;
    ~PendingOutput();  // removes the temporary file unless committed

    const std::string& temporary_path() const { return temporary_; }
    // The open descriptor of the temporary file (closed by commit or destruction).
    int fd() const { return fd_; }
    // Closes the descriptor early (for writers that reopen the file by path).
    Result<void> close_fd();
    // Closes the file and renames it over the target; fails with the system's error text.
    Result<void> commit();

private:
    PendingOutput(std::string target, std::string temporary, int fd)
        : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace colvane
