#include "merge/merge_all.h"

#include <span>
#include <unordered_set>
#include <utility>

#include "dataframe/load.h"
#include "merge/horizontal.h"
#include "merge/key_index.h"
#include "merge/source_column.h"
#include "merge/vertical.h"

namespace colvane {

namespace {

// After each file is read: the rows the result will surely have, given the tables read so far
// (0 while that is not known), so that a job bound to fail on its size stops before reading on.
using SureRows = std::function<std::uint64_t(std::span<const StringTable> read, bool all_read)>;

// Every file, then the merge is announced.
Result<std::vector<StringTable>> load_all(const std::vector<FileConfig>& files, JobProgress* progress,
                                          const MergeOptions& options, const SureRows& sure_rows = {}) {
    std::vector<StringTable> tables;
    tables.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto table = load_reported(files[i], i, files.size(), progress);
        if (!table) return fail(table.error());
        tables.push_back(std::move(*table));
        if (options.rowsKnown && sure_rows) {
            if (const std::uint64_t rows = sure_rows(tables, i + 1 == files.size()); rows > 0) {
                if (auto fits = options.rowsKnown(rows); !fits) return fail(fits.error());
            }
        }
    }
    if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
    if (progress != nullptr) progress->merging();
    return tables;
}

bool any_column_stays(const std::vector<std::string>& names, const std::vector<FileConfig>& files,
                      const MergeOptions& options) {
    auto finished = finished_vertical_names(names, files, options);
    return finished && !finished->empty();
}

// A vertical merge has the rows of every file as soon as it is sure to keep a column. The union
// and an explicit list only grow as files are read, so what the files read so far keep is kept
// in the end; the common columns are known only once every file is read.
SureRows vertical_sure_rows(const std::vector<FileConfig>& files, const MergeOptions& options) {
    return [&files, &options](std::span<const StringTable> read, bool all_read) -> std::uint64_t {
        const VerticalColumns choice = vertical_columns_of(options);
        const bool grows_only = choice.keep || (choice.keepUnmatched && choice.selectedUnmatchedColumns.empty());
        if (!grows_only && !all_read) return 0;
        std::vector<std::vector<std::string>> names;
        std::uint64_t rows = 0;
        for (const StringTable& table : read) {
            names.push_back(table.names());
            rows += table.height();
        }
        auto kept = vertical_column_names(names, choice);
        return kept && any_column_stays(*kept, files, options) ? rows : 0;
    };
}

// Placed by position, every table that has columns has the same height, which is the result's.
std::uint64_t position_sure_rows(std::span<const StringTable> read, bool) {
    for (const StringTable& table : read) {
        if (table.width() > 0) return table.height();
    }
    return 0;
}

JoinOptions join_options_of(const MergeOptions& options) {
    return JoinOptions{options.joinColumns, options.joinMatchedOnly, options.renameDuplicates,
                       options.skipDuplicateColumns, {}};
}

// The merge of the tables loaded from `files`, before the finishing steps.
Result<StringTable> merge_tables(std::vector<StringTable> tables, const std::vector<FileConfig>& files,
                                 const MergeOptions& options, JobProgress* progress) {
    if (is_join_merge(options)) return join_loaded_tables(std::move(tables), join_options_of(options), progress);
    if (options.mergeDirection == "horizontal") {
        return merge_horizontal_position(std::move(tables), options.renameDuplicates, options.skipDuplicateColumns);
    }
    if (!options.addSourceColumn) return merge_vertical(std::move(tables), vertical_columns_of(options));
    std::vector<std::vector<std::string>> names;
    std::vector<std::size_t> heights;
    for (const StringTable& table : tables) {
        names.push_back(table.names());
        heights.push_back(table.height());
    }
    auto merged = merge_vertical(std::move(tables), vertical_columns_of(options));
    if (!merged) return merged;
    // A merge left without columns has no rows, and the added column none either.
    if (merged->width() == 0) heights.assign(heights.size(), 0);
    auto labels = source_labels(files);
    if (!labels) return fail(std::move(labels).error());
    std::vector<SharedTextBuffer> buffers;
    Column source = source_column(source_column_name(names, files), *labels, heights, buffers);
    merged->keep_buffers(buffers);
    if (auto added = merged->add_column(std::move(source)); !added) return fail(added.error());
    return merged;
}

Result<StringTable> merge_loaded(const std::vector<FileConfig>& files, const MergeOptions& options,
                                 JobProgress* progress) {
    // A strict column order may leave no column, and a table without columns has no rows.
    const bool columns_stay = options.columnOrder.empty() || !options.strictColumnOrder;
    // A join loads its files itself: each with its key column.
    if (is_join_merge(options)) {
        JoinOptions join = join_options_of(options);
        if (columns_stay) join.firstRowsKnown = options.rowsKnown;
        return merge_horizontal_join(files, join, progress);
    }
    SureRows sure_rows;
    if (options.mergeDirection != "horizontal") sure_rows = vertical_sure_rows(files, options);
    else if (columns_stay) sure_rows = position_sure_rows;
    auto tables = load_all(files, progress, options, sure_rows);
    if (!tables) return fail(tables.error());
    return merge_tables(std::move(*tables), files, options, progress);
}

}  // namespace

MergeOptions merge_options_from(const ExportSettings& s) {
    return MergeOptions{s.mergeDirection,       s.keepUnmatched,   s.selectedUnmatchedColumns,
                        s.renameDuplicates,     s.skipDuplicateColumns, s.joinColumns,
                        s.joinMatchedOnly,      s.deduplicate,     s.columnOrder,
                        s.strictColumnOrder,    s.addSourceColumn, s.keepColumns, {}};
}

VerticalColumns vertical_columns_of(const MergeOptions& options) {
    return VerticalColumns{options.keepUnmatched, options.selectedUnmatchedColumns, options.keepColumns};
}

Result<StringTable> apply_column_order(const StringTable& table, const std::vector<std::string>& columnOrder,
                                       bool strictColumnOrder) {
    std::vector<std::string> names;
    for (const std::string& name : columnOrder) {
        if (table.has(name)) names.push_back(name);  // a name listed twice is taken twice and refused below
    }
    if (!strictColumnOrder) {
        std::unordered_set<std::string_view> listed(columnOrder.begin(), columnOrder.end());
        for (const Column& column : table.columns()) {
            if (!listed.contains(column.name)) names.push_back(column.name);
        }
    }
    auto ordered = table.select(names);
    if (!ordered) return fail("Column reorder failed: " + ordered.error());
    return ordered;
}

StringTable drop_repeated_rows(StringTable table) {
    // Keeps the first of each group of equal rows, in the order of first occurrence.
    RowSet seen(table.height());
    std::vector<std::size_t> keep;
    keep.reserve(table.height());
    for (std::size_t row = 0; row < table.height(); ++row) {
        std::size_t first = seen.find_or_insert(row, table.row_hash(row),
                                                [&](std::size_t a, std::size_t b) { return table.rows_equal(a, b); });
        if (first == row) keep.push_back(row);
    }
    if (keep.size() == table.height()) return table;
    return table.take(keep);
}

namespace {

// Excluded columns (vertical merges only) and the column order.
Result<StringTable> finish_columns(StringTable table, const std::vector<FileConfig>& files,
                                   const MergeOptions& options) {
    if (options.mergeDirection != "horizontal") {
        // A column one file excluded may have been filled in from another file; drop it everywhere.
        for (const FileConfig& file : files) {
            for (const std::string& name : file.excludedColumns) table.remove(name);
        }
    }
    if (options.columnOrder.empty()) return table;
    return apply_column_order(table, options.columnOrder, options.strictColumnOrder);
}

}  // namespace

Result<std::vector<std::string>> finished_vertical_names(const std::vector<std::string>& names,
                                                         const std::vector<FileConfig>& files,
                                                         const MergeOptions& options) {
    std::vector<Column> columns;
    columns.reserve(names.size());
    for (const std::string& name : names) columns.push_back(Column{name, {}});
    auto table = StringTable::make(std::move(columns), {});
    if (!table) return fail(std::move(table).error());
    auto finished = finish_columns(std::move(*table), files, options);
    if (!finished) return fail(std::move(finished).error());
    return finished->names();
}

bool is_join_merge(const MergeOptions& options) {
    return options.mergeDirection == "horizontal" && !options.joinColumns.empty() && !options.joinColumns.front().empty();
}

namespace {

Result<StringTable> finished(Result<StringTable> merged, const std::vector<FileConfig>& files,
                             const MergeOptions& options, const JobProgress* progress) {
    if (!merged) return merged;
    if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
    auto columns_done = finish_columns(std::move(*merged), files, options);
    if (!columns_done) return columns_done;
    if (options.deduplicate) return drop_repeated_rows(std::move(*columns_done));
    return columns_done;
}

}  // namespace

Result<StringTable> merge_all(const std::vector<FileConfig>& files, const MergeOptions& options,
                              JobProgress* progress) {
    if (files.empty()) return StringTable();
    return finished(merge_loaded(files, options, progress), files, options, progress);
}

Result<StringTable> merge_all_loaded(std::vector<StringTable> tables, const std::vector<FileConfig>& files,
                                     const MergeOptions& options, JobProgress* progress) {
    if (files.empty()) return StringTable();
    return finished(merge_tables(std::move(tables), files, options, progress), files, options, progress);
}

}  // namespace colvane
