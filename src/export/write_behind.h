#pragma once
// Blocks of output written to a file descriptor on a thread of their own, in the order given, at
// most a few blocks behind: the thread that makes the blocks does not wait for the system's copy.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "types/result.h"

namespace colvane {

class WriteBehind {
public:
    // REQUIRES: `fd` stays open while this lives; nothing else writes to it meanwhile.
    explicit WriteBehind(int fd);
    // Drops the blocks not yet written and ends the thread.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // An empty block to fill, with the room of blocks written before.
    std::string block();
    // Queues `bytes` to be written, waiting while too many blocks are queued. Fails with the
    // system's error text once a write has failed.
    Result<void> push(std::string bytes);
    // Waits until every queued block is written; the failure of a write, if any.
    Result<void> drain();

private:
    static constexpr std::size_t kQueued = 3;

    void run();

    int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queued_;
    std::vector<std::string> spare_;
    bool writing_ = false;  // the thread holds a block it took from the queue
    bool ending_ = false;
    std::optional<std::string> failure_;
    std::thread thread_;
};

}  // namespace colvane
