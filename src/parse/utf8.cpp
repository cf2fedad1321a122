#include "parse/utf8.h"

#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstdint>
#include <cstring>

namespace colvane {

namespace {

// Length of the ASCII run at the start of [p, end). Sixteen bytes at a time: SSE2 is always
// present on x86-64.
std::size_t ascii_run(const unsigned char* p, const unsigned char* end) {
    const unsigned char* start = p;
    while (end - p >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int mask = _mm_movemask_epi8(block);
        if (mask != 0) return static_cast<std::size_t>(p - start) + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        p += 16;
    }
    while (p < end && *p < 0x80) ++p;
    return static_cast<std::size_t>(p - start);
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

std::string invalid(std::size_t length, std::size_t index) {
    return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " + std::to_string(index);
}

std::string incomplete(std::size_t index) {
    return "incomplete utf-8 byte sequence from index " + std::to_string(index);
}

// The byte-at-a-time reading: where the text first breaks, described.
std::optional<std::string> first_invalid(std::string_view bytes, std::size_t first_index, bool more_follows) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = begin + bytes.size();
    const unsigned char* p = begin;
    while (p < end) {
        p += ascii_run(p, end);
        if (p >= end) break;
        const std::size_t index = first_index + static_cast<std::size_t>(p - begin);
        const unsigned char lead = *p;
        std::size_t width;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            width = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            width = 3;
            if (lead == 0xE0) lo = 0xA0;  // no overlong forms
            if (lead == 0xED) hi = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            width = 4;
            if (lead == 0xF0) lo = 0x90;  // no overlong forms
            if (lead == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
        } else {
            return invalid(1, index);
        }
        // Bytes 2..width: the first failing one ends the well-formed prefix.
        for (std::size_t k = 1; k < width; ++k) {
            if (p + k >= end) return more_follows ? std::nullopt : std::optional(incomplete(index));
            const unsigned char b = p[k];
            const bool ok = (k == 1) ? (b >= lo && b <= hi) : is_continuation(b);
            if (!ok) return invalid(k, index);
        }
        p += width;
    }
    return std::nullopt;
}

bool plain_check(std::string_view bytes) { return !first_invalid(bytes, 0, false); }

#if defined(__x86_64__)
// Whether `bytes` is valid UTF-8, 32 bytes at a time (Keiser and Lemire, "Validating UTF-8 in less
// than one instruction per byte", 2021). Each byte is checked against the byte before it by three
// table lookups, one per nibble (the previous byte's high and low nibbles, its own high nibble),
// whose results are ANDed: a bit left set names a rule the pair breaks. The third and fourth bytes
// of a sequence are continuations that must follow a continuation: they are told from the lead two
// or three bytes back. The last block is padded with at least one zero byte, so a sequence cut off
// by the text's end breaks the rule that a lead is followed by a continuation.
namespace rule {
constexpr char too_short = 1 << 0;       // a lead, then no continuation
constexpr char too_long = 1 << 1;        // a continuation after an ASCII byte
constexpr char overlong_3 = 1 << 2;      // E0 80..9F
constexpr char too_large = 1 << 3;       // F4 90..BF, F5..FF
constexpr char surrogate = 1 << 4;       // ED A0..BF
constexpr char overlong_2 = 1 << 5;      // C0, C1
constexpr char too_large_1000 = 1 << 6;  // F5..FF 80..8F
constexpr char overlong_4 = 1 << 6;      // F0 80..8F
constexpr char two_continuations = static_cast<char>(1 << 7);  // allowed only where the lead asks for them
constexpr char carry = too_short | too_long | two_continuations;
}  // namespace rule

// A table of 16 bytes for _mm256_shuffle_epi8, which looks up within each 16-byte half.
__attribute__((target("avx2"), always_inline)) inline __m256i table(char b0, char b1, char b2, char b3, char b4,
                                                                    char b5, char b6, char b7, char b8, char b9,
                                                                    char b10, char b11, char b12, char b13, char b14,
                                                                    char b15) {
    return _mm256_setr_epi8(b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15, b0, b1, b2, b3, b4,
                            b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15);
}

// The bytes of `input` moved on by `n` (1 to 3), the last `n` bytes of `previous` in front.
template <int n>
__attribute__((target("avx2"), always_inline)) inline __m256i before(__m256i input, __m256i previous) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - n);
}

// The rules' tables and what one block hands the next.
struct Utf8Blocks {
    __m256i first_high, first_low, second_high;
    __m256i error, previous;
    __m256i incomplete;  // the previous block ends inside a sequence

    __attribute__((target("avx2"))) Utf8Blocks() {
        using namespace rule;
        first_high = table(too_long, too_long, too_long, too_long, too_long, too_long, too_long, too_long,
                           two_continuations, two_continuations, two_continuations, two_continuations,
                           too_short | overlong_2, too_short, too_short | overlong_3 | surrogate,
                           too_short | too_large | too_large_1000 | overlong_4);
        constexpr char large = carry | too_large | too_large_1000;
        first_low = table(carry | overlong_3 | overlong_2 | overlong_4, carry | overlong_2, carry, carry,
                          carry | too_large, large, large, large, large, large, large, large, large, large | surrogate,
                          large, large);
        constexpr char continuation = too_long | overlong_2 | two_continuations;
        second_high = table(too_short, too_short, too_short, too_short, too_short, too_short, too_short, too_short,
                            continuation | overlong_3 | too_large_1000 | overlong_4,
                            continuation | overlong_3 | too_large, continuation | surrogate | too_large,
                            continuation | surrogate | too_large, too_short, too_short, too_short, too_short);
        error = previous = incomplete = _mm256_setzero_si256();
    }

    __attribute__((target("avx2"), always_inline)) inline void check(__m256i input) {
        if (_mm256_movemask_epi8(input) == 0) {
            error = _mm256_or_si256(error, incomplete);
            incomplete = _mm256_setzero_si256();
            previous = input;
            return;
        }
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const __m256i prev1 = before<1>(input, previous);
        const __m256i found = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(first_high, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                             _mm256_shuffle_epi8(first_low, _mm256_and_si256(prev1, nibble))),
            _mm256_shuffle_epi8(second_high, _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble)));
        const __m256i third = _mm256_subs_epu8(before<2>(input, previous), _mm256_set1_epi8(0xE0 - 0x80));
        const __m256i fourth = _mm256_subs_epu8(before<3>(input, previous), _mm256_set1_epi8(0xF0 - 0x80));
        const __m256i must_continue = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(-128));
        error = _mm256_or_si256(error, _mm256_xor_si256(must_continue, found));
        // Bytes at or above these in the last three places start a sequence that goes on past them.
        const __m256i last_whole = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                    static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1),
                                                    static_cast<char>(0xC0 - 1));
        incomplete = _mm256_subs_epu8(input, last_whole);
        previous = input;
    }
};

__attribute__((target("avx2"))) bool avx2_check(std::string_view bytes) {
    Utf8Blocks blocks;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= 32; p += 32, left -= 32) blocks.check(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    alignas(32) char tail[32] = {};
    if (left > 0) std::memcpy(tail, p, left);
    blocks.check(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));  // its last byte is a zero
    return _mm256_testz_si256(blocks.error, blocks.error) != 0;
}
#endif

}  // namespace

std::vector<std::pair<std::string, bool (*)(std::string_view)>> runnable_utf8_checks() {
    std::vector<std::pair<std::string, bool (*)(std::string_view)>> checks{{"plain", plain_check}};
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) checks.emplace_back("avx2", avx2_check);
#endif
    return checks;
}

std::optional<std::string> validate_utf8(std::string_view bytes) { return validate_utf8(bytes, 0); }

std::optional<std::string> validate_utf8(std::string_view bytes, std::size_t first_index, bool more_follows) {
    // Most text is valid: checked fast, and read again for where it breaks only when it does.
    static const auto check = runnable_utf8_checks().back().second;
    if (check != plain_check && check(bytes)) return std::nullopt;
    return first_invalid(bytes, first_index, more_follows);
}

void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace colvane
