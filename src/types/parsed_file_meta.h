#pragma once
// What probing one file reports to the page.
#include <cstdint>
#include <string>
#include <vector>

#include "types/json.h"

namespace colvane {

struct ParsedFileMeta {
    std::string path;                                  // as the page gave it
    std::string filename;                              // last path component, "" if none or not UTF-8
    std::string format;                                // "csv", "tsv", "txt", "xlsx", "xls" or "ods"
    std::vector<std::string> sheets;                   // workbook order; ["Sheet1"] for text files
    std::uint64_t rowCount = 0;                        // data rows, header not counted
    std::vector<std::string> columns;                  // the header row's cells
    std::vector<std::vector<std::string>> previewRows; // at most five data rows

    bool operator==(const ParsedFileMeta&) const = default;
};

// The seven members, always, in the order above.
Json encode_parsed_file_meta(const ParsedFileMeta& meta);

}  // namespace colvane
