#pragma once
// How the loaded files are combined, and where and how the result is written.
#include <optional>
#include <string>
#include <vector>

#include "types/json.h"
#include "types/result.h"

namespace colvane {

struct ExportSettings {
    std::string outputPath;                        // the file to write; answered unchanged on success
    std::string format;                            // "xlsx", "csv", "tsv" or "txt", compared exactly
    bool includeHeader = false;                    // column names as the first output row
    bool deduplicate = false;                      // drop rows repeating an earlier row
    std::string mergeDirection;                    // exactly "horizontal", else vertical
    bool keepUnmatched = false;                    // vertical: keep columns not every file has
    std::vector<std::string> selectedUnmatchedColumns;  // vertical: which of those to keep
    bool renameDuplicates = false;                 // horizontal: clashing names become Name_N
    bool skipDuplicateColumns = false;             // horizontal: clashing columns are dropped
    std::vector<std::string> joinColumns;          // horizontal: key column per file
    bool joinMatchedOnly = false;                  // horizontal join: inner instead of left
    std::vector<std::string> columnOrder;          // listed names first, in this order
    bool strictColumnOrder = false;                // keep only the listed names
    bool addSourceColumn = false;                  // vertical: a column naming each row's file
    bool numbersAsNumbers = false;                 // xlsx: plain decimal texts as number cells
    // Vertical: exactly these columns, in this order, each filled from the files that have it
    // and missing for the rows of the others; names no file has are passed over. Absent: the
    // columns follow keepUnmatched and selectedUnmatchedColumns.
    std::optional<std::vector<std::string>> keepColumns;
    bool splitSheets = false;                      // xlsx: rows beyond a sheet go on to Sheet2, ...

    bool operator==(const ExportSettings&) const = default;
};

// Every member is required except joinMatchedOnly, strictColumnOrder, addSourceColumn,
// numbersAsNumbers, splitSheets (default false) and keepColumns (default absent), so that requests
// made before a member existed keep their meaning.
Result<ExportSettings> decode_export_settings(const Json& value);

}  // namespace colvane
