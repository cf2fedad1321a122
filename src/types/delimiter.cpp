/*
 * Accepts a user-named field separator in two steps: the JSON value must be a string, then its
 * text must pass the one-character test.
 */
#include "types/delimiter.h"

#include "types/json_decode.h"

namespace colvane {

std::optional<char> delimiter_named(std::string_view text) {
    if (text.size() != 1) return std::nullopt;
    // Where char is signed, byte 0xE9 would be negative and pass the 0x80 comparison.
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (c == 0 || c >= 0x80 || c == '"' || c == '\r' || c == '\n') return std::nullopt;
    return text[0];
}

Result<char> decode_delimiter(const Json& value) {
    auto text = decode_string(value);
    if (!text) return fail(std::move(text).error());
    if (auto delimiter = delimiter_named(*text)) return *delimiter;
    return fail("invalid delimiter " + value.dump() +
                ", expected one ASCII character other than a quote or a line break");
}

}  // namespace colvane
