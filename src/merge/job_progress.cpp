/*
 * Turns a merge job's reports into a stage, row counts and a bar in thousandths that other threads
 * can copy. Progress within a stage is scaled to the current window, so the window has to be set
 * before the reports it applies to. File loads go through a helper that checks for cancellation
 * first.
 */
#include "merge/job_progress.h"

#include <algorithm>

#include "parse/file_name.h"

namespace colvane {

void JobProgress::window(unsigned from, unsigned to) {
    from_ = std::min(from, 1000u);
    // The lower bound from_ keeps to_ - from_ from wrapping around: window(600, 200) becomes an
    // empty window at 600.
    to_ = std::clamp(to, from_, 1000u);
}

void JobProgress::set_permille(std::uint64_t part, std::uint64_t whole) {
    std::uint64_t value = from_;
    // In the window 200 to 800, part 1 of 4 gives 200 + 600 * 1 / 4 = 350; a whole of 0 stays at
    // the window's start.
    if (whole > 0) value += (to_ - from_) * std::min(part, whole) / whole;
    // The whole is reached only once the output is in place (finished).
    value = std::min<std::uint64_t>(value, 999);
    // Never backwards: a window may start below where an earlier report left the bar.
    if (value > permille_.load(std::memory_order_relaxed)) {
        permille_.store(static_cast<unsigned>(value), std::memory_order_relaxed);
    }
}

void JobProgress::reading(std::size_t index, std::size_t count, std::string_view file_name) {
    {
        std::lock_guard lock(file_mutex_);
        file_index_ = index;
        file_count_ = count;
        file_name_.assign(file_name);
    }
    set_permille(index, count);
    stage_.store(JobStage::reading, std::memory_order_relaxed);
    notify();
}

void JobProgress::merging() {
    set_permille(1, 1);
    stage_.store(JobStage::merging, std::memory_order_relaxed);
    notify();
}

void JobProgress::writing(std::uint64_t done, std::uint64_t total) {
    rows_done_.store(done, std::memory_order_relaxed);
    rows_total_.store(total, std::memory_order_relaxed);
    stage_.store(JobStage::writing, std::memory_order_relaxed);
}

void JobProgress::advance(std::uint64_t part, std::uint64_t whole) {
    set_permille(part, whole);
    notify();
}

void JobProgress::finished() {
    permille_.store(1000, std::memory_order_relaxed);
    // A total still at 0 was never known, so the rows written become the total.
    if (rows_total_.load(std::memory_order_relaxed) == 0) {
        rows_total_.store(rows_done_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    stage_.store(JobStage::done, std::memory_order_relaxed);
    notify();
}

// The atomics are read one by one, so a snapshot may mix two successive reports; only the file
// fields are sure to match each other.
JobSnapshot JobProgress::snapshot() const {
    JobSnapshot s;
    s.stage = stage_.load(std::memory_order_relaxed);
    {
        std::lock_guard lock(file_mutex_);
        s.fileNumber = file_count_ == 0 ? 0 : file_index_ + 1;
        s.fileCount = file_count_;
        s.fileName = file_name_;
    }
    s.rowsDone = rows_done_.load(std::memory_order_relaxed);
    s.rowsTotal = rows_total_.load(std::memory_order_relaxed);
    // Rounds down, so 999 shows as 99 and 100 appears only after finished().
    s.percent = permille_.load(std::memory_order_relaxed) / 10;
    s.cancelRequested = cancelled();
    return s;
}

Result<StringTable> load_reported(const FileConfig& file, std::size_t index, std::size_t count,
                                  JobProgress* progress) {
    if (progress != nullptr) {
        if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
        progress->reading(index, count, file_name_of(file.path));
    }
    // The load is not given the progress, so a cancellation during it waits for the next
    // checkpoint.
    return load(file);
}

}  // namespace colvane
