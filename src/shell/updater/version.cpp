/*
 * Reads version texts strictly and orders them, so that the updater can tell whether a release is
 * newer. parse_version cuts the text from the right, build metadata first, then the pre-release,
 * then three numbers, and one bad piece rejects it all. compare_versions relies on the form this
 * guarantees.
 */
#include "shell/updater/version.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace colvane {
namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric identifier: digits without a leading zero (but "0" itself).
bool read_number(std::string_view s, unsigned long long& out) {
    // Accepts "0" and "10" but not "01" or an empty text.
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
    // from_chars reports overflow, so 18446744073709551616, one above the 64-bit maximum, is
    // refused instead of wrapping.
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    return error == std::errc() && end == s.data() + s.size();
}

// Keeps empty pieces: "1..2" gives "1", "" and "2", and an empty text gives one empty piece. The
// callers' checks then reject them.
std::vector<std::string_view> split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        auto at = s.find(separator, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
    auto invalid = [&] { return fail("invalid version `" + std::string(text) + "`"); };
    std::string_view rest = text;
    // Must come before the search for a dash, since build metadata may contain one: "1.2.3+a-b"
    // has no pre-release.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        for (auto part : split(rest.substr(plus + 1), '.')) {
            if (!is_identifier(part)) return invalid();
        }
        rest = rest.substr(0, plus);
    }
    Version version;
    // Only the first dash separates; "1.2.3-rc-1" has the single identifier "rc-1".
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        for (auto part : split(rest.substr(dash + 1), '.')) {
            unsigned long long ignored;
            // All-digit identifiers must also be free of leading zeros, as compare_versions orders
            // them by length: "rc.01" is invalid.
            if (!is_identifier(part) || (is_digits(part) && !read_number(part, ignored))) return invalid();
            version.prerelease.emplace_back(part);
        }
        rest = rest.substr(0, dash);
    }
    auto numbers = split(rest, '.');
    if (numbers.size() != 3 || !read_number(numbers[0], version.major) || !read_number(numbers[1], version.minor) ||
        !read_number(numbers[2], version.patch)) {
        return invalid();
    }
    return version;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
    // Exactly one side is a pre-release, and it is the lower: 2.0.0-rc.1 comes before 2.0.0.
    if (a.prerelease.empty() != b.prerelease.empty()) {
        return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    for (std::size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
        const auto &x = a.prerelease[i], &y = b.prerelease[i];
        bool x_number = is_digits(x), y_number = is_digits(y);
        if (x_number && y_number) {
            // So "9" sorts before "10", which a plain text comparison would reverse.
            if (auto c = x.size() <=> y.size(); c != 0) return c;  // no leading zeros: longer is larger
            if (auto c = x <=> y; c != 0) return c;
        } else if (x_number != y_number) {
            return x_number ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = x <=> y; c != 0) {
            return c;
        }
    }
    // All shared identifiers are equal, so "rc" sorts before "rc.1"; two empty lists are equal.
    return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace colvane
