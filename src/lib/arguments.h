#pragma once
// The arguments object of one command call, parsed from its JSON text.
#include <map>
#include <string>
#include <string_view>

#include "types/json.h"
#include "types/result.h"

namespace colvane {

struct Arguments {
    Json object;  // always a JSON object
    // For each top-level argument whose value holds an object with a key given twice: that key.
    // JSON parsers keep only one of the two values, so the repetition is noted while parsing.
    std::map<std::string, std::string> repeated_key_in;
};

// Parses the text of an arguments object. Fails when the text is not JSON, not an object, or
// nested deeper than max_json_depth.
Result<Arguments> parse_arguments(std::string_view text);

}  // namespace colvane
