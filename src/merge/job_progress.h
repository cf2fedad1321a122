#pragma once
// How far a running merge job has come, and the user's wish to stop it.
//
// The job's own thread reports its stage at checkpoints (before each file is read, before the
// merge, every batch of written rows); any other thread may read a snapshot or ask the job to
// stop at the next checkpoint. Everything shared is an atomic, except the file being read, which has a
// small lock of its own, so that reporting costs a few relaxed stores per checkpoint.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "dataframe/load.h"
#include "types/file_config.h"
#include "types/result.h"

namespace colvane {

// The answer of a job stopped by its user: the page shows it as a cancellation, not an error.
inline constexpr std::string_view kMergeCancelled = "Merge cancelled";

enum class JobStage : std::uint8_t { starting, reading, merging, writing, done };

struct JobSnapshot {
    JobStage stage = JobStage::starting;
    std::size_t fileNumber = 0;  // of the file being read, from 1
    std::size_t fileCount = 0;
    std::string fileName;
    std::uint64_t rowsDone = 0;
    std::uint64_t rowsTotal = 0;  // 0 while the total is not known (a streamed merge)
    unsigned percent = 0;         // of the whole job, 0 to 100
    bool cancelRequested = false;
};

class JobProgress {
public:
    // ---- The job's thread ----
    // The following reports fill the share [from, to] (in thousandths) of the whole job.
    void window(unsigned from, unsigned to);
    // About to read file `index` (from 0) of `count`: moves to index/count of the window.
    void reading(std::size_t index, std::size_t count, std::string_view file_name);
    // Every file is read, merging the tables: moves to the end of the window.
    void merging();
    // `done` rows written of `total` (0: not known); observed with the advance that follows.
    void writing(std::uint64_t done, std::uint64_t total);
    // Moves to part/whole of the window.
    void advance(std::uint64_t part, std::uint64_t whole);
    // The output is in place.
    void finished();
    // Called on the job's thread after every report, before the job goes on (a shell that
    // pushes events instead of being polled; tests that act at a given stage).
    void observe(std::function<void(const JobProgress&)> observer) { observer_ = std::move(observer); }

    // ---- Any thread ----
    void cancel() { cancel_.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }
    JobSnapshot snapshot() const;

private:
    void set_permille(std::uint64_t part, std::uint64_t whole);
    void notify() const {
        if (observer_) observer_(*this);
    }

    unsigned from_ = 0, to_ = 1000;  // the job's thread only
    std::function<void(const JobProgress&)> observer_;
    std::atomic<JobStage> stage_{JobStage::starting};
    std::atomic<std::uint64_t> rows_done_{0}, rows_total_{0};
    std::atomic<unsigned> permille_{0};
    std::atomic<bool> cancel_{false};
    mutable std::mutex file_mutex_;  // the file being read, taken once per file
    std::size_t file_index_ = 0, file_count_ = 0;
    std::string file_name_;
};

// A checkpoint: fails with kMergeCancelled once the job was asked to stop. No job: never.
inline Result<void> checkpoint(const JobProgress* progress) {
    if (progress != nullptr && progress->cancelled()) return fail(std::string(kMergeCancelled));
    return {};
}

// A failure text with the operation's prefix; a cancellation stays as it is, so that the page
// can tell it from a failure.
inline std::string framed(std::string_view prefix, const std::string& error) {
    if (error == kMergeCancelled) return error;
    return std::string(prefix) + error;
}

// Loads file `index` of `count` after a checkpoint, reporting it (no job: just loads it).
Result<StringTable> load_reported(const FileConfig& file, std::size_t index, std::size_t count,
                                  JobProgress* progress);

}  // namespace colvane
