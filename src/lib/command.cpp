#include "lib/command.h"

namespace colvane {

std::optional<Result<Json>> invoke_command(std::span<const Command> table, std::string_view name,
                                           std::string_view args_json, const ShellContext& context) {
    for (const Command& command : table) {
        if (command.name != name) continue;
        auto args = parse_arguments(args_json);
        if (!args) return Result<Json>(fail(std::move(args).error()));
        return command.run(context, *args);
    }
    return std::nullopt;
}

}  // namespace colvane
