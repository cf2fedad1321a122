/*
 * Compares 64 bytes at once with the quote, the delimiter, CR and LF, giving one 64-bit mask for
 * each, where bit i stands for bytes[i]. On x86-64 the list of finders grows from SSE2 to wider
 * instructions as the CPU allows, elsewhere it holds a plain loop, and byte_mask_finder takes the
 * last entry. A finder reads all 64 bytes whatever they hold, so that many must be readable; no
 * alignment is needed.
 */
#include "parse/byte_masks.h"

#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace colvane {

namespace {

#if defined(__x86_64__)
ByteMasks sse2_masks(const char* bytes, char delimiter) {
    const __m128i quote = _mm_set1_epi8('"'), delim = _mm_set1_epi8(delimiter), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n');
    ByteMasks m;
    for (int i = 0; i < 4; ++i) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
        const auto bits = [&](__m128i mark) {
            // Widened to 64 bits before the shift, because shifts by 32 and 48 do not fit a 32-bit
            // value. A match at byte 5 of chunk 2 sets bit 16 * 2 + 5 = 37.
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, mark))))
                   << (16 * i);
        };
        m.quote |= bits(quote);
        m.delimiter |= bits(delim);
        m.cr |= bits(cr);
        m.lf |= bits(lf);
    }
    return m;
}

__attribute__((target("avx2"))) std::uint64_t avx2_bits(__m256i low, __m256i high, char mark) {
    const __m256i wanted = _mm256_set1_epi8(mark);
    // The move mask is a signed int, negative when byte 31 matches; without the unsigned cast,
    // widening it would also set bits 32 to 63.
    const auto low_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)));
    const auto high_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)));
    return low_bits | (static_cast<std::uint64_t>(high_bits) << 32);
}

// The target attribute allows AVX2 in this function alone, so it may be called only after the CPU
// check. The masks are filled by position and must keep the member order of ByteMasks.
__attribute__((target("avx2"))) ByteMasks avx2_masks(const char* bytes, char delimiter) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
    return {avx2_bits(low, high, '"'), avx2_bits(low, high, delimiter), avx2_bits(low, high, '\r'),
            avx2_bits(low, high, '\n')};
}

// The byte compare yields a 64-bit mask directly, so there are no halves to join.
__attribute__((target("avx512bw"))) ByteMasks avx512_masks(const char* bytes, char delimiter) {
    const __m512i chunk = _mm512_loadu_si512(bytes);
    return {_mm512_cmpeq_epi8_mask(chunk, _mm512_set1_epi8('"')), _mm512_cmpeq_epi8_mask(chunk, _mm512_set1_epi8(delimiter)),
            _mm512_cmpeq_epi8_mask(chunk, _mm512_set1_epi8('\r')), _mm512_cmpeq_epi8_mask(chunk, _mm512_set1_epi8('\n'))};
}
#else
ByteMasks plain_masks(const char* bytes, char delimiter) {
    ByteMasks m;
    for (int i = 0; i < 64; ++i) {
        // The 1 is 64 bits wide because i goes up to 63.
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (bytes[i] == '"') m.quote |= bit;
        if (bytes[i] == delimiter) m.delimiter |= bit;
        if (bytes[i] == '\r') m.cr |= bit;
        if (bytes[i] == '\n') m.lf |= bit;
    }
    return m;
}
#endif

}  // namespace

std::vector<std::pair<std::string, ByteMaskFinder>> runnable_byte_mask_finders() {
#if defined(__x86_64__)
    // SSE2 belongs to every x86-64 CPU, so it needs no check and the list is never empty, which
    // the back() in byte_mask_finder relies on. Wider finders must be added after narrower ones.
    std::vector<std::pair<std::string, ByteMaskFinder>> finders{{"sse2", sse2_masks}};
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) finders.emplace_back("avx2", avx2_masks);
    if (__builtin_cpu_supports("avx512bw")) finders.emplace_back("avx512bw", avx512_masks);
    return finders;
#else
    return {{"plain", plain_masks}};
#endif
}

ByteMaskFinder byte_mask_finder() {
    // Initialised on the first call only, so later calls skip the CPU checks and the building of
    // the list.
    static const ByteMaskFinder widest = runnable_byte_mask_finders().back().second;
    return widest;
}

}  // namespace colvane
