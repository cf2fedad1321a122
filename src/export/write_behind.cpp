/*
 * Hands blocks from a producer to one writing thread through a bounded queue, both sides sharing
 * one mutex and one condition variable. Written blocks become spares whose capacity is used again.
 * The first failed write is kept and fails every later push and drain, so only a final drain
 * reveals a failure in the last blocks.
 */
#include "export/write_behind.h"

#include <utility>

#include "export/fd_write.h"

namespace colvane {

WriteBehind::WriteBehind(int fd) : fd_(fd) { thread_ = std::thread([this] { run(); }); }

WriteBehind::~WriteBehind() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        queued_.clear();
    }
    changed_.notify_all();
    // A write already under way still finishes before this returns.
    thread_.join();
}

std::string WriteBehind::block() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return {};
    std::string bytes = std::move(spare_.back());
    spare_.pop_back();
    bytes.clear();
    return bytes;
}

Result<void> WriteBehind::push(std::string bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return failure_ || queued_.size() < kQueued; });
    if (failure_) return fail(*failure_);
    queued_.push_back(std::move(bytes));
    changed_.notify_all();
    return {};
}

Result<void> WriteBehind::drain() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: run takes a block out before writing it.
    changed_.wait(lock, [this] { return failure_ || (queued_.empty() && !writing_); });
    if (failure_) return fail(*failure_);
    return {};
}

void WriteBehind::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || !queued_.empty(); });
        if (ending_) return;
        std::string bytes = std::move(queued_.front());
        queued_.pop_front();
        writing_ = true;
        // Unlocked during the write, so push can queue more blocks meanwhile.
        lock.unlock();
        auto written = write_all(fd_, bytes.data(), bytes.size());
        lock.lock();
        writing_ = false;
        if (!written) {
            failure_ = written.error();
            queued_.clear();
        } else if (spare_.size() < kQueued + 1) {
            // Keeps at most four spares, matching three blocks queued and one being written.
            spare_.push_back(std::move(bytes));
        }
        changed_.notify_all();
    }
}

}  // namespace colvane
