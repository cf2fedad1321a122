/*
 * Runs a reader thread that queues parts in ready_ while next() takes them from the front. Both
 * sides wait on changed_ under mutex_, the reader for room and the taker for a part or the end, so
 * each change to the shared state notifies it.
 */
#include "export/file_parts.h"

#include <utility>

#include "dataframe/load.h"

namespace colvane {

FileParts::FileParts(std::vector<FileConfig> files) : files_(std::move(files)) {
    reader_ = std::thread([this] { read_all(); });
}

FileParts::~FileParts() {
    {
        // Set under the lock, so a reader about to sleep in hand_over cannot miss the stop.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

bool FileParts::hand_over(Result<Part> part) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stop_ || ready_.size() < kAhead; });
    if (stop_) return false;
    ready_.push_back(std::move(part));
    changed_.notify_all();
    return true;
}

void FileParts::read_all() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        bool going = true;
        Result<void> read;
        try {
            read = load_in_parts(files_[i], [&](StringTable rows) {
                going = hand_over(Part{i, std::move(rows)});
                return going;
            });
        } catch (...) {
            std::lock_guard lock(mutex_);
            escaped_ = std::current_exception();
            finished_ = true;
            changed_.notify_all();
            return;
        }
        if (!going) return;
        if (!read) {
            // The failure queues behind the parts already read, and no later file is opened.
            hand_over(fail(std::move(read).error()));
            break;
        }
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

Result<std::optional<FileParts::Part>> FileParts::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
    if (ready_.empty()) {
        // Reached only with the queue empty, so parts read before the exception are delivered
        // first.
        if (escaped_) std::rethrow_exception(escaped_);
        return std::optional<Part>();
    }
    Result<Part> part = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    if (!part) return fail(std::move(part).error());
    return std::optional<Part>(std::move(*part));
}

}  // namespace colvane
