#pragma once
// The string table: an ordered list of uniquely named text columns of equal height. A cell is a
// text or missing; missing differs from the empty text. A table may have no columns (height 0).
//
// Text is stored once. Cells are views into immutable buffers that the table keeps alive (a
// decoded file, or an arena for rewritten cells); selecting, appending, renaming, joining and
// de-duplicating move views, never bytes. Names are compared byte for byte.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataframe/cell_column.h"
#include "parse/text_buffer.h"
#include "types/result.h"

namespace colvane {

struct Column {
    std::string name;
    CellColumn cells;
};

// An empty cell column with room for `count` cells.
CellColumn reserved_cells(std::size_t count);

// "duplicate: column with name 'NAME' has more than one occurrence"
std::string duplicate_column_message(std::string_view name);

class StringTable {
public:
    // Row index meaning "no row": take() fills such rows with missing cells.
    static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

    StringTable() = default;  // no columns, no rows

    // Builds a table; refuses a repeated name with duplicate_column_message and columns of
    // unequal height. `buffers` are what the cells point into.
    static Result<StringTable> make(std::vector<Column> columns, std::vector<SharedTextBuffer> buffers);

    std::size_t height() const { return height_; }
    std::size_t width() const { return columns_.size(); }
    const std::vector<Column>& columns() const { return columns_; }
    const std::vector<SharedTextBuffer>& buffers() const { return buffers_; }
    std::vector<std::string> names() const;
    // The column of that name, or nullptr.
    const Column* find(std::string_view name) const;
    bool has(std::string_view name) const { return find(name) != nullptr; }

    // A table of the named columns in the given order. A name listed twice fails with
    // duplicate_column_message; a name the table lacks fails with "not found: NAME".
    Result<StringTable> select(std::span<const std::string> names) const;
    // Removes the column of that name if there is one; tells whether there was.
    bool remove(std::string_view name);
    // Renames a column. Fails with "duplicate: column rename attempted with already existing
    // name \"NEW\"" when another column has the new name, "not found: OLD" when old is absent.
    Result<void> rename(std::string_view old_name, std::string_view new_name);
    // Adds a column at the end (its height must match unless the table has no columns).
    Result<void> add_column(Column column);
    // Keeps the buffers of another table alive too (after moving its cells into this one).
    void keep_buffers(const std::vector<SharedTextBuffer>& buffers);

    // Rows of the given indexes in the given order (kNoRow gives a row of missing cells).
    StringTable take(std::span<const std::size_t> rows) const;
    // Stacks tables whose column names are identical in the same order; fails otherwise.
    static Result<StringTable> append(std::span<const StringTable> tables);
    // The same, consuming the inputs column by column so that they are released as it goes.
    static Result<StringTable> append(std::vector<StringTable>&& tables);
    // Moves the columns out, leaving a table with no columns (its buffers stay with it).
    std::vector<Column> release_columns();

    // XXH3 of a row's cells (missing and empty text hash differently).
    std::uint64_t row_hash(std::size_t row) const;
    bool rows_equal(std::size_t a, std::size_t b) const;

private:
    // The total height when the tables can be stacked; the reason otherwise.
    static Result<std::size_t> check_appendable(std::span<const StringTable> tables);

    std::vector<Column> columns_;
    std::vector<SharedTextBuffer> buffers_;
    std::size_t height_ = 0;
};

}  // namespace colvane
