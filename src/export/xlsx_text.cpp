/*
 * Turns cell text into XML content and answers the small questions the sheet's markup depends on.
 * The conversion looks up each byte's class and lets a run of unchanged bytes grow until one must
 * be replaced; the run is then copied in one piece, followed by the replacement. Multibyte
 * characters are decoded first, so that valid ones can stay in the run.
 */
#include "export/xlsx_text.h"

#include <array>
#include <cstdint>

namespace colvane {

namespace {

// What a byte of cell text asks for.
enum ByteClass : std::uint8_t {
    kPlain,       // copied as it is
    kMarkup,      // & < >
    kControl,     // a C0 control XML cannot hold, or a carriage return
    kUnderscore,  // may start a literal "_xHHHH_"
    kMultibyte,   // the lead (or a stray continuation) byte of a UTF-8 sequence
};

// Bytes not set here are `kPlain` because the array starts zeroed and `kPlain` is the enum's first
// value. Tab and line feed are set back after the control loop; carriage return stays a control.
constexpr std::array<ByteClass, 256> make_classes() {
    std::array<ByteClass, 256> classes{};
    for (int c = 0; c < 0x20; ++c) classes[c] = kControl;
    classes['\t'] = kPlain;
    classes['\n'] = kPlain;
    classes['&'] = kMarkup;
    classes['<'] = kMarkup;
    classes['>'] = kMarkup;
    classes['_'] = kUnderscore;
    for (int c = 0x80; c < 0x100; ++c) classes[c] = kMultibyte;
    return classes;
}
constexpr std::array<ByteClass, 256> kClasses = make_classes();

constexpr char kHex[] = "0123456789ABCDEF";

// Writes exactly four hex digits, so `code` must fit 16 bits: 0x0D gives "_x000D_".
void append_escape(std::string& out, std::uint32_t code) {
    char escape[7] = {'_', 'x', kHex[(code >> 12) & 15], kHex[(code >> 8) & 15], kHex[(code >> 4) & 15], kHex[code & 15], '_'};
    out.append(escape, sizeof escape);
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The caller has already found the underscore at `at`. The size test comes first and guards the
// reads of the six bytes after it.
bool literal_escape_at(std::string_view text, std::size_t at) {
    return at + 7 <= text.size() && text[at + 1] == 'x' && is_hex(text[at + 2]) && is_hex(text[at + 3]) &&
           is_hex(text[at + 4]) && is_hex(text[at + 5]) && text[at + 6] == '_';
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at `at` (2 to 4) and its code point, or 0 when the
// bytes there are not one (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut).
std::size_t utf8_sequence(std::string_view text, std::size_t at, std::uint32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // Leads 0xC0 and 0xC1 could only start overlong forms, so two-byte sequences need no range
    // check below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if (!continuation(byte(k))) return 0;
        code = (code << 6) | (byte(k) & 0x3F);
    }
    // The bytes ED A0 80 decode to 0xD800, a surrogate, and E0 80 80 to 0, an overlong form; both
    // have well-formed continuation bytes and are caught only here.
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
        return 0;
    }
    return length;
}

}  // namespace

void append_xlsx_text(std::string& out, std::string_view text) {
    std::size_t plain_from = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const ByteClass kind = kClasses[c];
        if (kind == kPlain) {
            ++at;
            continue;
        }
        std::size_t next = at + 1;
        switch (kind) {
            case kMarkup:
                out.append(text.substr(plain_from, at - plain_from));
                out.append(c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;");
                break;
            case kControl:
                out.append(text.substr(plain_from, at - plain_from));
                append_escape(out, c);
                break;
            case kUnderscore:
                if (!literal_escape_at(text, at)) {
                    // `plain_from` stays put, so the underscore is copied with the run around it.
                    at = next;
                    continue;
                }
                out.append(text.substr(plain_from, at - plain_from));
                // Only the underscore is replaced, and the scan goes on at the "x": "_x0041_"
                // becomes "_x005F_x0041_". The closing underscore is then tested too, as it may
                // start another escape.
                append_escape(out, '_');
                break;
            default: {
                std::uint32_t code = 0;
                const std::size_t length = utf8_sequence(text, at, code);
                if (length != 0 && code != 0xFFFE && code != 0xFFFF) {
                    at += length;  // an ordinary character: stays in the plain run
                    continue;
                }
                out.append(text.substr(plain_from, at - plain_from));
                if (length == 0) {
                    // `next` is still one byte on, so each bad byte is judged by itself: a text
                    // ending in E2 82 gets two replacement characters.
                    out.append("\xEF\xBF\xBD");
                } else {
                    append_escape(out, code);
                    next = at + length;
                }
            }
        }
        at = next;
        plain_from = next;
    }
    // Copies the run after the last replacement, or the whole text if there was none.
    out.append(text.substr(plain_from));
}

bool needs_preserved_space(std::string_view text) {
    if (text.empty()) return false;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    return space(text.front()) || space(text.back());
}

// Counts the bytes that start a character: a two-byte "é" adds one.
std::size_t xlsx_text_length(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) count += !continuation(c);
    return count;
}

// The letters have no zero digit, hence the `n - 1` in each step. Column 27 starts with n = 28: 27
// % 26 gives "B", then n = 1 gives "A", making "AB".
std::string column_letters(std::size_t column) {
    std::string letters;
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

}  // namespace colvane
