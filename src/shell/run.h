#pragma once

namespace colvane {

// Starts the application and runs it until its window closes or the page asks it to exit or
// restart; answers the process's exit status. The arguments are files to list in the window; when
// the application runs already they go to its window instead, and this process ends.
int run(int argc, char** argv);

}  // namespace colvane
