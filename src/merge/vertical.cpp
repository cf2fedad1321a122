#include "merge/vertical.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace colvane {

namespace {

// align_to_string_schema for a table that is no longer needed: its cell vectors move instead of
// being copied.
Result<StringTable> align_consuming(StringTable table, std::span<const std::string> names) {
    const std::size_t height = table.height();
    std::vector<SharedTextBuffer> buffers = table.buffers();
    std::vector<Column> own = table.release_columns();
    std::unordered_map<std::string_view, Column*> by_name;
    by_name.reserve(own.size());
    for (Column& column : own) by_name.emplace(column.name, &column);

    std::vector<Column> columns;
    columns.reserve(names.size());
    for (const std::string& name : names) {
        auto it = by_name.find(name);
        if (it == by_name.end() || it->second == nullptr) {
            // Absent, or listed a second time (make() then reports the repeated name).
            columns.push_back(Column{name, std::vector<Cell>(height)});
        } else {
            // Only the cells move: the map's keys are views of the names left in `own`.
            columns.push_back(Column{name, std::move(it->second->cells)});
            it->second = nullptr;
        }
    }
    return StringTable::make(std::move(columns), std::move(buffers));
}

}  // namespace

std::vector<std::string> common_columns(std::span<const StringTable> tables) {
    if (tables.empty()) return {};
    std::unordered_map<std::string_view, std::size_t> counts;
    for (const StringTable& table : tables) {
        for (const Column& column : table.columns()) ++counts[column.name];
    }
    std::vector<std::string> out;
    for (const Column& column : tables.front().columns()) {
        if (counts[column.name] == tables.size()) out.push_back(column.name);
    }
    return out;
}

Result<StringTable> align_to_string_schema(const StringTable& table, std::span<const std::string> names) {
    return align_consuming(table, names);
}

Result<StringTable> merge_vertical(std::vector<StringTable> tables, bool keepUnmatched,
                                   const std::vector<std::string>& selectedUnmatchedColumns) {
    // Loaded columns are text already; there is nothing to convert.
    if (!keepUnmatched) {
        std::vector<std::string> common = common_columns(tables);
        if (common.empty()) return StringTable();
        for (StringTable& table : tables) {
            auto reduced = align_consuming(std::move(table), common);
            if (!reduced) return reduced;
            table = std::move(*reduced);
        }
        return StringTable::append(std::move(tables));
    }

    std::vector<std::string> union_names;
    std::unordered_set<std::string_view> seen;
    for (const StringTable& table : tables) {
        for (const Column& column : table.columns()) {
            if (seen.insert(column.name).second) union_names.push_back(column.name);
        }
    }
    // Reducing to the selected names before stacking gives the same table as stacking first.
    std::vector<std::string> keep;
    if (selectedUnmatchedColumns.empty()) {
        keep = union_names;
    } else {
        std::vector<std::string> common = common_columns(tables);
        std::unordered_set<std::string_view> wanted(common.begin(), common.end());
        wanted.insert(selectedUnmatchedColumns.begin(), selectedUnmatchedColumns.end());
        for (const std::string& name : union_names) {
            if (wanted.contains(name)) keep.push_back(name);
        }
    }
    seen.clear();  // its views point into the tables about to be consumed

    for (StringTable& table : tables) {
        auto aligned = align_consuming(std::move(table), keep);
        if (!aligned) return aligned;
        table = std::move(*aligned);
    }
    return StringTable::append(std::move(tables));
}

}  // namespace colvane
