#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) and their precedence order, used to
// decide whether a published release is newer than the running program.
#include <compare>
#include <string>
#include <string_view>
#include <vector>

#include "types/result.h"

namespace colvane {

struct Version {
    unsigned long long major = 0, minor = 0, patch = 0;
    std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
};

// Parses a version text; build metadata after "+" is accepted and ignored, as precedence ignores it.
Result<Version> parse_version(std::string_view text);

// Precedence: numbers first, then a pre-release sorts before its release; pre-release identifiers
// compare numerically when both are numbers, numbers before words, words byte by byte, and a
// shorter list first when all shared identifiers are equal.
std::strong_ordering compare_versions(const Version& a, const Version& b);

}  // namespace colvane
