#include "merge/source_column.h"

#include <numeric>
#include <unordered_set>

#include "merge/horizontal.h"
#include "parse/file_name.h"
#include "parse/text_arena.h"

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

Column source_column(std::string name, const std::vector<FileConfig>& files, std::span<const std::size_t> heights,
                     std::vector<SharedTextBuffer>& buffers) {
    TextArena arena;
    Column column{std::move(name), reserved_cells(std::accumulate(heights.begin(), heights.end(), std::size_t{0}))};
    for (std::size_t i = 0; i < heights.size() && i < files.size(); ++i) {
        const Cell cell = Cell::text(arena.copy(file_name_of(files[i].path)));
        for (std::size_t row = 0; row < heights[i]; ++row) column.cells.push_back(cell);
    }
    for (SharedTextBuffer& block : arena.blocks()) buffers.push_back(std::move(block));
    return column;
}

}  // namespace colvane
