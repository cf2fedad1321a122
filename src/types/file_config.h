#pragma once
// How one input file is read. Field names are the JSON keys.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "types/delimiter.h"
#include "types/json.h"
#include "types/result.h"
#include "types/text_encoding.h"

namespace colvane {

struct FileConfig {
    std::string path;                               // its extension (any case) selects the reader
    std::uint64_t sheetIndex = 0;                   // workbooks: position in the sheet list
    std::uint64_t headerRow = 0;                    // row holding the column names; rows above are dropped
    std::map<std::string, std::string> columnMap;  // column name -> name in the merge, applied at loading
    bool skipEmptyRows = false;                     // drop data rows that are blank after trimming
    std::vector<std::string> excludedColumns;       // removed after loading; unknown names ignored
    TextEncoding encoding = TextEncoding::ByMark;   // text files: as named, or by byte-order mark
    std::optional<char> delimiter;                  // text files: this separator; absent, detected

    bool operator==(const FileConfig&) const = default;
};

// Every member is required but `encoding` (absent: by byte-order mark, as files were always read)
// and `delimiter` (absent: detected, or tab for a tsv file).
// Unknown members are ignored; `null` is accepted for none.
Result<FileConfig> decode_file_config(const Json& value);
Result<std::vector<FileConfig>> decode_file_config_list(const Json& value);

}  // namespace colvane
