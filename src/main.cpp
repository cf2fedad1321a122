#include "cli/command_line.h"
#include "shell/run.h"

// A subcommand (merge, presets, probe) runs on the command line without any window; otherwise the
// window opens, with the file arguments in its list.
int main(int argc, char** argv) {
    if (colvane::is_command_line(argc, argv)) return colvane::run_command_line(argc, argv);
    return colvane::run(argc, argv);
}
