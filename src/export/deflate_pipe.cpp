/*
 * Compresses pushed chunks on a worker thread that starts with the object and ends after finish()
 * or in the destructor. Chunks pass through `full_` to the worker and return through `free_` as
 * empty buffers. One mutex guards both queues and the flags, and one condition variable wakes both
 * sides, so notifications go to all waiters. The first failure is kept in `failure_` and answers
 * later calls.
 */
#include "export/deflate_pipe.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <memory>

namespace colvane {

namespace {

// Full chunks waiting for the compressor: enough to ride over a slow write, few enough to keep
// the memory of a large table small.
constexpr std::size_t kMaxWaiting = 2;
constexpr std::size_t kOutputBlock = std::size_t{1} << 20;

}  // namespace

// The thread starts in the body, once all members it uses are initialized.
DeflatePipe::DeflatePipe(Sink sink) : sink_(std::move(sink)) { thread_ = std::thread([this] { run(); }); }

// Setting a failure makes the worker leave without ending the stream. A chunk already being
// compressed is finished first, so the sink may still be called until the join returns.
DeflatePipe::~DeflatePipe() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        if (!failure_) failure_ = "stopped";
        full_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::string DeflatePipe::take_buffer() {
    {
        std::lock_guard lock(mutex_);
        if (!free_.empty()) {
            std::string buffer = std::move(free_.back());
            free_.pop_back();
            buffer.clear();
            return buffer;
        }
    }
    std::string buffer;
    // The spare quarter lets a producer overshoot kChunk without reallocating: 1 MiB plus 256 KiB.
    buffer.reserve(kChunk + kChunk / 4);
    return buffer;
}

Result<void> DeflatePipe::push(std::string chunk) {
    std::unique_lock lock(mutex_);
    // Blocks while two chunks wait; a failure also wakes it, or a producer could wait forever on a
    // stopped worker.
    changed_.wait(lock, [&] { return full_.size() < kMaxWaiting || failure_; });
    if (failure_) return fail(*failure_);
    full_.push_back(std::move(chunk));
    lock.unlock();
    changed_.notify_all();
    return {};
}

Result<DeflatePipe::Summary> DeflatePipe::finish() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    changed_.notify_all();
    // The worker sets `done_` under the mutex after its last write to `summary_`, so reading it
    // here is no race.
    changed_.wait(lock, [&] { return done_; });
    if (failure_) return fail(*failure_);
    return summary_;
}

void DeflatePipe::run() {
    Result<void> outcome;
    // An exception leaving a thread function would terminate the program, so it becomes a failure
    // instead.
    try {
        auto state = std::make_unique<isal_zstream>();
        isal_deflate_init(state.get());
        auto level_buffer = std::make_unique<std::uint8_t[]>(ISAL_DEF_LVL1_DEFAULT);
        state->level = 1;
        state->level_buf = level_buffer.get();
        state->level_buf_size = ISAL_DEF_LVL1_DEFAULT;
        state->flush = NO_FLUSH;
        auto output = std::make_unique<std::uint8_t[]>(kOutputBlock);

        // Feeds one chunk (or the end of the stream) through the compressor into the sink.
        auto feed = [&](const std::string& chunk, bool last) -> Result<void> {
            summary_.crc = crc32_gzip_refl(summary_.crc, reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
            summary_.size += chunk.size();
            state->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(chunk.data()));
            state->avail_in = static_cast<std::uint32_t>(chunk.size());
            state->end_of_stream = last ? 1 : 0;
            // One output block may not hold everything: repeat until the input is used up and, for
            // the last call, until the end of the stream is written.
            do {
                state->next_out = output.get();
                state->avail_out = kOutputBlock;
                if (isal_deflate(state.get()) != COMP_OK) return fail("compression failed");
                std::size_t produced = kOutputBlock - state->avail_out;
                if (produced > 0) {
                    if (auto sunk = sink_(reinterpret_cast<const char*>(output.get()), produced); !sunk) return sunk;
                }
            } while (state->avail_in > 0 || (last && state->internal_state.state != ZSTATE_END));
            return {};
        };

        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !full_.empty() || closing_; });
            if (failure_) break;
            // Closing with an empty queue means each pushed chunk has been fed, so only the
            // stream's end remains.
            if (full_.empty()) {
                lock.unlock();
                outcome = feed(std::string(), true);
                break;
            }
            std::string chunk = std::move(full_.front());
            full_.pop_front();
            lock.unlock();
            changed_.notify_all();
            outcome = feed(chunk, false);
            // The lock was released while compressing so the producer could go on; `free_` needs
            // it again.
            lock.lock();
            free_.push_back(std::move(chunk));
            if (!outcome) break;
        }
    } catch (const std::exception&) {
        outcome = fail("out of memory");
    }
    {
        std::lock_guard lock(mutex_);
        // An earlier failure, such as the destructor's, is not overwritten.
        if (!outcome && !failure_) failure_ = outcome.error();
        done_ = true;
    }
    changed_.notify_all();
}

}  // namespace colvane
