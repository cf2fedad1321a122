#pragma once
// Handing work to the GTK main loop from worker threads. GTK and WebKit objects may only be
// touched on the main thread.
#include <functional>

namespace colvane {

// Queues `work` to run once on the main loop's thread, never on the caller's; returns at once.
// Safe from any thread. Work queued after the loop has ended does not run.
void post_to_main(std::function<void()> work);

}  // namespace colvane
