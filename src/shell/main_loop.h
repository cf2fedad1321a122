#pragma once
// Handing work to the GTK main loop from worker threads. GTK and WebKit objects may only be
// touched on the main thread.
#include <functional>

namespace colvane {

// Queues `work` to run once on the main loop; returns at once. Safe from any thread.
void post_to_main(std::function<void()> work);

}  // namespace colvane
