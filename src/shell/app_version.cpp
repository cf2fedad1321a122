#include "shell/app_config.h"

namespace colvane {

// From the build setting of the same name (src/shell/CMakeLists.txt); only this file reads it, so
// a build of another version recompiles this one file.
std::string_view built_in_version() { return COLVANE_VERSION; }

}  // namespace colvane
