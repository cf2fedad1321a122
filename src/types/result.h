#pragma once
// Failures travel as values: the error string is the exact text the user will read.
#include <expected>
#include <string>

namespace colvane {

template <class T>
using Result = std::expected<T, std::string>;

// Shorthand for returning an error from a function that answers a Result.
inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

}  // namespace colvane
