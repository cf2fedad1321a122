#pragma once
// Strict UTF-8 validation.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace colvane {

// The first invalid position of `bytes` as a description, or nothing when all of it is valid.
// At the first bad position I, N is the length of the longest prefix of a well-formed sequence
// found there (1 to 3): "invalid utf-8 sequence of N bytes from index I"; when the bytes end
// inside such a prefix: "incomplete utf-8 byte sequence from index I".
std::optional<std::string> validate_utf8(std::string_view bytes);
// The same for a piece of a longer text that starts at index `first_index` of it: the index in the
// description counts from the start of the whole text. With `more_follows`, the text goes on after
// the piece: a sequence cut off by the piece's end is no failure (yet).
std::optional<std::string> validate_utf8(std::string_view bytes, std::size_t first_index, bool more_follows = false);

// Every whole-text check this processor can run, by name, the byte-at-a-time one first (for
// tests: they must all agree). Each answers whether the text is valid UTF-8.
std::vector<std::pair<std::string, bool (*)(std::string_view)>> runnable_utf8_checks();

// Appends the UTF-8 bytes of the code point `code` (at most 0x10FFFF).
void append_utf8(std::string& out, std::uint32_t code);

}  // namespace colvane
