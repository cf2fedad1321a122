/*
 * Finds a command by name, parses its arguments and runs it, turning exceptions into failure
 * results.
 */
#include "lib/command.h"

#include <exception>
#include <new>

namespace colvane {

std::string unexpected_failure_message(std::string_view name, std::exception_ptr error) {
    const std::string prefix = "command `" + std::string(name) + "` failed: ";
    try {
        // Rethrowing recovers the type of the stored exception. bad_alloc must be caught before
        // its base std::exception, or its own message would never be chosen.
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return prefix + "not enough memory";
    } catch (const std::exception& e) {
        return prefix + e.what();
    } catch (...) {
        return prefix + "unexpected error";
    }
}

// An empty optional means the name is unknown; a failure inside it means the command was found but
// did not succeed.
std::optional<Result<Json>> invoke_command(std::span<const Command> table, std::string_view name,
                                           std::string_view args_json, const ShellContext& context) {
    for (const Command& command : table) {
        if (command.name != name) continue;
        // Whatever escapes a command (an allocation failure, a library's exception) is that
        // command's failure; it must never end the program.
        try {
            // Parsed only after the name matches, so an unknown command is reported as such even
            // with malformed arguments.
            auto args = parse_arguments(args_json);
            if (!args) return Result<Json>(fail(std::move(args).error()));
            return command.run(context, *args);
        } catch (...) {
            return Result<Json>(fail(unexpected_failure_message(name, std::current_exception())));
        }
    }
    return std::nullopt;
}

}  // namespace colvane
