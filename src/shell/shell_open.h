#pragma once
// The shell service: opens a web address with the system's browser. Only http and https
// addresses are accepted: the page has no reason to open local files or other programs.
#include "shell/bridge.h"

namespace colvane {

Service shell_service();

}  // namespace colvane
