#pragma once
// Test helpers: BIFF8 records and workbook streams whose every byte the test controls.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include <bit>

#include "parse/workbook/biff_records.h"
#include "recording_sink.h"

namespace colvane::testing {

inline std::string u16s(std::uint32_t v) {
    std::string s;
    put16(s, v);
    return s;
}
inline std::string u32s(std::uint32_t v) {
    std::string s;
    put32(s, v);
    return s;
}
inline std::string f64s(double v) {
    auto bits = std::bit_cast<std::uint64_t>(v);
    return u32s(static_cast<std::uint32_t>(bits)) + u32s(static_cast<std::uint32_t>(bits >> 32));
}
inline std::string bof(std::uint16_t kind) { return biff_record(biff::kBof, u16s(0x0600) + u16s(kind) + std::string(12, '\0')); }
inline std::string eof() { return biff_record(biff::kEof, ""); }
inline std::string cell_header(std::uint16_t row, std::uint16_t column, std::uint16_t xf = 0) {
    return u16s(row) + u16s(column) + u16s(xf);
}
// A BIFF8 string: 16-bit count, flags, Latin-1 characters.
inline std::string label_text(const std::string& latin1) { return u16s(static_cast<std::uint32_t>(latin1.size())) + '\0' + latin1; }

// A workbook stream: globals (with `globals` records before their EOF) and one substream per sheet.
inline std::string workbook_stream(const std::string& globals, const std::vector<std::pair<std::string, std::string>>& sheets) {
    std::size_t bound_size = 0;
    for (auto& [name, cells] : sheets) bound_size += 4 + 8 + name.size();
    std::string head = bof(0x0005) + globals;
    std::size_t offset = head.size() + bound_size + 4;  // + EOF
    std::string bounds;
    std::string bodies;
    for (auto& [name, cells] : sheets) {
        std::string data = u32s(static_cast<std::uint32_t>(offset + bodies.size())) + '\0' + '\0' +
                           static_cast<char>(name.size()) + '\0' + name;
        bounds += biff_record(biff::kBoundSheet, data);
        bodies += bof(0x0010) + cells + eof();
    }
    return head + bounds + eof() + bodies;
}

}  // namespace colvane::testing
