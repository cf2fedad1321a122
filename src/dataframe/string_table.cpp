/*
 * Keeps a table's columns, their common height and its list of text buffers in step through each
 * change. Building and selecting check names with hash sets and maps, while single lookups scan
 * the columns in order. Operations that make a table out of others pass on the buffers of their
 * sources, because the cells only view text held there. Checks come before changes, so a failed
 * rename, add or append leaves the existing tables as they were. A table without columns has
 * height 0, and operations that can leave none reset it.
 */
#include "dataframe/string_table.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <xxhash.h>

namespace colvane {

namespace {

// A column b of 2 rows beside a first column of 3 gives "lengths don't match: column 'b' has 2
// rows, expected 3".
std::string height_message(std::string_view name, std::size_t got, std::size_t expected) {
    return "lengths don't match: column '" + std::string(name) + "' has " + std::to_string(got) +
           " rows, expected " + std::to_string(expected);
}

// Adds buffers to `into`, each once (tables built from one file share its buffer).
void add_buffers(std::vector<SharedTextBuffer>& into, const std::vector<SharedTextBuffer>& more) {
    // Each buffer is searched for among those already held, so the cost grows with the product of
    // the two counts.
    for (const auto& buffer : more) {
        if (std::find(into.begin(), into.end(), buffer) == into.end()) into.push_back(buffer);
    }
}

}  // namespace

CellColumn reserved_cells(std::size_t count) {
    CellColumn cells;
    cells.reserve(count);
    return cells;
}

std::string duplicate_column_message(std::string_view name) {
    return "duplicate: column with name '" + std::string(name) + "' has more than one occurrence";
}

// The first column sets the height for the rest: heights 3, 3 and 2 fail at the third column. The
// views in `seen` point into `columns`, which is moved only after the loop.
Result<StringTable> StringTable::make(std::vector<Column> columns, std::vector<SharedTextBuffer> buffers) {
    StringTable table;
    std::unordered_set<std::string_view> seen;
    seen.reserve(columns.size());
    for (const Column& column : columns) {
        if (!seen.insert(column.name).second) return fail(duplicate_column_message(column.name));
        if (column.cells.size() != columns.front().cells.size()) {
            return fail(height_message(column.name, column.cells.size(), columns.front().cells.size()));
        }
    }
    // The height has to be read before the next statement moves the columns away.
    table.height_ = columns.empty() ? 0 : columns.front().cells.size();
    table.columns_ = std::move(columns);
    add_buffers(table.buffers_, buffers);
    return table;
}

std::vector<std::string> StringTable::names() const {
    std::vector<std::string> out;
    out.reserve(columns_.size());
    for (const Column& column : columns_) out.push_back(column.name);
    return out;
}

// The pointer leads into the column vector, so adding, removing or releasing columns can leave it
// dangling.
const Column* StringTable::find(std::string_view name) const {
    for (const Column& column : columns_) {
        if (column.name == name) return &column;
    }
    return nullptr;
}

// The first bad name decides the failure: {a, a, x} on a table without x reports the repeated a,
// and {x, x} reports x as not found.
Result<StringTable> StringTable::select(std::span<const std::string> names) const {
    // Index the names once so that wide selections stay linear.
    std::unordered_map<std::string_view, const Column*> by_name;
    by_name.reserve(columns_.size());
    for (const Column& column : columns_) by_name.emplace(column.name, &column);

    std::unordered_set<std::string_view> taken;
    taken.reserve(names.size());
    StringTable out;
    out.columns_.reserve(names.size());
    for (const std::string& name : names) {
        if (!taken.insert(name).second) return fail(duplicate_column_message(name));
        auto it = by_name.find(name);
        if (it == by_name.end()) return fail("not found: " + name);
        out.columns_.push_back(*it->second);
    }
    out.height_ = out.columns_.empty() ? 0 : height_;
    // All buffers are passed on, even those no chosen column points into, since the table does not
    // record which column uses which.
    out.buffers_ = buffers_;
    return out;
}

bool StringTable::remove(std::string_view name) {
    auto it = std::find_if(columns_.begin(), columns_.end(), [&](const Column& c) { return c.name == name; });
    if (it == columns_.end()) return false;
    columns_.erase(it);
    // With the last column gone the old height must not linger; the next add_column may then bring
    // any height.
    if (columns_.empty()) height_ = 0;
    return true;
}

Result<void> StringTable::rename(std::string_view old_name, std::string_view new_name) {
    Column* target = nullptr;
    for (Column& column : columns_) {
        if (column.name == old_name) target = &column;
    }
    // An absent old name is reported before a clash over the new one.
    if (target == nullptr) return fail("not found: " + std::string(old_name));
    // Without this exit the scan below would meet the column itself and report its own name as a
    // duplicate.
    if (old_name == new_name) return {};
    for (const Column& column : columns_) {
        if (column.name == new_name) {
            return fail("duplicate: column rename attempted with already existing name \"" +
                        std::string(new_name) + "\"");
        }
    }
    target->name = std::string(new_name);
    return {};
}

// Takes over the cells but not what they point into: the caller passes those buffers to
// keep_buffers.
Result<void> StringTable::add_column(Column column) {
    if (has(column.name)) return fail(duplicate_column_message(column.name));
    if (!columns_.empty() && column.cells.size() != height_) {
        return fail(height_message(column.name, column.cells.size(), height_));
    }
    height_ = column.cells.size();
    columns_.push_back(std::move(column));
    return {};
}

// The cells handed out still view text in the buffers held here, so this table or a copy of its
// buffer list has to outlive them.
std::vector<Column> StringTable::release_columns() {
    std::vector<Column> out = std::move(columns_);
    columns_.clear();
    height_ = 0;
    return out;
}

void StringTable::keep_buffers(const std::vector<SharedTextBuffer>& buffers) { add_buffers(buffers_, buffers); }

// Indexes may repeat and come in any order: {2, kNoRow, 2} gives row 2, a row of missing cells,
// and row 2 again. Other indexes must be below height(), as they are not checked here.
StringTable StringTable::take(std::span<const std::size_t> rows) const {
    StringTable out;
    out.buffers_ = buffers_;
    out.columns_.reserve(columns_.size());
    for (const Column& column : columns_) {
        Column picked{column.name, reserved_cells(rows.size())};
        for (std::size_t row : rows) {
            if (row == kNoRow) {
                picked.cells.push_back(Cell());
            } else {
                picked.cells.push_from(column.cells, row);
            }
        }
        out.columns_.push_back(std::move(picked));
    }
    out.height_ = out.columns_.empty() ? 0 : rows.size();
    return out;
}

Result<StringTable> StringTable::append(std::vector<StringTable>&& tables) {
    // Column by column, releasing each input column once copied: the peak stays near the
    // result's size instead of inputs plus result.
    auto checked = check_appendable(tables);
    // Nothing has been released yet, so after this failure the caller's tables are intact.
    if (!checked) return fail(std::move(checked).error());
    StringTable out;
    if (tables.empty()) return out;
    std::size_t width = tables.front().columns_.size();
    out.columns_.reserve(width);
    for (std::size_t i = 0; i < width; ++i) {
        Column column{tables.front().columns_[i].name, reserved_cells(*checked)};
        for (StringTable& table : tables) {
            column.cells.append(table.columns_[i].cells);
            // Drops this input's cells before the next table is copied. Its buffers stay in the
            // table, so the views already copied remain valid until the result takes the buffers
            // over.
            table.columns_[i].cells = CellColumn();
        }
        out.columns_.push_back(std::move(column));
    }
    out.height_ = width == 0 ? 0 : *checked;
    for (const StringTable& table : tables) add_buffers(out.buffers_, table.buffers_);
    tables.clear();
    return out;
}

// Names are compared with the first table's by position, so {a, b} and {b, a} do not stack.
// Heights are summed: 3 and 4 give 7, the room both append overloads reserve for each column.
Result<std::size_t> StringTable::check_appendable(std::span<const StringTable> tables) {
    std::size_t total = 0;
    if (tables.empty()) return total;
    const StringTable& first = tables.front();
    for (const StringTable& table : tables) {
        if (table.columns_.size() != first.columns_.size()) {
            return fail("cannot append: tables have " + std::to_string(first.columns_.size()) + " and " +
                        std::to_string(table.columns_.size()) + " columns");
        }
        for (std::size_t i = 0; i < first.columns_.size(); ++i) {
            if (table.columns_[i].name != first.columns_[i].name) {
                return fail("cannot append: column '" + table.columns_[i].name + "' where '" +
                            first.columns_[i].name + "' was expected");
            }
        }
        total += table.height_;
    }
    return total;
}

// Leaves the inputs untouched, so the cell columns of inputs and result are all in memory at the
// end.
Result<StringTable> StringTable::append(std::span<const StringTable> tables) {
    auto checked = check_appendable(tables);
    if (!checked) return fail(std::move(checked).error());
    StringTable out;
    if (tables.empty()) return out;
    const StringTable& first = tables.front();
    std::size_t total = *checked;
    out.columns_.reserve(first.columns_.size());
    for (std::size_t i = 0; i < first.columns_.size(); ++i) {
        Column column{first.columns_[i].name, reserved_cells(total)};
        for (const StringTable& table : tables) {
            column.cells.append(table.columns_[i].cells);
        }
        out.columns_.push_back(std::move(column));
    }
    out.height_ = out.columns_.empty() ? 0 : total;
    for (const StringTable& table : tables) add_buffers(out.buffers_, table.buffers_);
    return out;
}

// Equal hashes only suggest equal rows; rows_equal settles it.
std::uint64_t StringTable::row_hash(std::size_t row) const {
    // Each cell is hashed on its own and folded in by position, so equal texts in different
    // columns, or a missing cell next to an empty one, do not cancel out.
    constexpr std::uint64_t kMissing = 0x6d697373696e6721ULL;
    // Starting from the column count gives tables of different widths different starting values.
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ columns_.size();
    for (const Column& column : columns_) {
        const Cell cell = column.cells[row];
        std::uint64_t c = cell.is_missing() ? kMissing : XXH3_64bits(cell.text().data(), cell.text().size());
        // The shifted copies of h tie each step to the cells before it, which makes the column
        // order count.
        h ^= c + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h *= 0xff51afd7ed558ccdULL;
    }
    return h;
}

// Stops at the first column that differs; with no columns, two rows count as equal.
bool StringTable::rows_equal(std::size_t a, std::size_t b) const {
    for (const Column& column : columns_) {
        if (!(column.cells[a] == column.cells[b])) return false;
    }
    return true;
}

}  // namespace colvane
