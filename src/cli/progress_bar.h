#pragma once
// The merge's progress as a bar on standard error, redrawn in place. Only for a terminal: a log
// file or a pipe gets nothing.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "merge/job_progress.h"

namespace colvane {

class ProgressBar {
public:
    explicit ProgressBar(std::FILE* out) : out_(out) {}
    // Draws `snapshot` unless the same line was drawn less than a tenth of a second ago.
    void show(const JobSnapshot& snapshot);
    // Ends the bar's line (when one was drawn).
    void finish();

private:
    std::FILE* out_;
    std::mutex mutex_;
    std::string last_;
    std::chrono::steady_clock::time_point drawn_at_{};
    bool drawn_ = false;
};

// One line of the bar: "[#####---------------]  25%  Reading 1/4 a.csv", `width` cells wide.
std::string progress_line(const JobSnapshot& snapshot, unsigned width = 30);

}  // namespace colvane
