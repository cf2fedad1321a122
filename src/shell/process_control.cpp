#include "shell/process_control.h"

#include "shell/main_loop.h"

namespace colvane {

Service process_service(ShellState& shell) {
    return Service{"process",
                   {{"exit",
                     [&shell](const Json& args) -> Result<Json> {
                         auto code = args.find("code");
                         shell.exit_code = code != args.end() && code->is_number_integer() ? code->get<int>() : 0;
                         post_to_main([] { gtk_main_quit(); });
                         return Json(nullptr);
                     }},
                    {"relaunch", [&shell](const Json&) -> Result<Json> {
                         shell.relaunch = true;
                         post_to_main([] { gtk_main_quit(); });
                         return Json(nullptr);
                     }}}};
}

}  // namespace colvane
