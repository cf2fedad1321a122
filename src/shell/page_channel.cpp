/*
 * Turns answers and events into scripts and queues them for the main loop, where the attached web
 * view runs them. The sending thread touches no WebKit object; it only checks the delivery flag
 * and posts.
 */
#include "shell/page_channel.h"

#include <atomic>

#include "shell/main_loop.h"
#include "shell/page_messages.h"

namespace colvane {
namespace {

// Cleared by GLib itself when the web view is finalized.
GWeakRef page_view;
std::atomic<bool> delivering{true};

void deliver(std::string script) {
    if (!delivering.load()) return;
    post_to_main([script = std::move(script)] {
        // Checked again, since delivery may have stopped while the script was queued.
        if (!delivering.load()) return;
        // Yields a strong reference, which keeps the view alive during the call and is released
        // below.
        auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&page_view));
        if (view == nullptr) return;
        run_in_page(view, script);
        g_object_unref(view);
    });
}

}  // namespace

void attach_page(WebKitWebView* view) { g_weak_ref_set(&page_view, view); }

void stop_page_delivery() { delivering.store(false); }

void send_answer_to_page(std::string id, std::string answer_text) { deliver(answer_script(id, answer_text)); }

void send_event_to_page(Json event) { deliver(event_script(event)); }

void run_in_page(WebKitWebView* view, const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

}  // namespace colvane
