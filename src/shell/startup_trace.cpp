/*
 * Writes marks to standard error as milliseconds since a launch time taken from the environment.
 */
#include "shell/startup_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace colvane {
namespace {

// The launch time in nanoseconds since the epoch, or 0 when marks are off.
long long launch_time() {
    // Read once, at the first mark. Text that is not a number reads as 0, which also turns marks
    // off.
    static const long long launched = [] {
        const char* text = std::getenv("COLVANE_STARTUP_TRACE");
        return text ? std::atoll(text) : 0LL;
    }();
    return launched;
}

}  // namespace

void startup_mark(const char* what) {
    const long long launched = launch_time();
    if (launched <= 0) return;
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    std::fprintf(stderr, "startup %.1f %s\n", static_cast<double>(now - launched) / 1e6, what);
}

void startup_mark_at(double epoch_ms, const char* what) {
    const long long launched = launch_time();
    if (launched <= 0) return;
    // Only the launch time is in nanoseconds; dividing it by 1e6 brings it to the milliseconds of
    // `epoch_ms`.
    std::fprintf(stderr, "startup %.1f %s\n", epoch_ms - static_cast<double>(launched) / 1e6, what);
}

}  // namespace colvane
