#pragma once
// The parts of an XLSX package that a sheet reader needs, one reader per part:
//   relationships  (_rels/*.rels)    part paths by relationship id
//   workbook       (xl/workbook.xml) sheet names in workbook order and their relationship ids
//   shared_strings (sharedStrings)   the string table that `t="s"` cells index
//   styles         (styles.xml)      which cell formats (xf) are dates, times or durations
//   sheet          (worksheets/*)    the cells
// Each takes the part's XML text and returns its content or a failure detail without prefix.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parse/text_arena.h"
#include "parse/workbook/byte_source.h"
#include "parse/workbook/date_formats.h"
#include "parse/workbook/workbook.h"
#include "types/result.h"

namespace colvane {

// Limits of a worksheet: 1,048,576 rows and 16,384 columns (A to XFD).
inline constexpr std::uint32_t kXlsxMaxRows = 1u << 20;
inline constexpr std::uint32_t kXlsxMaxColumns = 1u << 14;

struct Relationship {
    std::string id;
    std::string type;    // the full type URI
    std::string target;  // resolved to a path inside the package, without a leading slash
};

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" -> "_rels/.rels".
std::string relationships_path(std::string_view part);
// `target` as written in a relationship of `source_part`: absolute ("/xl/x.xml") or relative
// to the source's folder ("worksheets/sheet1.xml", "../x.xml").
std::string resolve_target(std::string_view source_part, std::string_view target);
Result<std::vector<Relationship>> read_relationships(std::string_view xml, std::string_view source_part);
// The first relationship whose type URI ends with "/" + `type_suffix`, or nullptr.
const Relationship* find_relationship_of_type(const std::vector<Relationship>& relationships,
                                              std::string_view type_suffix);

struct XlsxSheetEntry {
    std::string name;
    std::string relationship_id;
};
Result<std::vector<XlsxSheetEntry>> read_workbook_sheets(std::string_view xml);

struct SharedStrings {
    TextArena arena;
    std::vector<std::string_view> strings;  // views into arena
};
// Rich-text runs are concatenated, phonetic runs left out, _xHHHH_ escapes decoded.
// The declared counts are not used: the table grows with the strings actually present.
// Read as the part is inflated: only the table itself is held.
Result<SharedStrings> read_shared_strings(ByteSource& xml);
Result<SharedStrings> read_shared_strings(std::string_view xml);

// Decodes the _xHHHH_ escapes of OOXML strings ("_x000D_" is a carriage return, "_x005F_" an
// underscore); anything else stays as written.
std::string decode_ooxml_escapes(std::string_view text);

// The class of each cell format (xf) of cellXfs, by index.
Result<std::vector<NumberFormatClass>> read_cell_formats(std::string_view xml);

// Reports every cell of the worksheet XML that has a value, scanning the part as it is inflated.
Result<void> read_xlsx_sheet(ByteSource& xml, const SharedStrings& strings,
                             const std::vector<NumberFormatClass>& formats, CellSink& sink);
Result<void> read_xlsx_sheet(std::string_view xml, const SharedStrings& strings,
                             const std::vector<NumberFormatClass>& formats, CellSink& sink);

// "B3" -> row 2, column 1 (from 0); a reference without a row leaves `row` unchanged.
struct CellReference {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    bool has_row = false;
};
Result<CellReference> parse_cell_reference(std::string_view text);

}  // namespace colvane
