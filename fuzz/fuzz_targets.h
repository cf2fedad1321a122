#pragma once
// The fuzz targets: each takes one input of bytes, runs it through one part of the core, and
// checks what must hold whatever the input (a clear message on failure, rows of one width, ...).
// A broken promise ends the process with a message, as a sanitizer finding would. The libFuzzer
// programs (fuzz/CMakeLists.txt) and the test that replays past findings both call these.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace colvane::fuzz {

using Target = void (*)(const std::uint8_t* data, std::size_t size);

struct NamedTarget {
    std::string_view name;
    Target run;
};

// text:      byte-order mark decoding and the record reader
// delimited: delimiter detection and the header splits
// xlsx, xls, ods: the workbook readers (the input is the file)
// json:      decoding of a command's JSON arguments into the job records
const std::vector<NamedTarget>& targets();

// The target of that name, or nullptr.
Target find_target(std::string_view name);

}  // namespace colvane::fuzz
