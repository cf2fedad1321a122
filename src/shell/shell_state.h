#pragma once
// What the platform services share with the window while the application runs.
#include <gtk/gtk.h>

#include <atomic>

namespace colvane {

struct ShellState {
    GtkWindow* window = nullptr;  // the one window, once created
    std::atomic<int> exit_code = 0;
    std::atomic<bool> relaunch = false;
};

}  // namespace colvane
