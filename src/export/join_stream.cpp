#include "export/join_stream.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "dataframe/load.h"
#include "export/delimited_writer.h"
#include "export/output_file.h"
#include "export/result_writer.h"
#include "merge/horizontal.h"
#include "merge/key_index.h"
#include "merge/merge_all.h"
#include "parse/file_name.h"
#include "parse/text_arena.h"

namespace colvane {

namespace {

// Where an output column comes from: a column of one file, by name.
constexpr unsigned kReadEnd = 400;
constexpr unsigned kWriteStart = 450;

struct Source {
    std::size_t file = 0;
    std::string name;
};

// A cell naming its own file and column; every key cell is the same mark, so that the one row of
// each file matches in every join.
constexpr std::string_view kKeyMark = "\x01key";

std::string source_mark(std::size_t file, std::size_t column) {
    return "\x01" + std::to_string(file) + ":" + std::to_string(column);
}

// The file's columns with one row of marks.
StringTable marked_table(const StringTable& head, std::size_t file, const std::string& key) {
    TextArena arena;
    std::vector<Column> columns;
    for (std::size_t j = 0; j < head.width(); ++j) {
        const std::string& name = head.columns()[j].name;
        const std::string mark = name == key ? std::string(kKeyMark) : source_mark(file, j);
        columns.push_back(Column{name, CellColumn{Cell::text(arena.copy(mark))}});
    }
    return std::move(StringTable::make(std::move(columns), arena.blocks()).value());  // the file's own names
}

// Keeps the first row of each key value (the only row a join looks up), indexing it by its key.
class FirstRowPerKey : public RowChoice {
public:
    FirstRowPerKey(std::string key, KeyRows& index) : key_(std::move(key)), index_(index) {}
    void header(std::span<const std::string> names) override {
        column_ = static_cast<std::size_t>(std::find(names.begin(), names.end(), key_) - names.begin());
    }
    // The cells view the file's text or the load's arena, both kept by the loaded table.
    bool keep(std::span<const Cell> cells) override {
        if (column_ >= cells.size()) return false;  // no key column: the join fails anyway
        const Cell key = cells[column_];
        return !key.is_missing() && index_.add(key.text());
    }
    bool done() const override { return column_ == kNoColumn; }

private:
    static constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);
    std::string key_;
    KeyRows& index_;
    std::size_t column_ = kNoColumn;
};

// A file joined to file 1: its kept rows, indexed by key.
struct RightSide {
    KeyRows index;
    StringTable rows;
};

struct Plan {
    std::vector<std::string> names;  // of the output, in order
    std::vector<Source> sources;     // of each output column
    std::vector<RightSide> rights;   // files 2, 3, ...
};

// Reads file 1's header and the kept rows of the other files, in file order (so each file's
// loading failure comes as the merge gives it), then finds the output's columns and where each
// comes from by running the merge itself on one marked row per file: the join's renaming, its
// clashes and the column order decide exactly as they do for the whole files, failures included.
Result<Plan> plan_output(const std::vector<FileConfig>& files, const MergeOptions& options, JobProgress* progress) {
    Plan plan;
    plan.rights.resize(files.size() - 1);
    std::vector<StringTable> marked;
    std::vector<std::vector<std::string>> names;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
        if (progress != nullptr) progress->reading(i, files.size(), file_name_of(files[i].path));
        const FileConfig config = join_load_config(files[i], options.joinColumns, i + 1);
        const std::string key = join_column_of(options.joinColumns, i + 1);
        Result<StringTable> table = StringTable();
        if (i == 0) {
            table = load_header(config);
        } else {
            FirstRowPerKey choice(key, plan.rights[i - 1].index);
            table = load_chosen(config, choice);
        }
        if (!table) return fail(std::move(table).error());
        names.push_back(table->names());
        marked.push_back(marked_table(*table, i, key));
        if (i > 0) plan.rights[i - 1].rows = std::move(*table);
    }
    if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
    auto merged = merge_all_loaded(std::move(marked), files, options);
    if (!merged) return fail(std::move(merged).error());
    plan.names = merged->names();
    for (const Column& column : merged->columns()) {
        const std::string_view mark = column.cells[0].text();
        if (mark == kKeyMark) {
            plan.sources.push_back(Source{0, options.joinColumns.front()});
            continue;
        }
        const std::size_t colon = mark.find(':');
        std::size_t file = 0, index = 0;
        std::from_chars(mark.data() + 1, mark.data() + colon, file);
        std::from_chars(mark.data() + colon + 1, mark.data() + mark.size(), index);
        plan.sources.push_back(Source{file, names[file][index]});
    }
    return plan;
}

// Writes each row of file 1, joined, as it is read; keeps none.
class JoinedRowWriter : public RowChoice {
public:
    JoinedRowWriter(const Plan& plan, const std::string& key, bool inner, DelimitedWriter& writer,
                    JobProgress* progress)
        : plan_(plan), rights_(plan.rights), key_(key), inner_(inner), writer_(writer), progress_(progress) {}

    void header(std::span<const std::string> names) override {
        auto position = [&](const std::string& name) {
            return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
        };
        key_column_ = position(key_);
        for (const Source& source : plan_.sources) {
            if (source.file == 0) {
                columns_.push_back(Pick{0, position(source.name), nullptr});
            } else {
                const Column* column = rights_[source.file - 1].rows.find(source.name);
                columns_.push_back(Pick{source.file, 0, &column->cells});
            }
        }
        matches_.resize(rights_.size());
        row_.resize(columns_.size());
    }

    bool keep(std::span<const Cell> cells) override {
        const Cell key = cells[key_column_];
        for (std::size_t n = 0; n < rights_.size(); ++n) {
            matches_[n] = key.is_missing() ? KeyRows::kNone : rights_[n].index.find(key.text());
            if (inner_ && matches_[n] == KeyRows::kNone) return false;
        }
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const Pick& pick = columns_[c];
            if (pick.file == 0) {
                row_[c] = cells[pick.index];
            } else {
                const std::size_t match = matches_[pick.file - 1];
                row_[c] = match == KeyRows::kNone ? Cell::missing() : (*pick.right)[match];
            }
        }
        if (auto written = writer_.write_cells(row_); !written) failure_ = std::move(written).error();
        ++rows_;
        return false;
    }
    bool done() const override { return failure_.has_value(); }
    // Every batch of rows: a checkpoint, and the rows written so far (their total is not known).
    void reached(std::uint64_t part, std::uint64_t whole) override {
        if (progress_ == nullptr || rows_ % DelimitedWriter::kBatchRows != 0 || rows_ == reported_) return;
        report(part, whole);
    }
    void report(std::uint64_t part, std::uint64_t whole) {
        reported_ = rows_;
        if (progress_ == nullptr || failure_) return;
        if (auto go_on = checkpoint(progress_); !go_on) {
            failure_ = go_on.error();
            return;
        }
        progress_->writing(rows_, 0);
        progress_->advance(part, whole);
    }
    const std::optional<std::string>& failure() const { return failure_; }

private:
    struct Pick {
        std::size_t file;          // 0: file 1's cell at `index`; else the matched row of `right`
        std::size_t index;
        const CellColumn* right;
    };
    const Plan& plan_;
    const std::vector<RightSide>& rights_;
    const std::string& key_;
    bool inner_;
    DelimitedWriter& writer_;
    JobProgress* progress_;
    std::uint64_t rows_ = 0;
    std::uint64_t reported_ = 0;
    std::size_t key_column_ = 0;
    std::vector<Pick> columns_;
    std::vector<std::size_t> matches_;
    std::vector<Cell> row_;
    std::optional<std::string> failure_;
};

}  // namespace

bool can_stream_join(const std::vector<FileConfig>& files, const ExportSettings& settings) {
    if (files.size() < 2 || settings.deduplicate || !is_join_merge(merge_options_from(settings))) return false;
    if (settings.format != "csv" && settings.format != "tsv" && settings.format != "txt") return false;
    return std::all_of(files.begin(), files.end(), is_delimited_text);
}

Result<std::string> stream_join(const std::vector<FileConfig>& files, const ExportSettings& settings,
                                JobProgress* progress) {
    const MergeOptions options = merge_options_from(settings);
    // Reading takes the first share of the bar as in a merge in memory; writing file 1's joined
    // rows, as it is read, the rest.
    if (progress != nullptr) progress->window(0, kReadEnd);
    auto plan = plan_output(files, options, progress);
    if (!plan) return fail(std::move(plan).error());
    if (progress != nullptr) {
        progress->merging();
        progress->window(kWriteStart, 1000);
    }

    const char separator = *delimited_separator(settings.format, files);
    auto output = PendingOutput::create(settings.outputPath);
    if (!output) return fail("Could not create file: " + output.error());
    DelimitedWriter writer(output->fd(), separator);
    if (settings.includeHeader) {
        if (auto written = writer.write_header(plan->names); !written) return fail("Failed to write: " + written.error());
    }
    // Without a column left the merge has no rows.
    if (!plan->names.empty()) {
        JoinedRowWriter rows(*plan, options.joinColumns.front(), options.joinMatchedOnly, writer, progress);
        auto left = load_chosen(join_load_config(files[0], options.joinColumns, 1), rows);
        if (!left) return fail(std::move(left).error());
        rows.report(1, 1);
        if (rows.failure()) return fail(framed("Failed to write: ", *rows.failure()));
    }
    if (auto flushed = writer.flush(); !flushed) return fail("Failed to write: " + flushed.error());
    // The last moment to stop: once committed, the file is the user's.
    if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
    if (auto committed = output->commit(); !committed) return fail("Failed to write: " + committed.error());
    return settings.outputPath;
}

}  // namespace colvane
