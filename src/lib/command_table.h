#pragma once
// The fixed table of commands the page may call; every transport uses this one table.
#include <span>

#include "lib/command.h"

namespace colvane {

std::span<const Command> command_table();

}  // namespace colvane
