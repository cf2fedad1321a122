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
            columns.push_back(Column{name, CellColumn(height)});
        } else {
            // Only the cells move: the map's keys are views of the names left in `own`.
            columns.push_back(Column{name, std::move(it->second->cells)});
            it->second = nullptr;
        }
    }
    return StringTable::make(std::move(columns), std::move(buffers));
}

}  // namespace

namespace {

std::vector<std::string> common_names(std::span<const std::vector<std::string>> tables) {
    // A table without columns (an empty file, or one whose columns were all excluded) has no rows
    // either; counting it would leave no name in common and turn the whole merge into nothing.
    std::unordered_map<std::string_view, std::size_t> counts;
    std::size_t with_columns = 0;
    const std::vector<std::string>* first = nullptr;
    for (const auto& names : tables) {
        if (names.empty()) continue;
        if (first == nullptr) first = &names;
        ++with_columns;
        for (const std::string& name : names) ++counts[name];
    }
    std::vector<std::string> out;
    if (first == nullptr) return out;
    for (const std::string& name : *first) {
        if (counts[name] == with_columns) out.push_back(name);
    }
    return out;
}

}  // namespace

std::vector<std::string> common_columns(std::span<const StringTable> tables) {
    std::vector<std::vector<std::string>> names;
    names.reserve(tables.size());
    for (const StringTable& table : tables) names.push_back(table.names());
    return common_names(names);
}

namespace {

std::vector<std::string> union_names(std::span<const std::vector<std::string>> tables) {
    std::unordered_set<std::string_view> seen;
    std::vector<std::string> out;
    for (const auto& table : tables) {
        for (const std::string& name : table) {
            if (seen.insert(name).second) out.push_back(name);
        }
    }
    return out;
}

}  // namespace

Result<std::vector<std::string>> vertical_column_names(std::span<const std::vector<std::string>> tables,
                                                       const VerticalColumns& choice) {
    std::vector<std::string> names;
    if (choice.keep) {
        // A column the base file has and another file lacks stays, empty for that file's rows.
        std::vector<std::string> all = union_names(tables);
        std::unordered_set<std::string_view> present(all.begin(), all.end());
        for (const std::string& name : *choice.keep) {
            if (present.contains(name)) names.push_back(name);
        }
    } else if (!choice.keepUnmatched) {
        names = common_names(tables);
    } else {
        std::vector<std::string> all = union_names(tables);
        if (choice.selectedUnmatchedColumns.empty()) {
            names = std::move(all);
        } else {
            // Reducing to the selected names before stacking gives the same table as after.
            std::vector<std::string> common = common_names(tables);
            std::unordered_set<std::string_view> wanted(common.begin(), common.end());
            wanted.insert(choice.selectedUnmatchedColumns.begin(), choice.selectedUnmatchedColumns.end());
            for (std::string& name : all) {
                if (wanted.contains(name)) names.push_back(std::move(name));
            }
        }
    }
    std::unordered_set<std::string_view> listed;
    for (const std::string& name : names) {
        if (!listed.insert(name).second) return fail(duplicate_column_message(name));
    }
    return names;
}

Result<StringTable> align_to_string_schema(const StringTable& table, std::span<const std::string> names) {
    return align_consuming(table, names);
}

Result<StringTable> merge_vertical(std::vector<StringTable> tables, const VerticalColumns& choice) {
    // Loaded columns are text already; there is nothing to convert.
    std::vector<std::vector<std::string>> table_names;
    table_names.reserve(tables.size());
    for (const StringTable& table : tables) table_names.push_back(table.names());
    auto listed = vertical_column_names(table_names, choice);
    if (!listed) return fail(std::move(listed).error());
    if (listed->empty()) return StringTable();
    const std::vector<std::string>& names = *listed;

    // Each output column is filled once, straight from the inputs (absent columns give missing
    // cells), and each input column is released as soon as it has been copied.
    std::size_t total = 0;
    std::vector<SharedTextBuffer> buffers;
    std::vector<std::size_t> heights;
    std::vector<std::vector<Column>> inputs;
    std::vector<std::unordered_map<std::string, std::size_t>> positions;
    for (StringTable& table : tables) {
        total += table.height();
        heights.push_back(table.height());
        buffers.insert(buffers.end(), table.buffers().begin(), table.buffers().end());
        inputs.push_back(table.release_columns());
        auto& position = positions.emplace_back();
        for (std::size_t i = 0; i < inputs.back().size(); ++i) position.emplace(inputs.back()[i].name, i);
    }
    tables.clear();

    std::vector<Column> columns;
    columns.reserve(names.size());
    // One file alone: its columns are the result's as they are, moved rather than copied.
    const bool alone = inputs.size() == 1;
    for (const std::string& name : names) {
        Column column{name, alone ? CellColumn() : reserved_cells(total)};
        for (std::size_t t = 0; t < inputs.size(); ++t) {
            auto it = positions[t].find(name);
            if (it == positions[t].end()) {
                column.cells.resize(column.cells.size() + heights[t]);  // missing
            } else if (alone) {
                column.cells = std::move(inputs[t][it->second].cells);
            } else {
                CellColumn& cells = inputs[t][it->second].cells;
                column.cells.append(cells);
                cells = CellColumn();
            }
        }
        columns.push_back(std::move(column));
    }
    return StringTable::make(std::move(columns), std::move(buffers));
}

}  // namespace colvane
