#include "lib/system_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "parse/os_error.h"

extern char** environ;

namespace colvane {

namespace {
#ifdef __APPLE__
constexpr const char* opener_program = "open";
#else
constexpr const char* opener_program = "xdg-open";
#endif

// Collects the opener's exit status once it ends, so that it does not stay behind as a zombie.
//
// Why a thread: the usual double fork needs fork() in a process that runs other threads (the web
// view's), where the child may call only async-signal-safe functions until it execs; and setting
// SIGCHLD to SIG_IGN would reap the children of the whole process, including those other parts of
// the application wait for themselves. A detached thread that waits for this one process id
// touches nothing else. It blocks only while the opener runs (xdg-open and open return quickly);
// if the process exits first, the opener is simply handed to init.
void reap_when_done(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the opener stays a zombie until this process ends, which is harmless.
    }
}
}  // namespace

Result<void> start_system_opener(const std::string& folder) {
    // The opener gets no input and its chatter must not mix with this process's output (the
    // command runner answers on standard output); its error messages still reach standard error.
    posix_spawn_file_actions_t actions;
    if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return fail(os_error_text(rc));
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

    std::string program = opener_program;
    std::string argument = folder;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, opener_program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return fail(os_error_text(rc));
    reap_when_done(pid);
    return {};
}

Result<void> show_folder(const ShellContext& context, std::string folder) {
    if (folder.starts_with('-')) folder.insert(0, "./");
    auto started = context.open_folder ? context.open_folder(folder) : start_system_opener(folder);
    if (!started) return fail("Could not open Finder: " + started.error());
    return {};
}

}  // namespace colvane
