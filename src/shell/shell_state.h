#pragma once
// What the platform services share with the window while the application runs.
#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>

#include "shell/opened_files.h"

namespace colvane {

struct ShellState {
    GtkWindow* window = nullptr;  // the one window, once created
    GtkWidget* view = nullptr;    // its web view, which receives pushed events
    // The program file as it was started. A relaunch starts this path again, which after an
    // update holds the new version while /proc/self/exe still names the replaced one.
    std::filesystem::path executable;
    std::atomic<int> exit_code = 0;
    std::atomic<bool> relaunch = false;
    // Files to open that the page has not taken yet.
    OpenedFiles opened;
    // This process's registration as the application's one instance (open_files.h), while it is.
    GApplication* application = nullptr;
};

}  // namespace colvane
