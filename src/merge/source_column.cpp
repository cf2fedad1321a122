/*
 * Names, labels and builds the extra column of a vertical merge. source_column_name picks a name
 * that clashes with no loaded or excluded column, source_labels makes one text per file, and
 * source_column repeats each text for that file's rows. Labels and heights are matched by
 * position, so both must follow the order in which the tables are stacked.
 */
#include "merge/source_column.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <unordered_set>

#include "dataframe/load.h"
#include "merge/horizontal.h"
#include "parse/file_name.h"
#include "parse/text_arena.h"
#include "parse/workbook/workbook.h"

namespace colvane {

std::string source_column_name(std::span<const std::vector<std::string>> table_names,
                               const std::vector<FileConfig>& files) {
    std::unordered_set<std::string> used;
    for (const auto& names : table_names) used.insert(names.begin(), names.end());
    for (const FileConfig& file : files) used.insert(file.excludedColumns.begin(), file.excludedColumns.end());
    const std::string name(kSourceColumnName);
    if (!used.contains(name)) return name;
    // The duplicate renaming's rule, counting as if the added column were a second file's.
    return free_suffixed_name(name, 2, [&](const std::string& candidate) { return used.contains(candidate); });
}

namespace {

// Whether another file reads another sheet of the same workbook.
bool shares_workbook(const std::vector<FileConfig>& files, std::size_t i) {
    if (is_delimited_text(files[i])) return false;
    return std::any_of(files.begin(), files.end(), [&](const FileConfig& other) {
        // Paths are compared as written. The same path with the same sheet index does not count,
        // so a workbook listed twice for sheet 0 keeps its bare file name both times.
        return other.path == files[i].path && other.sheetIndex != files[i].sheetIndex;
    });
}

}  // namespace

// One workbook that cannot be opened, or one index out of range, fails the whole call; on success
// labels[i] therefore belongs to files[i].
Result<std::vector<std::string>> source_labels(const std::vector<FileConfig>& files) {
    std::vector<std::string> labels;
    labels.reserve(files.size());
    std::map<std::string, std::vector<std::string>> sheets_of;  // each workbook opened once
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string label = file_name_of(files[i].path);
        if (shares_workbook(files, i)) {
            auto known = sheets_of.find(files[i].path);
            if (known == sheets_of.end()) {
                auto workbook = open_workbook(files[i].path, std::nullopt);  // its sheet names alone
                if (!workbook) return fail(std::move(workbook).error());
                // The names are kept in the map because `workbook` ends with this block; `known`
                // then points at the entry on both paths.
                known = sheets_of.emplace(files[i].path, (*workbook)->sheet_names()).first;
            }
            const std::vector<std::string>& sheets = known->second;
            if (files[i].sheetIndex >= sheets.size()) return fail("Sheet index " + std::to_string(files[i].sheetIndex) + " out of range");
            label += " (" + sheets[files[i].sheetIndex] + ")";
        }
        labels.push_back(std::move(label));
    }
    return labels;
}

// Labels "a.csv" and "b.csv" with heights 2 and 3 give five cells: a.csv twice, then b.csv three
// times. A file of height 0 adds none.
Column source_column(std::string name, std::span<const std::string> labels, std::span<const std::size_t> heights,
                     std::vector<SharedTextBuffer>& buffers) {
    TextArena arena;
    // The sum takes the type of its start value, so a plain 0 would add the heights up as int.
    Column column{std::move(name), reserved_cells(std::accumulate(heights.begin(), heights.end(), std::size_t{0}))};
    for (std::size_t i = 0; i < heights.size() && i < labels.size(); ++i) {
        const Cell cell = Cell::text(arena.copy(labels[i]));
        for (std::size_t row = 0; row < heights[i]; ++row) column.cells.push_back(cell);
    }
    // The cells view text held by the arena, so its blocks must outlive this function; the caller
    // has to keep `buffers` as long as the column.
    for (SharedTextBuffer& block : arena.blocks()) buffers.push_back(std::move(block));
    return column;
}

}  // namespace colvane
