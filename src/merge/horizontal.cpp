#include "merge/horizontal.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>

#include <xxhash.h>

#include "dataframe/load.h"
#include "merge/key_index.h"

namespace colvane {

namespace {

std::uint64_t text_hash(const Cell& cell) { return XXH3_64bits(cell.text().data(), cell.text().size()); }

// Joins `right` to `left` on left column `left_key` against right column `right_key`. The right
// side keeps only its first row per key value (a missing key matches nothing). Right columns
// whose name the left side already has are the clashing ones: they are left out of the result
// rather than added under a marked name and then dropped, so no column of the inputs is ever
// mistaken for one of them.
Result<StringTable> join_tables(StringTable left, const StringTable& right, const std::string& left_key,
                                const std::string& right_key, bool inner) {
    const Column* right_keys = right.find(right_key);
    const Column* left_keys = left.find(left_key);
    if (right_keys == nullptr || left_keys == nullptr) return fail("not found: " + right_key);

    // One index over the right keys; the first row of each value wins.
    const CellColumn& rk = right_keys->cells;
    RowSet index(rk.size());
    for (std::size_t row = 0; row < rk.size(); ++row) {
        if (rk[row].is_missing()) continue;
        index.find_or_insert(row, text_hash(rk[row]), [&](std::size_t a, std::size_t b) { return rk[a] == rk[b]; });
    }

    const CellColumn& lk = left_keys->cells;
    std::vector<std::size_t> right_rows;
    std::vector<std::size_t> left_rows;  // inner join only
    right_rows.reserve(lk.size());
    for (std::size_t row = 0; row < lk.size(); ++row) {
        std::size_t match = StringTable::kNoRow;
        if (!lk[row].is_missing()) {
            const Cell key = lk[row];
            std::size_t found = index.find(text_hash(key), [&](std::size_t r) { return rk[r] == key; });
            if (found != RowSet::kEmpty) match = found;
        }
        if (inner) {
            if (match == StringTable::kNoRow) continue;
            left_rows.push_back(row);
        }
        right_rows.push_back(match);
    }

    std::vector<std::string> added;
    for (const Column& column : right.columns()) {
        if (column.name != right_key && !left.has(column.name)) added.push_back(column.name);
    }
    auto picked = right.select(added);
    if (!picked) return fail(picked.error());
    StringTable extra = picked->take(right_rows);

    StringTable result = inner ? left.take(left_rows) : std::move(left);
    result.keep_buffers(extra.buffers());
    for (Column& column : extra.release_columns()) {
        auto added_column = result.add_column(std::move(column));
        if (!added_column) return fail(added_column.error());
    }
    return result;
}

}  // namespace

std::string free_suffixed_name(const std::string& name, std::size_t file_number,
                               const std::function<bool(const std::string&)>& taken) {
    for (std::size_t number = file_number;; ++number) {
        std::string candidate = name + "_" + std::to_string(number);
        if (!taken(candidate)) return candidate;
    }
}

std::string join_column_of(const std::vector<std::string>& joinColumns, std::size_t number) {
    if (number - 1 < joinColumns.size() && !joinColumns[number - 1].empty()) return joinColumns[number - 1];
    return joinColumns.empty() ? std::string() : joinColumns.front();
}

FileConfig join_load_config(const FileConfig& file, const std::vector<std::string>& joinColumns,
                            std::size_t number) {
    FileConfig config = file;
    std::erase(config.excludedColumns, join_column_of(joinColumns, number));
    return config;
}

Result<StringTable> merge_horizontal_join(const std::vector<FileConfig>& files, const JoinOptions& options,
                                          JobProgress* progress) {
    // Every file is loaded first, its key column always loaded even when the user excluded it.
    std::vector<StringTable> tables;
    tables.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto table = load_reported(join_load_config(files[i], options.joinColumns, i + 1), i, files.size(), progress);
        if (!table) return fail(table.error());
        const bool keeps_every_row = i == 0 && !options.joinMatchedOnly && options.firstRowsKnown;
        if (keeps_every_row && table->has(join_column_of(options.joinColumns, 1))) {
            if (auto fits = options.firstRowsKnown(table->height()); !fits) return fail(fits.error());
        }
        tables.push_back(std::move(*table));
    }
    if (tables.empty()) return StringTable();
    if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
    if (progress != nullptr) progress->merging();
    return join_loaded_tables(std::move(tables), options, progress);
}

Result<StringTable> join_loaded_tables(std::vector<StringTable> tables, const JoinOptions& options,
                                       JobProgress* progress) {
    if (tables.empty()) return StringTable();
    const std::string& first_key = options.joinColumns.front();
    if (!tables.front().has(first_key)) return fail("Join column '" + first_key + "' not found in file 1.");

    StringTable accumulated = std::move(tables.front());
    for (std::size_t i = 1; i < tables.size(); ++i) {
        if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
        const std::size_t number = i + 1;
        const std::string key = join_column_of(options.joinColumns, number);
        StringTable& right = tables[i];
        if (!right.has(key)) {
            return fail("Join column '" + key + "' not found in file " + std::to_string(number) + ".");
        }

        std::vector<std::string> clashing;
        for (const Column& column : right.columns()) {
            if (column.name != key && accumulated.has(column.name)) clashing.push_back(column.name);
        }
        if (options.renameDuplicates) {
            // The new names must be free on both sides of the join, or the renamed column would
            // clash again and be left out.
            std::unordered_set<std::string> taken;
            for (const Column& column : accumulated.columns()) taken.insert(column.name);
            for (const Column& column : right.columns()) taken.insert(column.name);
            for (const std::string& name : clashing) {
                std::string new_name =
                    free_suffixed_name(name, number, [&](const std::string& n) { return taken.contains(n); });
                taken.insert(new_name);
                auto renamed = right.rename(name, new_name);
                if (!renamed) return fail(renamed.error());
            }
        } else if (options.skipDuplicateColumns) {
            for (const std::string& name : clashing) right.remove(name);
        }
        // Otherwise the clashing columns stay in `right` and the join leaves them out.

        auto joined = join_tables(std::move(accumulated), right, first_key, key, options.joinMatchedOnly);
        if (!joined) return fail("Join failed: " + joined.error());
        accumulated = std::move(*joined);
        right = StringTable();  // release its cells early; its buffers live on in the result
    }
    return accumulated;
}

Result<StringTable> merge_horizontal_position(std::vector<StringTable> tables, bool renameDuplicates,
                                              bool skipDuplicateColumns) {
    // Tables without columns (an empty file, a file whose columns are all excluded) have no rows
    // to line up and take no part in the check; the first table with columns sets the height.
    std::size_t reference = tables.size();
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (tables[i].width() == 0) continue;
        if (reference == tables.size()) {
            reference = i;
        } else if (tables[i].height() != tables[reference].height()) {
            return fail("Cannot merge side-by-side: file " + std::to_string(reference + 1) + " has " +
                        std::to_string(tables[reference].height()) + " rows but file " + std::to_string(i + 1) +
                        " has " + std::to_string(tables[i].height()) +
                        " rows. All files must have the same number of rows for position-based merging.");
        }
    }

    std::vector<Column> columns;
    std::vector<SharedTextBuffer> buffers;
    std::unordered_set<std::string> used;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const std::vector<SharedTextBuffer> kept = tables[i].buffers();
        buffers.insert(buffers.end(), kept.begin(), kept.end());
        std::unordered_set<std::string> own;  // the file's own names stay its columns' names
        for (const Column& column : tables[i].columns()) own.insert(column.name);
        for (Column& column : tables[i].release_columns()) {
            if (used.insert(column.name).second) {
                columns.push_back(std::move(column));
            } else if (renameDuplicates) {
                column.name = free_suffixed_name(column.name, i + 1, [&](const std::string& name) {
                    return used.contains(name) || own.contains(name);
                });
                used.insert(column.name);
                columns.push_back(std::move(column));
            } else if (!skipDuplicateColumns) {
                columns.push_back(std::move(column));
            }
        }
    }
    return StringTable::make(std::move(columns), std::move(buffers));
}

}  // namespace colvane
