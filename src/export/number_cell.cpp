#include "export/number_cell.h"

#include <charconv>
#include <cstddef>

#include "parse/workbook/cell.h"

namespace colvane {

namespace {

constexpr std::size_t kMaxSignificantDigits = 15;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The plain form alone: sign, digits, fraction, leading zeros and the count of significant digits.
bool has_plain_form(std::string_view text) {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    const std::size_t integer_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    const std::size_t integer_digits = i - integer_start;
    if (integer_digits == 0) return false;
    if (integer_digits > 1 && text[integer_start] == '0') return false;
    if (i < text.size()) {
        if (text[i] != '.') return false;
        const std::size_t fraction_start = ++i;
        while (i < text.size() && is_digit(text[i])) ++i;
        if (i == fraction_start || i != text.size()) return false;
    }
    // Significant digits run from the first non-zero digit to the last digit.
    std::size_t significant = 0;
    bool started = false;
    for (std::size_t k = integer_start; k < text.size(); ++k) {
        if (text[k] == '.') continue;
        started = started || text[k] != '0';
        if (started) ++significant;
    }
    return significant <= kMaxSignificantDigits;
}

}  // namespace

bool writes_as_number(std::string_view text) {
    if (!has_plain_form(text)) return false;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return false;  // beyond a double's range
    char back[kNumberTextMax];
    return std::string_view(back, write_number_text(value, back)) == text;
}

}  // namespace colvane
