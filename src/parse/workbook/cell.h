#pragma once
// One workbook cell as a reader reports it, and the rule that turns it into text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace colvane {

enum class CellKind : std::uint8_t {
    Empty,           // no value
    Integer,         // whole number stored as an integer (XLS RK records)
    Number,          // 64-bit floating point
    Text,            // string cells: shared, inline, formula results
    Boolean,
    DateTimeSerial,  // a number whose format is a date, time or duration format
    DateTimeText,    // ISO 8601 date stored as text (ODS dates, XLSX `d` cells)
    DurationText,    // ISO 8601 duration (ODS time cells)
    Error,
};

enum class ErrorKind : std::uint8_t { Div0, NA, Name, Null, Num, Ref, Value, GettingData };

// A plain record: only the member that matches `kind` is meaningful. `text` is a view into
// storage owned by the reader.
struct WorkbookCell {
    CellKind kind = CellKind::Empty;
    bool boolean = false;
    bool is_duration = false;  // DateTimeSerial only: an elapsed-time format rather than a date
    ErrorKind error = ErrorKind::Value;
    std::int64_t integer = 0;
    double number = 0;  // Number and DateTimeSerial
    std::string_view text;  // Text, DateTimeText, DurationText
};

// The cell's text: integers and numbers in plain decimal notation (whole numbers with their
// exact digits, others as the shortest text that reads back to the same double), booleans as
// "true"/"false", errors as "#ERR:" + kind name, date serials as their number.
std::string cell_to_string(const WorkbookCell& cell);

// Longest text of a double in plain notation: 309 integer digits, or "-0." + 323 zeros + 17 digits.
inline constexpr std::size_t kNumberTextMax = 352;

// Writes the plain-notation text of `value` into `out` and returns its length.
std::size_t write_number_text(double value, char (&out)[kNumberTextMax]);

// "Div0", "NA", ...
std::string_view error_kind_name(ErrorKind kind);

// The kind of an error as a sheet shows it ("#DIV/0!", "#N/A", ...); nothing for other texts.
std::optional<ErrorKind> error_kind_from_display(std::string_view display);

}  // namespace colvane
