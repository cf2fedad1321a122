#include "lib/command_table.h"

#include <vector>

namespace colvane {

std::span<const Command> command_table() {
    static const std::vector<Command> table = {
    };
    return table;
}

}  // namespace colvane
