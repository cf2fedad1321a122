#pragma once
// Files the program was asked to open (on its command line, or by a later start handing them to
// the running window). They wait here until the page takes them: a page still loading misses
// nothing, and each file reaches the page's intake once.
//
// The page takes them with window.take_opened_files (a list of paths, oldest first) when it starts
// listening for window events and whenever the "open-files" event tells it more have arrived.
//
// No GTK here: the dev bridge keeps one too.
#include <mutex>
#include <string>
#include <vector>

#include "shell/bridge.h"

namespace colvane {

class OpenedFiles {
public:
    void add(std::vector<std::string> paths);
    std::vector<std::string> take();

private:
    std::mutex mutex_;
    std::vector<std::string> waiting_;
};

// The event that tells the page to take the waiting files.
inline constexpr const char* opened_files_event = "open-files";

// The "window" service: take_opened_files.
Service window_service(OpenedFiles& opened);

}  // namespace colvane
