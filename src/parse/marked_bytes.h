#pragma once
// The positions of the bytes that end a field (the delimiter, CR and LF) in a text, found 64 bytes
// at a time: a bit mask of one block is kept, and the next marked byte is its next set bit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parse/byte_masks.h"

namespace colvane {

class MarkedBytes {
public:
    // REQUIRES: `delimiter` is neither CR nor LF.
    MarkedBytes(std::string_view text, char delimiter)
        : data_(text.data()), size_(text.size()), delimiter_(delimiter), find_masks_(byte_mask_finder()) {}

    // The first marked byte at or after `pos`, or the text's size.
    std::size_t find(std::size_t pos) {
        while (pos < size_) {
            const std::size_t block = pos & ~std::size_t{63};
            if (block != block_) {
                mask_ = block_mask(block);
                block_ = block;
            }
            const std::uint64_t ahead = mask_ & (~std::uint64_t{0} << (pos - block));
            if (ahead != 0) return block + static_cast<std::size_t>(__builtin_ctzll(ahead));
            pos = block + 64;
        }
        return size_;
    }

private:
    std::uint64_t block_mask(std::size_t block) const {
        char tail[64];
        const ByteMasks m = find_masks_(block_bytes(data_, size_, block, tail), delimiter_);
        return (m.delimiter | m.cr | m.lf) & block_bits(size_, block);
    }

    const char* data_;
    std::size_t size_;
    char delimiter_;
    ByteMaskFinder find_masks_;
    std::size_t block_ = static_cast<std::size_t>(-1);  // start of the block `mask_` describes
    std::uint64_t mask_ = 0;                             // bit i: byte block_+i is marked
};

}  // namespace colvane
