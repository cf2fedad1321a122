/*
 * Keeps the running jobs in a map behind one mutex, so that calls on other threads can reach them
 * by id. start puts a job in and hands out a handle whose deleter calls finish, which takes the
 * job out; snapshot and cancel look it up in between. A cancel that finds no job waits in
 * early_cancels_ for a start with the same id.
 */
#include "lib/merge_jobs.h"

#include <algorithm>

namespace colvane {

Result<std::shared_ptr<JobProgress>> MergeJobs::start(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (running_.contains(id)) return fail("A merge with the job id '" + id + "' is already running.");
    auto progress = std::make_shared<JobProgress>();
    if (observer_) progress->observe(observer_);
    if (auto early = std::find(early_cancels_.begin(), early_cancels_.end(), id); early != early_cancels_.end()) {
        early_cancels_.erase(early);
        progress->cancel();
    }
    running_.emplace(id, progress);
    // The handle takes the job off the list when the call ends, however it ends.
    return std::shared_ptr<JobProgress>(progress.get(), [this, id, progress](JobProgress*) { finish(id); });
}

void MergeJobs::finish(const std::string& id) {
    std::lock_guard lock(mutex_);
    running_.erase(id);
}

std::optional<JobSnapshot> MergeJobs::snapshot(const std::string& id) const {
    std::shared_ptr<JobProgress> progress;
    {
        std::lock_guard lock(mutex_);
        auto it = running_.find(id);
        if (it == running_.end()) return std::nullopt;
        progress = it->second;
    }
    // Read after the lock is released; the copied pointer keeps the job alive even if finish
    // erases it meanwhile.
    return progress->snapshot();
}

void MergeJobs::cancel(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (auto it = running_.find(id); it != running_.end()) {
        it->second->cancel();
        return;
    }
    if (std::find(early_cancels_.begin(), early_cancels_.end(), id) != early_cancels_.end()) return;
    early_cancels_.push_back(id);
    // The 33rd waiting id pushes out the first.
    if (early_cancels_.size() > kEarlyCancels) early_cancels_.pop_front();
}

void MergeJobs::cancel_all() {
    std::lock_guard lock(mutex_);
    for (auto& [id, job] : running_) job->cancel();
}

void MergeJobs::observe_jobs(std::function<void(const JobProgress&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

MergeJobs& merge_jobs() {
    static MergeJobs jobs;
    return jobs;
}

Json encode_job_snapshot(const JobSnapshot& s) {
    static constexpr const char* kStages[] = {"starting", "reading", "merging", "writing", "done"};
    Json out = Json::object();
    // The stage's number is the index, so the names must keep the enumerators' order.
    out["stage"] = kStages[static_cast<std::size_t>(s.stage)];
    out["fileNumber"] = s.fileNumber;
    out["fileCount"] = s.fileCount;
    out["fileName"] = s.fileName;
    out["rowsDone"] = s.rowsDone;
    out["rowsTotal"] = s.rowsTotal;
    out["percent"] = s.percent;
    out["cancelRequested"] = s.cancelRequested;
    return out;
}

}  // namespace colvane
