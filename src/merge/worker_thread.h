#pragma once
// Runs one job on a thread of its own with a large stack and waits for it. Merges recurse little,
// but the readers and writers they call may keep big frames; the stack size is fixed so that the
// same inputs behave the same on every platform. std::thread cannot set a stack size, hence
// pthreads.
#include <cstddef>
#include <functional>
#include <string>

#include "types/json.h"
#include "types/result.h"

namespace colvane {

inline constexpr std::size_t kWorkerStackSize = 64u * 1024u * 1024u;

// The job's answer. An exception escaping the job becomes `panic_message`; a thread that cannot
// be started gives "Failed to spawn thread: " + the system's error text.
Result<Json> run_on_worker(std::function<Result<Json>()> job, const std::string& panic_message);

}  // namespace colvane
