/*
 * Gives a test script the means to drive the window, and puts that script into the page. Most
 * operations do their work on the calling thread and answer at once; closing the window is posted
 * to the main loop instead. The report file and the script file are both named by environment
 * variables.
 */
#include "shell/test_hooks.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "shell/main_loop.h"
#include "shell/page_channel.h"

namespace colvane {
namespace {

Result<Json> echo(const Json& args) {
    auto text = string_argument(args, "test.echo", "text");
    if (!text) return fail(text.error());
    const auto delay = args.value("delayMs", 0);
    // Sleeps on the calling thread, so that thread is held for the whole delay.
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return Json(*text);
}

Result<Json> report(const Json& args) {
    // Shared by all calls, so that lines reported at the same time do not mix.
    static std::mutex writing;
    auto line = string_argument(args, "test.report", "line");
    if (!line) return fail(line.error());
    const char* file = std::getenv("COLVANE_TEST_REPORT");
    if (file == nullptr) return fail("COLVANE_TEST_REPORT is not set");
    std::lock_guard lock(writing);
    std::ofstream out(file, std::ios::app);
    out << *line << '\n';
    // A failed open shows up here too, since it leaves the stream in a failed state.
    if (!out.flush()) return fail("cannot write the report");
    return Json(nullptr);
}

Result<Json> drop(const Json& args) {
    auto paths = args.find("paths");
    if (paths == args.end() || !paths->is_array()) return fail("test.drop needs paths");
    send_event_to_page(Json{{"event", "drag-drop"}, {"payload", {{"type", "drop"}, {"paths", *paths}}}});
    return Json(nullptr);
}

Result<Json> round(const Json&) {
    // Atomic, so calls that overlap still get different numbers.
    static std::atomic<int> count{0};
    return Json(++count);
}

}  // namespace

void register_test_hooks(Bridge& bridge, ShellState& shell) {
    auto close = [&shell](const Json&) -> Result<Json> {
        // GTK is used from the main thread only. The answer does not wait for the close, and the
        // window is looked up when the task runs, so `shell` must still exist then.
        post_to_main([&shell] {
            if (shell.window != nullptr) gtk_window_close(shell.window);
        });
        return Json(nullptr);
    };
    bridge.register_service(
        {"test", {{"echo", echo}, {"report", report}, {"drop", drop}, {"round", round}, {"close", close}}});
}

void inject_test_script(WebKitUserContentManager* content) {
    const char* file = std::getenv("COLVANE_TEST_SCRIPT");
    if (file == nullptr) return;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Runs before the page's own scripts, and not in embedded frames.
    WebKitUserScript* script = webkit_user_script_new(text.str().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The content manager keeps its own reference to the script.
    webkit_user_script_unref(script);
}

}  // namespace colvane
