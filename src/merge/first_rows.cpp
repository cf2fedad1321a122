#include "merge/first_rows.h"

#include <numeric>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "dataframe/load.h"
#include "merge/horizontal.h"
#include "merge/vertical.h"
#include "parse/file_name.h"
#include "parse/text_arena.h"

namespace colvane {

namespace {

bool stop_asked(const JobProgress* progress) { return progress != nullptr && progress->cancelled(); }

// Keeps the first `limit` rows of a file.
class FirstRowsChoice : public RowChoice {
public:
    FirstRowsChoice(std::size_t limit, const JobProgress* progress) : limit_(limit), progress_(progress) {}
    bool keep(std::span<const Cell>) override {
        ++kept_;
        return true;
    }
    bool done() const override {
        if (kept_ < limit_ && !stop_asked(progress_)) return false;
        cut_ = true;
        return true;
    }
    bool stopped() const override { return stop_asked(progress_); }
    // Whether the file ended before the choice was done: every row of it was kept.
    bool whole() const { return !cut_; }

private:
    std::size_t limit_;
    const JobProgress* progress_;
    std::size_t kept_ = 0;
    mutable bool cut_ = false;
};

// Counts a file's rows and keeps none.
class CountingChoice : public RowChoice {
public:
    explicit CountingChoice(const JobProgress* progress) : progress_(progress) {}
    bool keep(std::span<const Cell>) override {
        ++count_;
        return false;
    }
    bool done() const override { return stop_asked(progress_); }
    bool stopped() const override { return stop_asked(progress_); }
    std::uint64_t count() const { return count_; }

private:
    const JobProgress* progress_;
    std::uint64_t count_ = 0;
};

// Keeps the first row of each wanted value of the key column (the only row a join looks up) and
// stops reading once every value is found.
class KeyChoice : public RowChoice {
public:
    KeyChoice(std::string key, const std::unordered_set<std::string_view>& wanted, const JobProgress* progress)
        : key_(std::move(key)), wanted_(wanted), progress_(progress) {}
    void header(std::span<const std::string> names) override {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == key_) column_ = i;
        }
    }
    bool keep(std::span<const Cell> cells) override {
        const Cell cell = cells[column_];
        if (cell.is_missing() || !wanted_.contains(cell.text())) return false;
        return found_.insert(std::string(cell.text())).second;
    }
    bool done() const override {
        // Without the key column the join fails, whatever the rows.
        if (column_ != kNone && found_.size() < wanted_.size() && !stop_asked(progress_)) return false;
        cut_ = true;
        return true;
    }
    bool stopped() const override { return stop_asked(progress_); }
    // Whether the file ended before the choice was done.
    bool whole() const { return !cut_; }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::string key_;
    const std::unordered_set<std::string_view>& wanted_;
    const JobProgress* progress_;
    std::size_t column_ = kNone;
    std::unordered_set<std::string> found_;
    mutable bool cut_ = false;
};

// The table with its texts copied out of the file it was read from, so that the file's text,
// usually far larger than the few rows kept, is freed with the loaded table.
StringTable compacted(const StringTable& table) {
    TextArena arena;
    std::vector<Column> columns;
    columns.reserve(table.width());
    for (const Column& column : table.columns()) {
        Column copy{column.name, {}};
        copy.cells.reserve(table.height());
        for (const Cell cell : column.cells) {
            copy.cells.push_back(cell.is_missing() ? Cell::missing() : Cell::text(arena.copy(cell.text())));
        }
        columns.push_back(std::move(copy));
    }
    return std::move(StringTable::make(std::move(columns), arena.blocks()).value());  // the same names
}

StringTable first_of(const StringTable& table, std::size_t limit) {
    if (table.height() <= limit) return table;
    std::vector<std::size_t> rows(limit);
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    return table.take(rows);
}

// Loads file `index` with `choice` after a checkpoint, reporting it; the kept rows are compacted.
Result<StringTable> load_choosing(const FileConfig& config, std::size_t index, std::size_t count,
                                  RowChoice& choice, JobProgress* progress, ReadRest rest = ReadRest::Check) {
    if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
    if (progress != nullptr) progress->reading(index, count, file_name_of(config.path));
    auto table = load_chosen(config, choice, rest);
    if (!table) return fail(std::move(table).error());
    // A choice stops reading when the job is cancelled: the rows are then not the file's.
    if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
    return compacted(*table);
}

Result<FirstRows> whole_merge_first_rows(const std::vector<FileConfig>& files, const MergeOptions& options,
                                         std::size_t limit, JobProgress* progress) {
    auto merged = merge_all(files, options, progress);
    if (!merged) return fail(std::move(merged).error());
    return FirstRows{first_of(*merged, limit), merged->height()};
}

// The first files' first rows: a vertical merge keeps the files' row order.
Result<FirstRows> vertical_first_rows(const std::vector<FileConfig>& files, const MergeOptions& options,
                                      std::size_t limit, JobProgress* progress, ReadRest rest) {
    std::vector<StringTable> tables;
    std::size_t remaining = limit;
    bool whole = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        FirstRowsChoice choice(remaining, progress);
        auto table = load_choosing(files[i], i, files.size(), choice, progress, rest);
        if (!table) return fail(std::move(table).error());
        whole = whole && choice.whole();
        remaining -= table->height();
        tables.push_back(std::move(*table));
    }
    auto merged = merge_all_loaded(std::move(tables), files, options, progress);
    if (!merged) return fail(std::move(merged).error());
    std::optional<std::uint64_t> total;
    if (whole) total = merged->height();
    return FirstRows{std::move(*merged), total};
}

// File 1's first rows, joined to the rows of the other files that their keys find: a join keeps
// file 1's row order and looks up only the first row of each key.
Result<FirstRows> join_first_rows(const std::vector<FileConfig>& files, const MergeOptions& options,
                                  std::size_t limit, JobProgress* progress, ReadRest rest) {
    // An inner join drops file 1's rows that find no match: read more of them.
    const std::size_t batch = options.joinMatchedOnly ? limit * 8 : limit;
    FirstRowsChoice first(batch, progress);
    std::vector<StringTable> tables;
    auto left =
        load_choosing(join_load_config(files[0], options.joinColumns, 1), 0, files.size(), first, progress, rest);
    if (!left) return fail(std::move(left).error());
    tables.push_back(std::move(*left));

    // Views of the first table's cells, whose blocks stay where they are while the table lives.
    std::unordered_set<std::string_view> wanted;
    if (const Column* keys = tables.front().find(options.joinColumns.front())) {
        for (const Cell cell : keys->cells) {
            if (!cell.is_missing()) wanted.insert(cell.text());
        }
    }
    // Every file read to its end, also those whose keys were all found early: the total is known.
    bool whole = first.whole();
    for (std::size_t i = 1; i < files.size(); ++i) {
        KeyChoice choice(join_column_of(options.joinColumns, i + 1), wanted, progress);
        auto table = load_choosing(join_load_config(files[i], options.joinColumns, i + 1), i, files.size(), choice,
                                   progress, rest);
        if (!table) return fail(std::move(table).error());
        whole = whole && (rest == ReadRest::Check || choice.whole());
        tables.push_back(std::move(*table));
    }
    auto merged = merge_all_loaded(std::move(tables), files, options, progress);
    if (!merged) return fail(std::move(merged).error());
    if (whole) return FirstRows{first_of(*merged, limit), merged->height()};
    // Too few of the rows read found a match in every file: only the whole join can tell.
    if (merged->height() < limit) return whole_merge_first_rows(files, options, limit, progress);
    return FirstRows{first_of(*merged, limit), std::nullopt};
}

}  // namespace

Result<FirstRows> merge_first_rows(const std::vector<FileConfig>& files, const MergeOptions& options,
                                   std::size_t limit, JobProgress* progress, ReadRest rest) {
    if (files.empty()) return FirstRows{StringTable(), 0};
    // De-duplication compares every row with all the rows before it.
    if (options.deduplicate) return whole_merge_first_rows(files, options, limit, progress);
    if (is_join_merge(options)) return join_first_rows(files, options, limit, progress, rest);
    // Rows placed side by side by position need every file's row count first.
    if (options.mergeDirection == "horizontal") return whole_merge_first_rows(files, options, limit, progress);
    return vertical_first_rows(files, options, limit, progress, rest);
}

Result<std::uint64_t> merged_row_count(const std::vector<FileConfig>& files, const MergeOptions& options,
                                       JobProgress* progress) {
    if (files.empty()) return 0;
    const bool join = is_join_merge(options);
    const bool vertical = options.mergeDirection != "horizontal";
    // A left join has file 1's rows; a vertical merge every file's. Others must be merged whole.
    if (options.deduplicate || !(vertical || (join && !options.joinMatchedOnly))) {
        auto merged = merge_all(files, options, progress);
        if (!merged) return fail(std::move(merged).error());
        return merged->height();
    }
    std::vector<StringTable> tables;
    std::vector<std::vector<std::string>> names;
    std::uint64_t rows = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileConfig config = join ? join_load_config(files[i], options.joinColumns, i + 1) : files[i];
        CountingChoice counting(progress);
        FirstRowsChoice none(0, progress);
        RowChoice& choice = vertical || i == 0 ? static_cast<RowChoice&>(counting) : none;
        auto table = load_choosing(config, i, files.size(), choice, progress);
        if (!table) return fail(std::move(table).error());
        // A table whose columns are all excluded has no rows either.
        if (table->width() > 0) rows += counting.count();
        names.push_back(table->names());
        tables.push_back(std::move(*table));
    }
    auto merged = merge_all_loaded(std::move(tables), files, options, progress);
    if (!merged) return fail(std::move(merged).error());
    if (merged->width() == 0) return 0;
    if (vertical) {
        // Without a column in common (or none at all) the merge has no rows, even with a source column.
        auto listed = vertical_column_names(names, vertical_columns_of(options));
        if (!listed || listed->empty()) return 0;
    }
    return rows;
}

}  // namespace colvane
