// colvane-invoke COMMAND 'JSON-ARGS'
//
// Runs one command of the core's command table exactly as the page would call it, and prints one
// line: {"ok": VALUE} (exit 0) or {"error": "TEXT"} (exit 1). A command that is not in the table,
// or a wrong number of arguments, prints an error of the runner's own and exits 2. Folders come
// from XDG_DATA_HOME and XDG_CONFIG_HOME, so tests can point them at temporary folders.
#include <cstdio>
#include <string>

#include "lib/command_table.h"
#include "lib/folders.h"

namespace {
std::string json_text(const colvane::Json& value) {
    return value.dump(-1, ' ', false, colvane::Json::error_handler_t::replace);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: colvane-invoke COMMAND 'JSON-ARGS'\n");
        return 2;
    }
    const std::string name = argv[1];
    try {
        auto answer = colvane::invoke_command(colvane::command_table(), name, argv[2],
                                              colvane::shell_context_from_environment());
        if (!answer) {
            std::printf("{\"error\": %s}\n", json_text("colvane-invoke: unknown command `" + name + "`").c_str());
            return 2;
        }
        if (*answer) {
            std::printf("{\"ok\": %s}\n", json_text(**answer).c_str());
            return 0;
        }
        std::printf("{\"error\": %s}\n", json_text(answer->error()).c_str());
    } catch (...) {  // printing the answer can fail too; the call still ends in one error line
        std::printf("{\"error\": %s}\n",
                    json_text(colvane::unexpected_failure_message(name, std::current_exception())).c_str());
    }
    return 1;
}
