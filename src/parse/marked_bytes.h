#pragma once
// The positions of a few marked bytes (delimiter, quote, line ends) in a text, found 64 bytes at a
// time: a bit mask of one block is kept, and the next marked byte is its next set bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace colvane {

template <std::size_t N>
class MarkedBytes {
public:
    MarkedBytes(std::string_view text, std::array<char, N> marks)
        : data_(text.data()), size_(text.size()), marks_(marks) {}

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
        const std::size_t available = size_ - block;
        const char* bytes = data_ + block;
        alignas(16) char tail[64];
        if (available < 64) {
            // The last block: work on a copy so that nothing past the text is read.
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail, bytes, available);
            bytes = tail;
        }
        std::uint64_t mask = 0;
#if defined(__SSE2__)
        for (int i = 0; i < 4; ++i) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
            __m128i hits = _mm_setzero_si128();
            for (char mark : marks_) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(mark)));
            mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * i);
        }
#else
        for (int i = 0; i < 64; ++i) {
            bool hit = false;
            for (char mark : marks_) hit |= bytes[i] == mark;
            mask |= static_cast<std::uint64_t>(hit) << i;
        }
#endif
        if (available < 64) mask &= (std::uint64_t{1} << available) - 1;
        return mask;
    }

    const char* data_;
    std::size_t size_;
    std::array<char, N> marks_;
    std::size_t block_ = static_cast<std::size_t>(-1);  // start of the block `mask_` describes
    std::uint64_t mask_ = 0;                             // bit i: byte block_+i is marked
};

}  // namespace colvane
