#include "shell/main_loop.h"

#include <glib.h>

namespace colvane {

void post_to_main(std::function<void()> work) {
    auto* task = new std::function<void()>(std::move(work));
    // Always queued, never run in place: g_main_context_invoke would run it on the calling thread
    // whenever that thread can own the main context, which a worker can once the loop has ended.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace colvane
