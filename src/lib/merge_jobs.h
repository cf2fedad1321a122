#pragma once
// The merge jobs running now, by the id the page gave each: the page asks how far one has come
// (`merge_progress`) or asks it to stop (`cancel_merge`) while its `merge_and_export` call is
// still waiting for the answer. A job is listed only while its call runs.
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "merge/job_progress.h"
#include "types/json.h"
#include "types/result.h"

namespace colvane {

class MergeJobs {
public:
    // Lists a job under `id` until the returned handle is dropped. A cancel that arrived before
    // the job did (the page's calls may overtake each other) applies at once. Fails when a job
    // of that id is running already.
    Result<std::shared_ptr<JobProgress>> start(const std::string& id);
    // The job's progress now; nothing when no job of that id runs (not yet, or no more).
    std::optional<JobSnapshot> snapshot(const std::string& id) const;
    // Asks the job to stop. An id not running yet is remembered for a while (see start).
    void cancel(const std::string& id);
    // Asks every running job to stop (the program is ending).
    void cancel_all();
    // Every job started from now on reports to `observer` (see JobProgress::observe); none: no
    // observer. The dev bridge paces its merges with it.
    void observe_jobs(std::function<void(const JobProgress&)> observer);

private:
    void finish(const std::string& id);

    // Cancels for jobs not seen yet; the oldest are forgotten beyond this many.
    static constexpr std::size_t kEarlyCancels = 32;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<JobProgress>> running_;
    std::deque<std::string> early_cancels_;
    std::function<void(const JobProgress&)> observer_;
};

// The process's one list of jobs, shared by every transport's command table.
MergeJobs& merge_jobs();

// What `merge_progress` answers for a snapshot.
Json encode_job_snapshot(const JobSnapshot& snapshot);

}  // namespace colvane
