#pragma once
// Windows-1252 or Latin-1 text turned into UTF-8 a part at a time. Every byte becomes one to three
// bytes; a byte the code page leaves without a character is a failure that names its offset in
// the file. What each byte becomes is asked of iconv once, so that the text is iconv's to the byte.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "types/result.h"
#include "types/text_encoding.h"

namespace colvane {

class SingleByteDecoder {
public:
    // The most bytes one byte becomes.
    static constexpr std::size_t kMaxGrowth = 3;

    // REQUIRES: `encoding` is Windows1252 or Latin1. Fails with the decode error's text.
    static Result<SingleByteDecoder> open(TextEncoding encoding);

    // Decodes `bytes`, which stand at `offset` in the file, into `out` (room for kMaxGrowth bytes
    // a byte); answers the end of what was written, or the failure text.
    Result<char*> decode(std::string_view bytes, std::uint64_t offset, char* out) const;

private:
    struct Form {
        char bytes[kMaxGrowth] = {};
        std::uint8_t size = 0;  // 0: the byte stands for no character
    };

    explicit SingleByteDecoder(std::string label) : label_(std::move(label)) {}

    std::array<Form, 256> forms_{};
    std::string label_;  // "Windows-1252 decode error: ", say
};

}  // namespace colvane
