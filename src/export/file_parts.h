#pragma once
// The rows of several files, read one file after the other on a thread of their own and handed
// over in parts of about one piece of a file each (see load_in_parts), at most a few parts ahead
// of the reader of the parts: one core reads and tokenizes while the other writes, and memory
// stays the same whatever the size of the files.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "dataframe/string_table.h"
#include "types/file_config.h"
#include "types/result.h"

namespace colvane {

class FileParts {
public:
    struct Part {
        std::size_t file;  // index in the files
        StringTable rows;  // the file's columns, the next rows of it
    };

    // Starts reading `files`, in order.
    explicit FileParts(std::vector<FileConfig> files);
    // Stops the reading and waits for it.
    ~FileParts();
    FileParts(const FileParts&) = delete;
    FileParts& operator=(const FileParts&) = delete;

    // The next part, in file and row order; a file's loading failure in its place; nothing once
    // every file is read. Every file gives at least one part. An exception of the reading is
    // thrown here.
    Result<std::optional<Part>> next();

private:
    static constexpr std::size_t kAhead = 2;  // parts read and not yet taken, at most

    void read_all();
    // Hands a part (or the failure) over, waiting for room; false once the reading must stop.
    bool hand_over(Result<Part> part);

    std::vector<FileConfig> files_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Result<Part>> ready_;
    bool finished_ = false;  // the reader has handed over everything
    bool stop_ = false;      // the taker wants no more
    std::exception_ptr escaped_;  // thrown by the reading: thrown again to the taker
    std::thread reader_;
};

}  // namespace colvane
