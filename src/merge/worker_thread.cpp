/*
 * Runs a job on a new pthread and blocks until it ends. Job and outcome travel in one WorkerState
 * on the caller's stack, which the thread reaches by pointer, so the join has to come before
 * run_on_worker returns.
 */
#include "merge/worker_thread.h"

#include <pthread.h>

#include <optional>
#include <utility>

#include "parse/os_error.h"

namespace colvane {

namespace {

struct WorkerState {
    std::function<Result<Json>()> job;
    std::optional<Result<Json>> outcome;  // empty when the job did not end normally
};

void* run_worker(void* argument) {
    auto* state = static_cast<WorkerState*>(argument);
    // An exception leaving a thread's start function would end the whole process, so it becomes an
    // empty outcome here.
    try {
        state->outcome.emplace(state->job());
    } catch (...) {
        state->outcome.reset();
    }
    return nullptr;
}

}  // namespace

Result<Json> run_on_worker(std::function<Result<Json>()> job, const std::string& panic_message) {
    WorkerState state{std::move(job), std::nullopt};
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error == 0) {
        error = pthread_attr_setstacksize(&attributes, kWorkerStackSize);
        pthread_t thread;
        if (error == 0) error = pthread_create(&thread, &attributes, run_worker, &state);
        pthread_attr_destroy(&attributes);
        // Joins only when creation succeeded, since `thread` is not set otherwise.
        if (error == 0) error = pthread_join(thread, nullptr);
    }
    if (error != 0) return fail("Failed to spawn thread: " + os_error_text(error));
    if (!state.outcome) return fail(panic_message);
    return std::move(*state.outcome);
}

}  // namespace colvane
