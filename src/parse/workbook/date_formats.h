#pragma once
// Telling date, time and duration number formats from the others (XLSX styles, XLS FORMAT/XF).
#include <cstdint>
#include <string_view>

namespace colvane {

enum class NumberFormatClass : std::uint8_t { Plain, DateTime, Duration };

// Built-in format ids: 14-22 and 45-47 are dates and times (46 is elapsed time), 27-36 and
// 50-58 the East Asian date formats.
NumberFormatClass classify_builtin_format(std::uint32_t id);

// A format code is a date/time format when it has d, m, y, h or s tokens outside quoted text,
// escaped characters and [bracketed] parts; [h], [m] or [s] make it a duration.
NumberFormatClass classify_format_code(std::string_view code);

}  // namespace colvane
