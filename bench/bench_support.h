#pragma once
// What every benchmark program shares: a small deterministic generator, so that every run works
// on the same data, and a way to run one measurement in a child process of its own, so that its
// peak resident memory (ru_maxrss) is its own and not the generator's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace bench {

struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

struct ChildRun {
    double seconds = 0;    // wall time of the child, fork to exit
    double peak_mb = 0;    // its peak resident memory
    std::string report;    // what `work` returned, passed back on a pipe
    bool ok = false;       // the child ended normally
};

// Runs `work` in a child process and collects its report, wall time and peak memory.
inline ChildRun run_in_child(const std::function<std::string()>& work) {
    using Clock = std::chrono::steady_clock;
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string report = work();
        const bool written = ::write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        std::_Exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    ChildRun run;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) run.report.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

}  // namespace bench
