#include "parse/workbook/workbook_branch.h"

#include <algorithm>

#include "parse/file_name.h"
#include "parse/header_split.h"
#include "parse/workbook/workbook.h"

namespace colvane {

Result<ParsedFileMeta> probe_workbook(std::string_view path, std::string_view extension) {
    return probe_workbook_sheet(path, extension, 0, 0);
}

Result<ParsedFileMeta> probe_workbook_sheet(std::string_view path, std::string_view extension,
                                            std::uint64_t sheet_index, std::uint64_t header_row) {
    ParsedFileMeta meta;
    meta.path = std::string(path);
    meta.filename = file_name_of(path);
    meta.format = std::string(extension);

    auto reader = open_workbook(meta.path);
    if (!reader) return fail("Could not open file: " + reader.error());
    const std::vector<std::string>& names = (*reader)->sheet_names();
    if (names.empty()) return fail("File contains no sheets.");
    if (sheet_index >= names.size()) return fail("Sheet index " + std::to_string(sheet_index) + " out of range");
    const auto index = static_cast<std::size_t>(sheet_index);
    auto rows = read_sheet_rows(**reader, index);
    if (!rows) return fail("Could not read sheet '" + names[index] + "': " + rows.error());
    meta.sheets = names;

    HeaderSplit split = split_header_data(*rows, header_row);
    meta.columns.assign(split.header.begin(), split.header.end());
    meta.rowCount = split.data_rows();
    std::size_t preview_end = std::min(split.data_end, split.data_begin + 5);
    for (std::size_t i = split.data_begin; i < preview_end; ++i) {
        auto row = rows->row(i);
        meta.previewRows.emplace_back(row.begin(), row.end());
    }
    return meta;
}

Result<Rows> load_workbook_rows(const FileConfig& config, std::string_view) {
    auto reader = open_workbook(config.path);
    if (!reader) return fail("Could not open '" + config.path + "': " + reader.error());
    const std::vector<std::string>& names = (*reader)->sheet_names();
    if (config.sheetIndex >= names.size()) {
        return fail("Sheet index " + std::to_string(config.sheetIndex) + " out of range");
    }
    auto index = static_cast<std::size_t>(config.sheetIndex);
    auto rows = read_sheet_rows(**reader, index);
    if (!rows) return fail("Could not read sheet '" + names[index] + "': " + rows.error());
    return rows;
}

}  // namespace colvane
