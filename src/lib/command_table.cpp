#include "lib/command_table.h"

#include <vector>

#include "parse/probe.h"

namespace colvane {

std::span<const Command> command_table() {
    static const std::vector<Command> table = {
        make_command("parse_file", {"path"}, +[](const ShellContext&, std::string path) -> Result<Json> {
            auto meta = parse_file(path);
            if (!meta) return fail(std::move(meta).error());
            return encode_parsed_file_meta(*meta);
        }),
    };
    return table;
}

}  // namespace colvane
