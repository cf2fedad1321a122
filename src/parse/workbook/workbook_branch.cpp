/*
 * Turns one sheet of a workbook into metadata with a short preview, a sparse set of cells, or
 * dense rows of text. Each route opens a reader, checks the sheet index against the reader's names
 * and then reads the cells. The loaders share open_sheet for this, while the probe repeats the
 * steps with its own messages. The sparse loader also weighs the table to come against a memory
 * budget before it hands the cells over.
 */
#include "parse/workbook/workbook_branch.h"

#include <unistd.h>

#include <algorithm>

#include "parse/file_name.h"
#include "parse/workbook/workbook.h"

namespace colvane {

namespace {

constexpr std::size_t kPreviewRows = 5;

// The reader stays beside the cells because the loaders still need its format for the prefix of
// their own failures.
struct OpenedSheet {
    std::unique_ptr<WorkbookReader> reader;
    std::string name;
    SheetCells cells;
};

Result<OpenedSheet> open_sheet(const FileConfig& config) {
    auto reader = open_workbook(config.path, static_cast<std::size_t>(config.sheetIndex));
    if (!reader) return fail("Could not open '" + config.path + "': " + reader.error());
    const std::vector<std::string>& names = (*reader)->sheet_names();
    // The names are known only once the workbook is open, so the index is checked here. With no
    // sheets even index 0 fails, as 0 >= 0.
    if (config.sheetIndex >= names.size()) {
        return fail("Sheet index " + std::to_string(config.sheetIndex) + " out of range");
    }
    auto index = static_cast<std::size_t>(config.sheetIndex);
    auto cells = read_sheet_cells(**reader, index);
    if (!cells) return fail("Could not read sheet '" + names[index] + "': " + cells.error());
    // Moving the pointer leaves the reader object where it is, so `names` can still be read
    // afterwards.
    return OpenedSheet{std::move(*reader), names[index], std::move(*cells)};
}

}  // namespace

Result<ParsedFileMeta> probe_workbook(std::string_view path, std::string_view extension) {
    return probe_workbook_sheet(path, extension, 0, 0);
}

Result<ParsedFileMeta> probe_workbook_sheet(std::string_view path, std::string_view extension,
                                            std::uint64_t sheet_index, std::uint64_t header_row) {
    ParsedFileMeta meta;
    meta.path = std::string(path);
    meta.filename = file_name_of(path);
    meta.format = std::string(extension);

    auto reader = open_workbook(meta.path, static_cast<std::size_t>(sheet_index));
    if (!reader) return fail("Could not open file: " + reader.error());
    const std::vector<std::string>& names = (*reader)->sheet_names();
    // Tested before the index, or a workbook without sheets would be reported as "Sheet index 0
    // out of range".
    if (names.empty()) return fail("File contains no sheets.");
    if (sheet_index >= names.size()) return fail("Sheet index " + std::to_string(sheet_index) + " out of range");
    const auto index = static_cast<std::size_t>(sheet_index);
    auto cells = read_sheet_cells(**reader, index);
    if (!cells) return fail("Could not read sheet '" + names[index] + "': " + cells.error());
    meta.sheets = names;

    // Only the header and the preview rows are made: a far cell costs no grid. Rows above the
    // header are dropped; a header past the last row gives no columns.
    if (cells->empty() || header_row >= cells->height()) return meta;
    std::vector<std::string_view> row;
    cells->row_into(header_row, row);
    meta.columns.assign(row.begin(), row.end());
    // With height 10 and header row 2 this gives 7, for rows 3 to 9. The check above keeps the
    // subtraction from wrapping.
    meta.rowCount = cells->height() - header_row - 1;
    // For height 10 and header row 2 the end is min(10, 8) = 8, so rows 3 to 7 are previewed; with
    // height 5 it is 5, giving rows 3 and 4.
    std::uint64_t preview_end = std::min<std::uint64_t>(cells->height(), header_row + 1 + kPreviewRows);
    for (std::uint64_t i = header_row + 1; i < preview_end; ++i) {
        cells->row_into(i, row);
        meta.previewRows.emplace_back(row.begin(), row.end());
    }
    return meta;
}

Result<SheetCells> load_workbook_sheet(const FileConfig& config, std::size_t bytes_per_cell,
                                       std::uint64_t memory_bytes) {
    auto opened = open_sheet(config);
    if (!opened) return fail(opened.error());
    const SheetCells& cells = opened->cells;
    if (config.headerRow < cells.height()) {
        // Example of the check: 7 rows, 1000 bytes of memory and 10 bytes per cell allow 1000 / 10
        // / 7 = 14 columns, so a width of 15 is refused. `bytes_per_cell` must not be zero.
        std::uint64_t rows = cells.height() - config.headerRow - 1;
        if (config.skipEmptyRows) rows = std::min(rows, cells.rows_with_values());
        // Compared by division: the product of a hostile sheet's sizes may not fit 64 bits.
        if (rows > 0 && cells.width() > memory_bytes / bytes_per_cell / rows) {
            return fail("Could not read sheet '" + opened->name + "': " +
                        std::string(error_prefix(opened->reader->format())) + "its " + std::to_string(rows) +
                        " rows of " + std::to_string(cells.width()) +
                        " columns need more memory than this computer has");
        }
    }
    // The reader is destroyed on return, so the cells must not depend on it.
    return std::move(opened->cells);
}

Result<Rows> load_workbook_rows(const FileConfig& config, std::string_view) {
    auto opened = open_sheet(config);
    if (!opened) return fail(opened.error());
    // The header row and empty rows are not dropped here, and the grid is limited by a cell count,
    // not by memory.
    auto rows = opened->cells.to_rows(SheetBuilder::kMaxCells);
    if (!rows) {
        return fail("Could not read sheet '" + opened->name + "': " +
                    std::string(error_prefix(opened->reader->format())) + rows.error());
    }
    return rows;
}

// When the system gives no figure, the largest value is returned, which in effect switches off the
// memory check of load_workbook_sheet.
std::uint64_t physical_memory_bytes() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

}  // namespace colvane
