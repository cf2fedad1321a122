/*
 * Draws a job's progress on one terminal line. ProgressBar::show formats a snapshot through
 * progress_line and overwrites the line before it, and finish moves below it; both hold the mutex
 * because they share the drawing state.
 */
#include "cli/progress_bar.h"

namespace colvane {

std::string progress_line(const JobSnapshot& s, unsigned width) {
    // Above 100 the unsigned subtractions below would wrap around.
    const unsigned percent = s.percent > 100 ? 100 : s.percent;
    // Rounded down: 25% of 30 cells fills 7.
    const unsigned filled = percent * width / 100;
    std::string line = "[" + std::string(filled, '#') + std::string(width - filled, '-') + "] ";
    const std::string number = std::to_string(percent);
    line += std::string(3 - number.size(), ' ') + number + "%  ";
    switch (s.stage) {
        case JobStage::starting: line += "Starting"; break;
        case JobStage::reading:
            line += "Reading " + std::to_string(s.fileNumber) + "/" + std::to_string(s.fileCount) + " " + s.fileName;
            break;
        case JobStage::merging: line += "Merging"; break;
        case JobStage::writing: line += "Writing"; break;
        case JobStage::done: line += "Done"; break;
    }
    return line;
}

void ProgressBar::show(const JobSnapshot& snapshot) {
    std::lock_guard lock(mutex_);
    const std::string line = progress_line(snapshot);
    const auto now = std::chrono::steady_clock::now();
    // The first line and the final "Done" are exempt from the time limit, so a quick job still
    // shows its end.
    if (line == last_ || (drawn_ && snapshot.stage != JobStage::done && now - drawn_at_ < std::chrono::milliseconds(100))) {
        return;
    }
    // "\r" back to the start, the line, then clear what a longer earlier line left.
    std::fprintf(out_, "\r%s\x1b[K", line.c_str());
    std::fflush(out_);
    last_ = line;
    drawn_at_ = now;
    drawn_ = true;
}

void ProgressBar::finish() {
    std::lock_guard lock(mutex_);
    if (drawn_) std::fputc('\n', out_);
    std::fflush(out_);
    // A second finish then adds no further line break.
    drawn_ = false;
}

}  // namespace colvane
