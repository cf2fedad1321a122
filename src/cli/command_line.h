#pragma once
// The program's command line: `colvane merge`, `colvane presets`, `colvane probe`. Without a
// subcommand the program opens its window (and file arguments go to its file list); with one it
// runs without any window or display.
namespace colvane {

// True when the arguments name a subcommand (or ask for the command line's help or version).
bool is_command_line(int argc, char** argv);

// Runs the subcommand; answers the exit status: 0 success, 1 failure, 2 usage error.
int run_command_line(int argc, char** argv);

}  // namespace colvane
