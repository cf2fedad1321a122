/*
 * Cuts the last component out of a path as a view and derives the file name and the lower-cased
 * extension from it. Both start from last_path_component and turn a missing component or invalid
 * UTF-8 into an empty string. The UTF-8 check has to come before to_lower, because next_code_point
 * reads continuation bytes without checking that they are there.
 */
#include "parse/file_name.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "parse/utf8.h"

namespace colvane {

namespace {

// Decodes one code point of valid UTF-8 at `s[i]` and advances i.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the length: 0xC3 is below 0xE0, so one more byte follows, and 0xC3
    // 0x89 becomes (3 << 6) | 9 = 0xC9.
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    ++i;
    for (int k = 0; k < extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

// Lower case of valid UTF-8 text. ASCII is mapped directly; other letters through the C library's
// Unicode case tables (the C.UTF-8 locale), which only the messages of odd extensions ever need.
std::string to_lower(std::string_view text) {
    // Made once, on the first call, and kept. If it cannot be made, letters beyond ASCII keep
    // their case.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = next_code_point(text, i);
        if (cp < 0x80) {
            out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
            continue;
        }
        if (unicode != static_cast<locale_t>(0)) {
            cp = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), unicode));
        }
        append_utf8(out, cp);
    }
    return out;
}

}  // namespace

std::optional<std::string_view> last_path_component(std::string_view path) {
    for (;;) {
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        if (path.empty()) return std::nullopt;
        const std::size_t slash = path.rfind('/');
        std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (last == ".") {
            if (slash == std::string_view::npos) return std::nullopt;
            // "a/b.csv/." is cut to "a/b.csv", and the next round finds "b.csv".
            path = path.substr(0, slash);
            continue;
        }
        if (last == "..") return std::nullopt;
        return last;
    }
}

std::string file_name_of(std::string_view path) {
    auto name = last_path_component(path);
    if (!name || validate_utf8(*name)) return {};
    return std::string(*name);
}

std::string lower_case_extension(std::string_view path) {
    auto name = last_path_component(path);
    if (!name) return {};
    const std::size_t dot = name->rfind('.');
    // ".csv" has no extension, while "a.tar.gz" gives "gz".
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string_view extension = name->substr(dot + 1);
    if (validate_utf8(extension)) return {};
    return to_lower(extension);
}

}  // namespace colvane
