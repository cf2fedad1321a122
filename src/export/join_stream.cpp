#include "export/join_stream.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <optional>
#include <utility>

#include "dataframe/load.h"
#include "export/delimited_writer.h"
#include "export/fd_write.h"
#include "export/ordered_parts.h"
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
// Threads that format file 1's joined rows while this one reads it.
constexpr std::size_t kWorkers = 2;
// The pieces file 1 is read in: small enough that the few in flight cost little memory, large
// enough that handing them over costs little time.
constexpr std::size_t kLeftPiece = std::size_t{1} << 20;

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

// The joined rows of file 1's parts, as output text. Read-only once made: the workers that
// format the parts share it.
class JoinedRows {
public:
    JoinedRows(const Plan& plan, std::string key, bool inner, char separator)
        : plan_(plan), key_(std::move(key)), inner_(inner), separator_(separator) {
        for (const Source& source : plan.sources) {
            const Column* column = source.file == 0 ? nullptr : plan.rights[source.file - 1].rows.find(source.name);
            right_columns_.push_back(column == nullptr ? nullptr : &column->cells);
        }
    }

    Result<OrderedParts::Text> format(const StringTable& part) const {
        if (part.height() == 0) return OrderedParts::Text{};
        const Column* key = part.find(key_);
        if (key == nullptr) return fail("not found: " + key_);
        std::vector<const CellColumn*> left_columns(plan_.sources.size(), nullptr);
        for (std::size_t c = 0; c < plan_.sources.size(); ++c) {
            if (plan_.sources[c].file != 0) continue;
            const Column* column = part.find(plan_.sources[c].name);
            if (column == nullptr) return fail("not found: " + plan_.sources[c].name);
            left_columns[c] = &column->cells;
        }

        const std::size_t files = plan_.rights.size();
        DelimitedWriter writer(separator_);
        std::size_t written_rows = 0;
        std::vector<Cell> row(plan_.sources.size());
        std::array<std::uint64_t, kBatch> hashes{};
        std::vector<std::size_t> matches(kBatch * files);
        for (std::size_t begin = 0; begin < part.height(); begin += kBatch) {
            const std::size_t count = std::min(kBatch, part.height() - begin);
            // The batch's slots are asked for first, so that their loads overlap.
            for (std::size_t i = 0; i < count; ++i) {
                const Cell cell = key->cells[begin + i];
                if (cell.is_missing()) continue;
                hashes[i] = KeyRows::hash_of(cell.text());
                for (const RightSide& right : plan_.rights) right.index.prefetch(hashes[i]);
            }
            for (std::size_t i = 0; i < count; ++i) {
                const Cell cell = key->cells[begin + i];
                for (std::size_t n = 0; n < files; ++n) {
                    matches[i * files + n] =
                        cell.is_missing() ? KeyRows::kNone : plan_.rights[n].index.find(cell.text(), hashes[i]);
                }
            }
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t* match = &matches[i * files];
                if (inner_ && std::find(match, match + files, KeyRows::kNone) != match + files) continue;
                for (std::size_t c = 0; c < row.size(); ++c) {
                    const Source& source = plan_.sources[c];
                    if (source.file == 0) {
                        row[c] = (*left_columns[c])[begin + i];
                    } else {
                        const std::size_t found = match[source.file - 1];
                        row[c] = found == KeyRows::kNone ? Cell::missing() : (*right_columns_[c])[found];
                    }
                }
                if (auto written = writer.write_cells(row); !written) return fail(std::move(written).error());
                ++written_rows;
            }
        }
        return OrderedParts::Text{writer.take_text(), written_rows};
    }

private:
    static constexpr std::size_t kBatch = 64;
    const Plan& plan_;
    std::string key_;
    bool inner_;
    char separator_;
    std::vector<const CellColumn*> right_columns_;  // by output column; null for file 1's
};

// How far file 1's reading has come, and the rows written: reported on the job's thread as the
// parts come, each report after a checkpoint.
class LeftProgress {
public:
    LeftProgress(JobProgress* progress, const std::string& path) : progress_(progress) {
        std::error_code error;
        size_ = std::filesystem::file_size(path, error);
        if (error) size_ = 0;
    }
    void count_written(std::size_t rows) { written_.fetch_add(rows, std::memory_order_relaxed); }
    // After each part read: false once the job is cancelled.
    bool report(const StringTable& part) {
        for (const SharedTextBuffer& buffer : part.buffers()) read_ += buffer->size;
        if (progress_ == nullptr) return true;
        if (!checkpoint(progress_)) return false;
        progress_->writing(written_.load(std::memory_order_relaxed), 0);
        progress_->advance(std::min(read_, size_), std::max<std::uint64_t>(size_, 1));
        return true;
    }
    void report_end() {
        if (progress_ == nullptr || !checkpoint(progress_)) return;
        progress_->writing(written_.load(std::memory_order_relaxed), 0);
        progress_->advance(1, 1);
    }

private:
    JobProgress* progress_;
    std::uint64_t size_ = 0;
    std::uint64_t read_ = 0;
    std::atomic<std::uint64_t> written_{0};
};

// File 1 read in parts on this thread, its joined rows formatted on the workers and written in
// order. Loading failures come as they are; the others framed as failures to write.
Result<void> write_joined(const FileConfig& left, const Plan& plan, const MergeOptions& options, char separator,
                          int fd, JobProgress* progress) {
    const JoinedRows rows(plan, options.joinColumns.front(), options.joinMatchedOnly, separator);
    LeftProgress reached(progress, left.path);
    OrderedParts parts(
        kWorkers, [&](const StringTable& part) { return rows.format(part); },
        [&](const OrderedParts::Text& text) -> Result<void> {
            if (auto go_on = checkpoint(progress); !go_on) return go_on;
            if (auto written = write_all(fd, text.text); !written) return written;
            reached.count_written(text.rows);
            return {};
        });
    auto read = load_in_parts(join_load_config(left, options.joinColumns, 1), [&](StringTable part) {
        if (!reached.report(part)) {
            parts.stop(std::string(kMergeCancelled));
            return false;
        }
        return parts.push(std::move(part));
    }, kLeftPiece);
    if (!read) {
        parts.stop(read.error());
        return fail(std::move(read).error());
    }
    if (auto finished = parts.finish(); !finished) return fail(framed("Failed to write: ", finished.error()));
    reached.report_end();
    return {};
}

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
        if (auto flushed = writer.flush(); !flushed) return fail("Failed to write: " + flushed.error());
        if (auto joined = write_joined(files[0], *plan, options, separator, output->fd(), progress); !joined) {
            return fail(std::move(joined).error());
        }
    }
    if (auto flushed = writer.flush(); !flushed) return fail("Failed to write: " + flushed.error());
    // The last moment to stop: once committed, the file is the user's.
    if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
    if (auto committed = output->commit(); !committed) return fail("Failed to write: " + committed.error());
    return settings.outputPath;
}

}  // namespace colvane
