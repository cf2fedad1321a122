#pragma once
// Parts of a file turned into output text on worker threads while the caller reads on, the texts
// written in the order the parts came. Few parts are in flight at any time (one waiting, one per
// worker), so memory stays bounded whatever the size of the file.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dataframe/string_table.h"
#include "types/result.h"

namespace colvane {

class OrderedParts {
public:
    // The text of a part, and the rows it holds.
    struct Text {
        std::string text;
        std::size_t rows = 0;
    };
    // Turns a part into text; called on several workers at once.
    using Format = std::function<Result<Text>(const StringTable& part)>;
    // Takes the texts in the order of their parts, one call at a time.
    using Write = std::function<Result<void>(const Text& text)>;

    OrderedParts(std::size_t workers, Format format, Write write);
    ~OrderedParts();  // stops the work and waits for the workers
    OrderedParts(const OrderedParts&) = delete;
    OrderedParts& operator=(const OrderedParts&) = delete;

    // Hands on the next part, waiting while one already waits for a worker. False once a failure
    // stopped the work (finish tells which).
    bool push(StringTable part);
    // Stops the work with this failure, unless one came before.
    void stop(std::string failure);
    // Waits until every part handed on is written; the first failure.
    Result<void> finish();

private:
    struct Job {
        std::uint64_t number = 0;
        StringTable part;
    };
    void work();
    void fail_with(std::string failure);  // under the lock

    Format format_;
    Write write_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> waiting_;
    std::uint64_t pushed_ = 0;
    std::uint64_t next_written_ = 0;
    bool closing_ = false;
    std::optional<std::string> failure_;
    std::vector<std::thread> workers_;
};

}  // namespace colvane
