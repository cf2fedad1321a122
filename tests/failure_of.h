#pragma once
// The failure text of a result a test expects to have failed. Reading error() of a result that
// holds a value is undefined behaviour rather than a failed test; this fails the test instead.
#include <gtest/gtest.h>

#include <expected>
#include <string>

namespace colvane::testing {

template <class T>
std::string failure_of(const std::expected<T, std::string>& result) {
    if (result.has_value()) {
        ADD_FAILURE() << "expected a failure, but the call succeeded";
        return "(succeeded)";
    }
    return result.error();
}

}  // namespace colvane::testing
