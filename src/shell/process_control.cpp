/*
 * Lets the page end or restart the program. Each call records its wish in the shell state and
 * posts the quit to the main loop; run acts on it after the loop returns.
 */
#include "shell/process_control.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/main_loop.h"

namespace colvane {

Service process_service(ShellState& shell) {
    return Service{"process",
                   {{"exit",
                     [&shell](const Json& args) -> Result<Json> {
                         auto code = args.find("code");
                         // A missing or non-integer code counts as 0.
                         shell.exit_code = code != args.end() && code->is_number_integer() ? code->get<int>() : 0;
                         post_to_main([] { gtk_main_quit(); });
                         return Json(nullptr);
                     }},
                    {"relaunch", [&shell](const Json&) -> Result<Json> {
                         // Refused while the window is still open, so the page can say so,
                         // rather than after it closed.
                         if (!shell.executable.empty() && access(shell.executable.c_str(), X_OK) != 0) {
                             return fail("cannot start " + shell.executable.string() + ": " + std::strerror(errno) +
                                         " (os error " + std::to_string(errno) + ")");
                         }
                         // Set before the quit is queued, because run reads it once the loop has
                         // ended. With an empty executable path the check above is skipped, and
                         // run starts /proc/self/exe instead.
                         shell.relaunch = true;
                         post_to_main([] { gtk_main_quit(); });
                         return Json(nullptr);
                     }}}};
}

}  // namespace colvane
