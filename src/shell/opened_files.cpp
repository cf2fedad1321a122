/*
 * Keeps the waiting paths in arrival order behind a mutex, and exposes taking them as a call for
 * the page.
 */
#include "shell/opened_files.h"

namespace colvane {

void OpenedFiles::add(std::vector<std::string> paths) {
    std::lock_guard lock(mutex_);
    for (std::string& path : paths) waiting_.push_back(std::move(path));
}

std::vector<std::string> OpenedFiles::take() {
    std::lock_guard lock(mutex_);
    // Emptied under the same lock, so no path is handed out twice.
    return std::exchange(waiting_, {});
}

Service window_service(OpenedFiles& opened) {
    return Service{"window", {{"take_opened_files", [&opened](const Json&) -> Result<Json> { return Json(opened.take()); }}}};
}

}  // namespace colvane
