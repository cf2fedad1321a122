/*
 * Bounds the nesting of JSON text with a flat scan before the parser builds any value from it, and
 * turns parser exceptions into returned reasons.
 */
#include "types/json_text.h"

namespace colvane {

std::optional<std::string> json_nesting_error(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;  // the escaped character cannot end the string
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With limit 2, "[[[" is refused at its third bracket.
            if (++depth > limit) return "nested more than " + std::to_string(limit) + " levels deep";
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth is unsigned, so a stray closing bracket must not take it below zero; the
            // parser reports such text.
            --depth;
        }
    }
    return std::nullopt;
}

Result<Json> parse_json(std::string_view text, std::size_t limit) {
    if (auto too_deep = json_nesting_error(text, limit)) return fail(std::move(*too_deep));
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        return fail(e.what());
    }
}

}  // namespace colvane
