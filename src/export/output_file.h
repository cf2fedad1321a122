#pragma once
// Replacing an output file only once the new one is complete: the new content goes to a
// temporary file beside the target, which is renamed over the target on success and removed on
// failure. The old file stays untouched until then.
//
// What sits at the target path is respected:
// - a symbolic link is followed (also a chain of links): its final target is the file written,
//   with the temporary file in that file's folder, so the link stays a link and points at the
//   new content;
// - a regular file that is replaced hands its permissions (and its owner and group, where the
//   process may set them) to the new file, so a private file stays private;
// - a named pipe or a device is written into directly, never replaced by a regular file;
// - a folder is refused with the system's "Is a directory" error.
#include <string>
#include <string_view>

#include "export/fd_write.h"
#include "types/result.h"

namespace colvane {


class PendingOutput {
public:
    // Prepares the output for `target`. With `direct_allowed` a pipe or device target is opened
    // and written directly; without it (writers that reopen the file by path) the content goes
    // to a temporary file in the system's temporary folder and is copied into the target by
    // commit. Fails with the system's error text.
    static Result<PendingOutput> create(const std::string& target, bool direct_allowed = true);

    PendingOutput(PendingOutput&& other) noexcept;
    PendingOutput& operator=(PendingOutput&&) = delete;
    ~PendingOutput();  // removes the temporary file unless committed

    // The file actually written in the end: `target` with its symbolic links followed.
    const std::string& final_target() const { return target_; }
    // The temporary file (empty when the target is written directly).
    const std::string& temporary_path() const { return temporary_; }
    // The open descriptor to write into (closed by commit or destruction).
    int fd() const { return fd_; }
    // Flushes what was written to the disk.
    Result<void> sync();
    // Closes the descriptor early (for writers that reopen the file by path).
    Result<void> close_fd();
    // Closes the file and puts it in place of the target; fails with the system's error text.
    Result<void> commit();

private:
    struct Replaced {
        bool exists = false;
        unsigned mode = 0;
        unsigned owner = 0;
        unsigned group = 0;
    };

    // Gives the temporary file the replaced file's owner, group and mode, as far as allowed.
    void take_over_permissions() const;

    PendingOutput(std::string target, std::string temporary, int fd, Replaced replaced, bool copy_into_target)
        : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd), replaced_(replaced),
          copy_into_target_(copy_into_target) {}

    std::string target_;
    std::string temporary_;  // empty when writing directly
    int fd_ = -1;
    Replaced replaced_;
    bool copy_into_target_ = false;  // a pipe or device target filled from the temporary file
    bool committed_ = false;
};

}  // namespace colvane
