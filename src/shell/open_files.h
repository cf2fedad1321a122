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
// runs already. Answers true when another instance took them: this process then ends. Without a
// session bus every start is an instance of its own.
bool hand_to_running_instance(ShellState& shell, const std::vector<std::string>& files);

}  // namespace colvane
