/*
 * Pins down how a workbook cell becomes text and how number formats are sorted into plain, date
 * and duration. The cell tests build a WorkbookCell by hand, setting the kind and the field that
 * goes with it, and compare the result of cell_to_string exactly. Error cells first pass through
 * error_kind_from_display, so that lookup and the printed name are checked together. The format
 * tests call the two classifiers directly, one by builtin id and one by format code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "parse/workbook/cell.h"
#include "parse/workbook/date_formats.h"

namespace colvane {
namespace {

WorkbookCell number(double value, CellKind kind = CellKind::Number) {
    WorkbookCell cell;
    cell.kind = kind;
    cell.number = value;
    return cell;
}

TEST(CellToString, NumbersInPlainNotation) {
    struct Case {
        double value;
        const char* text;
    };
    // Whole numbers print every digit of the stored double, so 1e23 gives 99999999999999991611392,
    // the nearest double. Fractions print the shortest digits that read back to the same double:
    // 0.1 stays "0.1", while 0.1 + 0.2 needs 17 digits. Negative zero loses its sign, but -0.5
    // keeps it.
    const Case cases[] = {
        {3.0, "3"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {12.0, "12"},
        {12.5, "12.5"},
        {-0.0, "0"},
        {-7.25, "-7.25"},
        {-0.5, "-0.5"},
        {1e-7, "0.0000001"},
        {1e20, "100000000000000000000"},
        {std::ldexp(1.0, 70), "1180591620717411303424"},
        {std::ldexp(1.0, 53) + 2, "9007199254740994"},
        {1e23, "99999999999999991611392"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(cell_to_string(number(c.value)), c.text) << c.text;
}

TEST(CellToString, ExtremeMagnitudesFitTheBuffer) {
    std::string largest = cell_to_string(number(std::numeric_limits<double>::max()));
    EXPECT_EQ(largest.size(), 309u);
    EXPECT_TRUE(largest.starts_with("17976931348623157"));
    // The smallest denormal is about 4.94e-324, whose shortest form is the single digit 5 in
    // decimal place 324. With "-0." and 323 zeros before it, the text is 327 characters long,
    // longer than the 309 digits of the largest double.
    std::string smallest = cell_to_string(number(-std::numeric_limits<double>::denorm_min()));
    EXPECT_EQ(smallest, "-0." + std::string(323, '0') + "5");
}

TEST(CellToString, DateSerialsAreTheirNumber) {
    EXPECT_EQ(cell_to_string(number(2, CellKind::DateTimeSerial)), "2");
    EXPECT_EQ(cell_to_string(number(2.75, CellKind::DateTimeSerial)), "2.75");
    EXPECT_EQ(cell_to_string(number(45306.75, CellKind::DateTimeSerial)), "45306.75");
}

TEST(CellToString, OtherKinds) {
    WorkbookCell integer;
    integer.kind = CellKind::Integer;
    integer.integer = 42;
    EXPECT_EQ(cell_to_string(integer), "42");
    integer.integer = -7;
    EXPECT_EQ(cell_to_string(integer), "-7");
    // The minimum has no positive counterpart in 64 bits, so formatting that negates the value
    // first would overflow here.
    integer.integer = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(cell_to_string(integer), "-9223372036854775808");

    WorkbookCell boolean;
    boolean.kind = CellKind::Boolean;
    boolean.boolean = true;
    EXPECT_EQ(cell_to_string(boolean), "true");
    boolean.boolean = false;
    EXPECT_EQ(cell_to_string(boolean), "false");

    // The surrounding spaces must survive: these kinds return their text unchanged, with no
    // trimming or date parsing.
    for (CellKind kind : {CellKind::Text, CellKind::DateTimeText, CellKind::DurationText}) {
        WorkbookCell text;
        text.kind = kind;
        text.text = "  2024-01-15T18:00:00 ";
        EXPECT_EQ(cell_to_string(text), "  2024-01-15T18:00:00 ");
    }
    EXPECT_EQ(cell_to_string(WorkbookCell{}), "");
}

TEST(CellToString, ErrorsByKindName) {
    struct Case {
        const char* display;
        const char* text;
    };
    const Case cases[] = {
        {"#DIV/0!", "#ERR:Div0"}, {"#N/A", "#ERR:NA"},     {"#NAME?", "#ERR:Name"},
        {"#NULL!", "#ERR:Null"},  {"#NUM!", "#ERR:Num"},   {"#REF!", "#ERR:Ref"},
        {"#VALUE!", "#ERR:Value"}, {"#GETTING_DATA", "#ERR:GettingData"},
    };
    for (const Case& c : cases) {
        auto kind = error_kind_from_display(c.display);
        // Stops the test before the dereference below, since reading an empty optional is
        // undefined.
        ASSERT_TRUE(kind.has_value()) << c.display;
        WorkbookCell cell;
        cell.kind = CellKind::Error;
        cell.error = *kind;
        EXPECT_EQ(cell_to_string(cell), c.text);
    }
    EXPECT_FALSE(error_kind_from_display("#SPILL!").has_value());
}

TEST(DateFormats, BuiltinIdsAndFormatCodes) {
    EXPECT_EQ(classify_builtin_format(0), NumberFormatClass::Plain);
    EXPECT_EQ(classify_builtin_format(14), NumberFormatClass::DateTime);
    EXPECT_EQ(classify_builtin_format(22), NumberFormatClass::DateTime);
    EXPECT_EQ(classify_builtin_format(46), NumberFormatClass::Duration);
    EXPECT_EQ(classify_builtin_format(49), NumberFormatClass::Plain);

    struct Case {
        const char* code;
        NumberFormatClass expected;
    };
    // Date letters count only outside quotes, escapes and colour or currency brackets: the d in
    // "[Red]", "\d0" and the quoted "day" leaves a code Plain. Brackets around a time unit, as in
    // [h] or [mm], mean elapsed time and give Duration, whereas hh:mm is DateTime.
    const Case cases[] = {
        {"General", NumberFormatClass::Plain},
        {"0.00", NumberFormatClass::Plain},
        {"#,##0.00 [$EUR]", NumberFormatClass::Plain},
        {"\"day\" 0", NumberFormatClass::Plain},
        {"0.00E+00", NumberFormatClass::Plain},
        {"[Red]0.00;[Blue]-0.00", NumberFormatClass::Plain},
        {"\\d0", NumberFormatClass::Plain},
        {"yyyy-mm-dd", NumberFormatClass::DateTime},
        {"[$-409]d/m/yyyy h:mm AM/PM", NumberFormatClass::DateTime},
        {"hh:mm", NumberFormatClass::DateTime},
        {"[h]:mm:ss", NumberFormatClass::Duration},
        {"[mm]:ss", NumberFormatClass::Duration},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_format_code(c.code), c.expected) << c.code;
}

}  // namespace
}  // namespace colvane
