#pragma once
// One instance per user session. The first start registers the application on the session bus
// and opens the window; a later start hands its files (or, without files, a request to show the
// window) to that instance and ends. Files reach the page as if dropped on the window.
#include <string>
#include <vector>

#include "shell/shell_state.h"

namespace colvane {

// The paths of the program's file arguments, made absolute against the current folder (file://
// addresses are taken as the files they name).
std::vector<std::string> file_arguments(int argc, char** argv);

// Registers this process as the application's one instance, or hands `files` to the instance that
// runs already. Answers true when another instance took them: this process then ends. An instance
// that is ending takes nothing; the start then becomes the instance itself. Without a session bus
// every start is an instance of its own.
bool hand_to_running_instance(ShellState& shell, const std::vector<std::string>& files);

// Gives up the name once the window has closed, before the ending's waits and before a relaunch
// replaces the process: a start from then on becomes the instance rather than handing its files to
// one that will not list them.
void release_instance(ShellState& shell);

}  // namespace colvane
