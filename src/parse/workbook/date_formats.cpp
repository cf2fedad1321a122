/*
 * Sorts number formats into plain, date/time and duration, either by built-in id or by scanning
 * the text of a format code. The two functions are independent and keep no state.
 */
#include "parse/workbook/date_formats.h"

namespace colvane {

NumberFormatClass classify_builtin_format(std::uint32_t id) {
    // Tested first because 46 also falls in the 45-47 range below.
    if (id == 46) return NumberFormatClass::Duration;
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58)) {
        return NumberFormatClass::DateTime;
    }
    return NumberFormatClass::Plain;
}

NumberFormatClass classify_format_code(std::string_view code) {
    bool date = false;
    bool duration = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        switch (c) {
            case '"': {  // quoted literal text
                std::size_t close = code.find('"', i + 1);
                i = close == std::string_view::npos ? code.size() : close;
                break;
            }
            case '\\':  // escaped character
            case '_':   // space the width of the next character
            case '*':   // fill with the next character
                ++i;
                break;
            case '[': {  // colour, condition, locale, or an elapsed-time token
                std::size_t close = code.find(']', i + 1);
                std::string_view inside = code.substr(i + 1, close == std::string_view::npos ? code.npos : close - i - 1);
                // An elapsed-time token is one letter repeated: [h] and [mm] count, while [Red]
                // and [$-409] mix characters and are passed over.
                if (!inside.empty() && inside.find_first_not_of(inside[0]) == std::string_view::npos) {
                    char t = static_cast<char>(inside[0] | 0x20);
                    if (t == 'h' || t == 'm' || t == 's') duration = true;
                }
                i = close == std::string_view::npos ? code.size() : close;
                break;
            }
            case ';':  // only the first section decides
                // break leaves only the switch, so moving the index to the end is what stops the
                // loop.
                i = code.size();
                break;
            default:
                switch (c | 0x20) {
                    case 'd': case 'm': case 'y': case 'h': case 's': date = true; break;
                    default: break;
                }
        }
    }
    // Duration wins over date: in [h]:mm the bracket sets duration and the mm after it sets date.
    if (duration) return NumberFormatClass::Duration;
    return date ? NumberFormatClass::DateTime : NumberFormatClass::Plain;
}

}  // namespace colvane
