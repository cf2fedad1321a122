#include "shell/run.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <optional>

#include "lib/command_table.h"
#include "lib/folders.h"
#include "lib/merge_jobs.h"
#include "lib/settings_store.h"
#include "shell/app_config.h"
#include "shell/app_updater.h"
#include "shell/page_channel.h"
#include "shell/bridge.h"
#include "shell/open_files.h"
#include "shell/platform_services.h"
#include "shell/shell_state.h"
#include "shell/startup_trace.h"
#include "shell/test_hooks.h"
#include "shell/updater/minisign.h"
#include "shell/trash.h"
#include "shell/web_view.h"

namespace colvane {
namespace {

constexpr int startup_failure_status = 101;

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "fatal: %s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(startup_failure_status);
}

// Building the configuration runs on a thread of its own with an 8 MiB stack; the start-up
// thread waits for it.
Result<AppConfig> build_config_on_large_stack() {
    struct Job {
        std::optional<Result<AppConfig>> result;
    } job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 8u << 20);
    pthread_t thread;
    int error = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            auto& result = static_cast<Job*>(data)->result;
            result = build_app_config(embedded_page(), built_in_updater_settings());
            // A build whose key the updater could never use does not start.
            if (*result) {
                if (auto key = parse_minisign_key((*result)->updater.public_key); !key) result = fail(key.error());
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) fatal(std::string("failed to create a thread with an 8 MiB stack: ") + std::strerror(error));
    pthread_join(thread, nullptr);
    return std::move(*job.result);
}

gboolean quit_on_signal(gpointer) {
    gtk_main_quit();
    return G_SOURCE_CONTINUE;
}

}  // namespace

int run(int argc, char** argv) {
    startup_mark("run");
    static ShellState shell;
    // A later start hands its files to the window that is open already, and ends.
    if (hand_to_running_instance(shell, file_arguments(argc, argv))) return 0;
    startup_mark("single instance");

    // 1. The application builder: the bridge with the folders of the per-user data.
    static Bridge bridge([] {
        ShellContext context = shell_context_from_environment();
        context.trash_file = trash_file;
        return context;
    }());

    // 2. The platform services, in their fixed order.
    std::error_code no_path;
    shell.executable = std::filesystem::read_symlink("/proc/self/exe", no_path);
    register_platform_services(bridge, shell);
    register_test_hooks(bridge, shell);

    // 3. The command table.
    bridge.install_commands(command_table());

    // 4. The built-in configuration.
    static std::optional<AppConfig> config;
    auto built = build_config_on_large_stack();
    if (!built) {
        std::fprintf(stderr, "failed to create the application's built-in context: %s\n", built.error().c_str());
        return startup_failure_status;
    }
    config = std::move(*built);
    startup_mark("configuration built");

    // 5. The window and the event loop.
    g_set_prgname(std::string(config->identity.identifier).c_str());
    g_set_application_name(std::string(config->identity.product_name).c_str());
    GError* error = nullptr;
    if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
        std::string cause = error ? error->message : "cannot open display";
        if (error) g_error_free(error);
        fatal("running the application failed: " + cause);
    }
    startup_mark("GTK initialised");
    // Ending by a signal is an ordinary close: the stores are still saved.
    g_unix_signal_add(SIGTERM, quit_on_signal, nullptr);
    g_unix_signal_add(SIGINT, quit_on_signal, nullptr);
    const bool dark = stored_dark_mode(bridge.context());
    startup_mark(dark ? "appearance read: dark" : "appearance read: light");
    create_main_window(*config, bridge, shell, dark);
    startup_mark("window shown");
    gtk_main();
    release_instance(shell);

    // The page's calls may still be running on their workers: nothing more reaches the page, and
    // the running merges stop at their next checkpoint (removing what they had written). The
    // calls get a moment to finish, so that the stores hold their last writes and no output is
    // left half-written; one that is still waiting for the window (a dialog) cannot finish.
    stop_page_delivery();
    merge_jobs().cancel_all();
    const bool calls_done = page_calls_in_flight().wait_until_none(std::chrono::seconds(5));
    save_all_open_stores();
    if (shell.relaunch) {
        const std::string self = shell.executable.empty() ? "/proc/self/exe" : shell.executable.string();
        char* const argv[] = {const_cast<char*>(self.c_str()), nullptr};
        execv(self.c_str(), argv);
        std::fprintf(stderr, "relaunching failed: %s\n", std::strerror(errno));
        return 1;
    }
    if (!calls_done) {
        // A worker still uses the bridge and the stores: leave without running the destructors
        // of what it uses.
        std::fflush(nullptr);
        std::_Exit(shell.exit_code);
    }
    return shell.exit_code;
}

}  // namespace colvane
