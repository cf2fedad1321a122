/*
 * Lets the page open a web address in the default handler: the address is checked on the calling
 * thread, GIO is asked on the main thread, and the outcome comes back through a promise.
 */
#include "shell/shell_open.h"

#include <gio/gio.h>

#include <future>

#include "shell/main_loop.h"

namespace colvane {

Service shell_service() {
    return Service{"shell",
                   {{"open", [](const Json& args) -> Result<Json> {
                       auto address = string_argument(args, "shell.open", "path");
                       if (!address) return fail(address.error());
                       if (!is_web_address(*address)) return fail(std::string(not_web_address_message));
                       std::promise<Result<Json>> done;
                       post_to_main([&done, &address] {
                           GError* error = nullptr;
                           if (g_app_info_launch_default_for_uri(address->c_str(), nullptr, &error)) {
                               done.set_value(Json(nullptr));
                           } else {
                               done.set_value(fail(std::string(error->message)));
                               g_error_free(error);
                           }
                       });
                       // Blocks until the main loop has run the task. The task uses `done` and
                       // `address` by reference, so this function must not return earlier.
                       return done.get_future().get();
                   }}}};
}

}  // namespace colvane
