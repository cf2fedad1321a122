#pragma once
#include <string>

namespace colvane {

// The operating system's description of an error number, as "MESSAGE (os error N)".
std::string os_error_text(int error_number);

}  // namespace colvane
