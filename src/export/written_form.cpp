#include "export/written_form.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace colvane {

WrittenForm::WrittenForm(std::string_view text, char delimiter)
    : data_(text.data()), size_(text.size()), delimiter_(delimiter) {}

std::uint64_t WrittenForm::block_mask(std::size_t block) const {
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
    const __m128i delimiter = _mm_set1_epi8(delimiter_);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (int i = 0; i < 4; ++i) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, delimiter), _mm_cmpeq_epi8(chunk, quote)),
                                          _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * i);
    }
#else
    for (int i = 0; i < 64; ++i) {
        const char c = bytes[i];
        mask |= static_cast<std::uint64_t>(c == delimiter_ || c == '"' || c == '\r' || c == '\n') << i;
    }
#endif
    if (available < 64) mask &= (std::uint64_t{1} << available) - 1;
    return mask;
}

std::size_t WrittenForm::find(std::size_t pos) {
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

bool WrittenForm::read(std::size_t start, std::vector<std::string_view>& fields, std::size_t& end) {
    fields.clear();
    std::size_t p = start;
    for (;;) {
        std::size_t stop;  // the byte after the field
        if (p < size_ && data_[p] == '"') {
            bool needs_quotes = false;  // the writer quotes only what holds one of the four
            std::size_t q = p + 1;
            for (;;) {
                const std::size_t hit = find(q);
                if (hit >= size_) return false;  // never closed here: maybe in the next piece
                if (data_[hit] != '"') {
                    needs_quotes = true;  // the delimiter, CR or LF inside
                    q = hit + 1;
                } else if (hit + 1 < size_ && data_[hit + 1] == '"') {
                    needs_quotes = true;  // a doubled quote
                    q = hit + 2;
                } else {
                    stop = hit + 1;
                    break;
                }
            }
            if (!needs_quotes || stop >= size_) return false;
        } else {
            stop = find(p);
            if (stop >= size_) return false;
        }
        fields.emplace_back(data_ + p, stop - p);
        if (data_[stop] == '\n') {
            end = stop;
            return true;
        }
        if (data_[stop] != delimiter_) return false;  // a quote or CR in the field, or text after its closing quote
        p = stop + 1;
    }
}

}  // namespace colvane
