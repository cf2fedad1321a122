#pragma once
// One raw deflate stream made from a sequence of byte chunks, compressed on a thread of its own
// so that producing the next chunk overlaps compressing the last. The compressed bytes go to the
// sink on that thread, in order; the CRC-32 and size of the input are counted on the way.
//
// The producer takes an empty buffer, fills it and pushes it; buffers come back for reuse, so a
// stream of any length uses a few chunks of memory. Compression is ISA-L's level 1, which on
// sheet XML is about three times as fast as other deflate libraries at the same ratio.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "types/result.h"

namespace colvane {

class DeflatePipe {
public:
    using Sink = std::function<Result<void>(const char* data, std::size_t size)>;
    struct Summary {
        std::uint32_t crc = 0;    // CRC-32 of the input
        std::uint64_t size = 0;   // bytes of input
    };

    // A chunk worth pushing: big enough to keep the threads apart, small enough for the caches.
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    explicit DeflatePipe(Sink sink);
    DeflatePipe(const DeflatePipe&) = delete;
    DeflatePipe& operator=(const DeflatePipe&) = delete;
    ~DeflatePipe();  // stops the compressing thread (what was pushed is then discarded)

    // An empty buffer with room for a chunk.
    std::string take_buffer();
    // Hands a filled buffer over. Fails as soon as compressing or the sink has failed, with the
    // sink's error text, so that the producer can stop early.
    Result<void> push(std::string chunk);
    // Compresses what is left, ends the stream and answers what the input was.
    Result<Summary> finish();

private:
    void run();

    Sink sink_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> full_;
    std::vector<std::string> free_;
    bool closing_ = false;   // no more chunks will come
    bool done_ = false;      // the thread has ended the stream or failed
    std::optional<std::string> failure_;
    Summary summary_;
    std::thread thread_;
};

}  // namespace colvane
