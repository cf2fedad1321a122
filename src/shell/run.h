#pragma once

namespace colvane {

// Starts the application and runs it until its window closes or the page asks it to exit or
// restart; answers the process's exit status.
int run();

}  // namespace colvane
