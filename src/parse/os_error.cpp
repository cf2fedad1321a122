#include "parse/os_error.h"

#include <cstring>

namespace colvane {

std::string os_error_text(int error_number) {
    char buf[256];
    // GNU strerror_r may return a static string instead of filling buf.
    const char* message = strerror_r(error_number, buf, sizeof buf);
    return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace colvane
