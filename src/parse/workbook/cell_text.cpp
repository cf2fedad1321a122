/*
 * Turns a workbook cell into text by its kind, and maps error kinds to and from names.
 * cell_to_string() picks the one member that the kind makes meaningful and hands doubles to
 * write_number_text(), which works in a caller's fixed buffer.
 */
#include "parse/workbook/cell.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace colvane {

// The text is not null-terminated; only the returned length marks its end. For example, 1e21 gives
// a 1 followed by 21 zeros, and 0.1 gives "0.1".
std::size_t write_number_text(double value, char (&out)[kNumberTextMax]) {
    if (std::isnan(value)) {
        std::memcpy(out, "NaN", 3);
        return 3;
    }
    if (std::isinf(value)) {
        if (value > 0) {
            std::memcpy(out, "inf", 3);
            return 3;
        }
        std::memcpy(out, "-inf", 4);
        return 4;
    }
    // Handled apart because to_chars would write negative zero as "-0".
    if (value == 0) {  // also negative zero
        out[0] = '0';
        return 1;
    }
    // The shortest fixed form: whole numbers come out with their exact digits (no exponent,
    // no zero padding of a shortened digit string), fractions as the shortest round-trip text.
    auto result = std::to_chars(out, out + kNumberTextMax, value, std::chars_format::fixed);
    return static_cast<std::size_t>(result.ptr - out);
}

std::string_view error_kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Div0: return "Div0";
        case ErrorKind::NA: return "NA";
        case ErrorKind::Name: return "Name";
        case ErrorKind::Null: return "Null";
        case ErrorKind::Num: return "Num";
        case ErrorKind::Ref: return "Ref";
        case ErrorKind::Value: return "Value";
        case ErrorKind::GettingData: return "GettingData";
    }
    // Reached only by a value outside the enumerators.
    return "Value";
}

// Matches exactly, case included. The "#ERR:" texts of cell_to_string() are not recognised.
std::optional<ErrorKind> error_kind_from_display(std::string_view display) {
    if (display == "#DIV/0!") return ErrorKind::Div0;
    if (display == "#N/A") return ErrorKind::NA;
    if (display == "#NAME?") return ErrorKind::Name;
    if (display == "#NULL!") return ErrorKind::Null;
    if (display == "#NUM!") return ErrorKind::Num;
    if (display == "#REF!") return ErrorKind::Ref;
    if (display == "#VALUE!") return ErrorKind::Value;
    if (display == "#GETTING_DATA") return ErrorKind::GettingData;
    return std::nullopt;
}

std::string cell_to_string(const WorkbookCell& cell) {
    switch (cell.kind) {
        case CellKind::Empty: return {};
        case CellKind::Integer: return std::to_string(cell.integer);
        case CellKind::Number:
        // Dates and durations alike stay plain serial numbers: 45000.5 gives "45000.5".
        case CellKind::DateTimeSerial: {
            char buffer[kNumberTextMax];
            // Arguments are evaluated before the string is constructed, so the buffer is filled by
            // the time it is copied.
            return std::string(buffer, write_number_text(cell.number, buffer));
        }
        case CellKind::Text:
        case CellKind::DateTimeText:
        case CellKind::DurationText: return std::string(cell.text);
        case CellKind::Boolean: return cell.boolean ? "true" : "false";
        case CellKind::Error: return "#ERR:" + std::string(error_kind_name(cell.error));
    }
    return {};
}

}  // namespace colvane
