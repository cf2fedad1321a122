#include "parse/utf8.h"

#include <emmintrin.h>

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

}  // namespace

std::optional<std::string> validate_utf8(std::string_view bytes) { return validate_utf8(bytes, 0); }

std::optional<std::string> validate_utf8(std::string_view bytes, std::size_t first_index) {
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
            if (p + k >= end) return incomplete(index);
            const unsigned char b = p[k];
            const bool ok = (k == 1) ? (b >= lo && b <= hi) : is_continuation(b);
            if (!ok) return invalid(k, index);
        }
        p += width;
    }
    return std::nullopt;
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
