/*
 * Turns JSON values into plain C++ values, testing the type before each get so that a mismatch
 * becomes a returned reason instead of a library exception or a silent conversion. The reasons
 * share one wording, built by invalid_type from describe_json. Lists and maps stop at their first
 * bad element and give back no partial result.
 */
#include "types/json_decode.h"

namespace colvane {

std::string describe_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        // Kept apart from the signed case: 18446744073709551615 read as int64 would print as -1.
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
        // dump adds the quotes and escapes, so a line break in the text shows as \n.
        case Json::value_t::string: return "string " + value.dump();
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

namespace {
std::string invalid_type(const Json& value, const char* expected) {
    return "invalid type: " + describe_json(value) + ", expected " + expected;
}
}  // namespace

Result<std::string> decode_string(const Json& value) {
    if (!value.is_string()) return fail(invalid_type(value, "a string"));
    return value.get<std::string>();
}

Result<std::string> decode_path(const Json& value) {
    auto text = decode_string(value);
    // A failed decode skips this test and leaves below with its own reason.
    if (text && text->find('\0') != std::string::npos) {
        return fail("invalid value: " + describe_json(value) + ", expected a path without NUL characters");
    }
    return text;
}

Result<bool> decode_bool(const Json& value) {
    if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

Result<std::uint64_t> decode_u64(const Json& value) {
    // Must come first, because is_number_integer is also true for unsigned values. The parser
    // stores 2^64 as floating point, so it ends at the last line, as 0.0 does.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        // nlohmann stores non-negative integers as unsigned, so this one is negative.
        return fail("invalid value: " + describe_json(value) + ", expected u64");
    }
    return fail(invalid_type(value, "u64"));
}

Result<std::vector<std::string>> decode_string_list(const Json& value) {
    if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const Json& item : value) {
        // The reason describes the element: ["a", 5] gives "invalid type: integer `5`, expected a
        // string".
        if (!item.is_string()) return fail(invalid_type(item, "a string"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

Result<std::map<std::string, std::string>> decode_string_map(const Json& value) {
    if (!value.is_object()) return fail(invalid_type(value, "a map"));
    std::map<std::string, std::string> out;
    for (const auto& [key, item] : value.items()) {
        if (!item.is_string()) return fail(invalid_type(item, "a string"));
        out.emplace(key, item.get<std::string>());
    }
    return out;
}

}  // namespace colvane
