#pragma once
// Where the bytes that shape a delimited text (quote, delimiter, CR, LF) stand among 64 bytes, as
// one bit mask each, found with the widest vector instructions the processor has.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace colvane {

struct ByteMasks {
    std::uint64_t quote = 0, delimiter = 0, cr = 0, lf = 0;  // bit i: byte i is one
    bool operator==(const ByteMasks&) const = default;
};

using ByteMaskFinder = ByteMasks (*)(const char* bytes, char delimiter);

// The finder for this processor. It reads 64 bytes at `bytes`.
ByteMaskFinder byte_mask_finder();

// Every finder this processor can run, by name, the one every x86-64 has first (for tests:
// they must all agree).
std::vector<std::pair<std::string, ByteMaskFinder>> runnable_byte_mask_finders();

// The 64 bytes from `pos` of a text of `size` bytes: the text itself, or near its end a copy in
// `tail` padded with NULs, so that nothing past the text is read. REQUIRES: pos < size.
inline const char* block_bytes(const char* data, std::size_t size, std::size_t pos, char (&tail)[64]) {
    if (size - pos >= 64) return data + pos;
    std::memset(tail, 0, sizeof tail);
    std::memcpy(tail, data + pos, size - pos);
    return tail;
}

// The bits of the block at `pos` that stand for bytes of a text of `size` bytes.
inline std::uint64_t block_bits(std::size_t size, std::size_t pos) {
    return size - pos >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (size - pos)) - 1;
}

// The number of bits set, without relying on an instruction not every x86-64 has.
inline unsigned count_bits(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
}

}  // namespace colvane
