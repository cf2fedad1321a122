/*
 * Scans UTF-8 text one character at a time and stops at the first that is not white space:
 * is_blank decodes the code point and is_white_space judges it.
 */
#include "parse/white_space.h"

namespace colvane {

namespace {

bool is_white_space(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

}  // namespace

bool is_blank(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned b = p[i];
        if (b < 0x80) {
            if (!is_white_space(b)) return false;
            ++i;
            continue;
        }
        // Every white space character beyond ASCII is two or three bytes long.
        char32_t cp;
        // The masks strip the marker bits without checking them, which relies on valid UTF-8: C2
        // A0 gives (2 << 6) | 0x20 = 0xA0.
        if (b >= 0xC0 && b < 0xE0 && i + 1 < n) {
            cp = ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
            i += 2;
        } else if (b >= 0xE0 && b < 0xF0 && i + 2 < n) {
            cp = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            i += 3;
        } else {
            // Four-byte characters and sequences cut off by the end count as not blank.
            return false;
        }
        if (!is_white_space(cp)) return false;
    }
    return true;
}

}  // namespace colvane
