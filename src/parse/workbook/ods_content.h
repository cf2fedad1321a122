#pragma once
// The content part of an ODS package (content.xml): its tables in order, and the cells of one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/workbook/byte_source.h"
#include "parse/workbook/workbook.h"
#include "types/result.h"

namespace colvane {

// Positions beyond these hold no value in any spreadsheet program that writes ODS.
inline constexpr std::uint32_t kOdsMaxRows = 1u << 20;
inline constexpr std::uint32_t kOdsMaxColumns = 1u << 14;

// The names of the top-level tables. A light scan of the tags finds them without parsing the
// document; a document it cannot follow (comments, CDATA, a document type, character references
// in a name) is parsed in full instead. The part is read piece by piece as it is inflated.
Result<std::vector<std::string>> read_ods_table_names(ByteSource& content_xml);
Result<std::vector<std::string>> read_ods_table_names(std::string_view content_xml);
// The light scan alone: nothing when the document holds what it does not follow.
std::optional<std::vector<std::string>> scan_ods_table_names(std::string_view content_xml);

// One pass over the part when the workbook is opened: every top-level table's name, and the
// cells of table `index` (the sheet about to be read) reported to `table`, as a read of that
// table reports them.
struct OdsOpening {
    std::vector<std::string> names;
    // Whether `table` holds the whole table. Not when the document has no such table, nor when
    // the quick scan does not follow the document: the names are then found as
    // read_ods_table_names finds them and the table is left to read_ods_table.
    bool table_read = false;
    // The failure a read of that table alone gives (kWorkbookOutOfMemory when memory ran out);
    // the names are complete all the same, and the other tables stay readable.
    std::optional<std::string> table_error;
};
Result<OdsOpening> read_ods_names_and_table(ByteSource& content_xml, std::size_t index, CellSink& table);

// Most bytes of spaces that <text:s text:c="N"/> runs may add up to in one table: far beyond any
// real sheet, and a few hundred bytes of XML cannot ask for gigabytes.
inline constexpr std::uint64_t kOdsMaxRepeatedSpaces = std::uint64_t{64} << 20;

// Reports the cells of table `index`. A repeated cell that holds a value is reported once, with
// its repeat over rows and columns (CellSink::add_repeated); repeats of empty cells just move
// the position. The part is scanned piece by piece as it is inflated, from its start.
Result<void> read_ods_table(ByteSource& content_xml, std::size_t index, CellSink& sink);
Result<void> read_ods_table(std::string_view content_xml, std::size_t index, CellSink& sink);

}  // namespace colvane
