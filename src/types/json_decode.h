#pragma once
// Strict decoders from JSON values to plain C++ values. Each failure is a reason phrased like
// "invalid type: integer `5`, expected a string"; the command bridge puts it into its frame.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "types/json.h"
#include "types/result.h"

namespace colvane {

// How a JSON value is named in a reason: "null", "boolean `true`", "integer `-1`",
// "floating point `0.5`", "string \"x\"", "sequence" or "map".
std::string describe_json(const Json& value);

Result<std::string> decode_string(const Json& value);
// A file path: a JSON string without a NUL character. The system ends a path at its first NUL,
// so such a text would name another file than the one given.
Result<std::string> decode_path(const Json& value);
Result<bool> decode_bool(const Json& value);
// A non-negative JSON integer that fits 64 bits; 0.0, -1 and 2^64 are refused.
Result<std::uint64_t> decode_u64(const Json& value);
Result<std::vector<std::string>> decode_string_list(const Json& value);
Result<std::map<std::string, std::string>> decode_string_map(const Json& value);

// Reads one member of a record object. A missing member is "missing field `KEY`"; a member whose
// value fails to decode gives the decoder's reason.
template <class T, class Decode>
Result<T> decode_member(const Json& object, const char* key, Decode decode) {
    auto it = object.find(key);
    if (it == object.end()) return fail(std::string("missing field `") + key + "`");
    return decode(*it);
}

// Like decode_member, but a missing member takes the given default.
template <class T, class Decode>
Result<T> decode_member_or(const Json& object, const char* key, T fallback, Decode decode) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    return decode(*it);
}

}  // namespace colvane
