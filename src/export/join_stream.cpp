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
#include "export/join_right_side.h"
#include "export/ordered_parts.h"
#include "export/spill_file.h"
#include "export/output_file.h"
#include "export/result_writer.h"
#include "merge/horizontal.h"
#include "merge/key_index.h"
#include "merge/merge_all.h"
#include "parse/file_name.h"
#include "parse/text_arena.h"
#include "parse/workbook/workbook_branch.h"

namespace colvane {

namespace {

// Where an output column comes from: a column of one file, by name.
constexpr unsigned kReadEnd = 400;
constexpr unsigned kWriteStart = 450;
// Threads that format file 1's joined rows while this one reads it.
constexpr std::size_t kWorkers = 2;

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
StringTable marked_table(const std::vector<std::string>& names, std::size_t file, const std::string& key) {
    TextArena arena;
    std::vector<Column> columns;
    for (std::size_t j = 0; j < names.size(); ++j) {
        const std::string& name = names[j];
        const std::string mark = name == key ? std::string(kKeyMark) : source_mark(file, j);
        columns.push_back(Column{name, CellColumn{Cell::text(arena.copy(mark))}});
    }
    return std::move(StringTable::make(std::move(columns), arena.blocks()).value());  // the file's own names
}

struct Plan {
    std::vector<std::string> names;  // of the output, in order
    std::vector<Source> sources;     // of each output column
    std::vector<RightSide> rights;   // files 2, 3, ... (none loaded when the join is spilled)
    std::vector<std::vector<std::string>> right_names;  // the columns of files 2, 3, ...
};

// Reads file 1's header and the kept rows of the other files, in file order (so each file's
// loading failure comes as the merge gives it), then finds the output's columns and where each
// comes from by running the merge itself on one marked row per file: the join's renaming, its
// clashes and the column order decide exactly as they do for the whole files, failures included.
// Spilled, the other files are read to their headers only (their failures come all the same).
Result<Plan> plan_output(const std::vector<FileConfig>& files, const MergeOptions& options, bool spilled,
                         JobProgress* progress) {
    Plan plan;
    plan.rights.resize(files.size() - 1);
    std::vector<StringTable> marked;
    std::vector<std::vector<std::string>> names;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
        if (progress != nullptr) progress->reading(i, files.size(), file_name_of(files[i].path));
        const FileConfig config = join_load_config(files[i], options.joinColumns, i + 1);
        const std::string key = join_column_of(options.joinColumns, i + 1);
        if (i == 0 || spilled) {
            auto loaded = load_header(config);
            if (!loaded) return fail(std::move(loaded).error());
            names.push_back(loaded->names());
        } else {
            auto side = load_right_side(config, key);
            if (!side) return fail(std::move(side).error());
            plan.rights[i - 1] = std::move(*side);
            names.push_back(plan.rights[i - 1].names);
        }
        if (i > 0) plan.right_names.push_back(names.back());
        marked.push_back(marked_table(names.back(), i, key));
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
        : plan_(plan), key_(std::move(key)), inner_(inner), separator_(separator) {}

    // The part's rows joined to `rights` (files 2, 3, ...).
    Result<OrderedParts::Text> format(const StringTable& part, std::span<const RightSide> rights) const {
        if (part.height() == 0) return OrderedParts::Text{};
        const Column* key = part.find(key_);
        if (key == nullptr) return fail("not found: " + key_);
        // Each output column's cells: of the part, or the position in the right file's rows.
        std::vector<const CellColumn*> columns(plan_.sources.size(), nullptr);
        std::vector<std::size_t> positions(plan_.sources.size(), 0);
        for (std::size_t c = 0; c < plan_.sources.size(); ++c) {
            const Source& source = plan_.sources[c];
            if (source.file == 0) {
                const Column* column = part.find(source.name);
                if (column == nullptr) return fail("not found: " + source.name);
                columns[c] = &column->cells;
                continue;
            }
            const std::vector<std::string>& names = rights[source.file - 1].names;
            positions[c] = static_cast<std::size_t>(std::find(names.begin(), names.end(), source.name) - names.begin());
            if (positions[c] == names.size()) return fail("not found: " + source.name);
        }

        const std::size_t files = rights.size();
        DelimitedWriter writer(separator_);
        std::size_t written_rows = 0;
        std::vector<Cell> row(plan_.sources.size());
        std::array<std::uint64_t, kBatch> hashes{};
        std::vector<std::size_t> matches(kBatch * files);
        std::vector<std::vector<Cell>> matched(files);
        for (std::size_t begin = 0; begin < part.height(); begin += kBatch) {
            const std::size_t count = std::min(kBatch, part.height() - begin);
            hash_keys(key->cells, begin, count, hashes.data(), [&](std::uint64_t hash) {
                for (const RightSide& right : rights) right.index.prefetch(hash);
            });
            for (std::size_t i = 0; i < count; ++i) {
                const Cell cell = key->cells[begin + i];
                for (std::size_t n = 0; n < files; ++n) {
                    const std::size_t found =
                        cell.is_missing() ? KeyRows::kNone : rights[n].index.find(cell.text(), hashes[i]);
                    matches[i * files + n] = found;
                    if (found != KeyRows::kNone) __builtin_prefetch(rights[n].rows.address_of(found));
                }
            }
            // Then the matched rows' records.
            for (std::size_t i = 0; i < count * files; ++i) {
                if (matches[i] != KeyRows::kNone) rights[i % files].rows.prefetch(matches[i]);
            }
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t* match = &matches[i * files];
                if (inner_ && std::find(match, match + files, KeyRows::kNone) != match + files) continue;
                for (std::size_t n = 0; n < files; ++n) {
                    if (match[n] != KeyRows::kNone) rights[n].rows.cells(match[n], matched[n]);
                }
                for (std::size_t c = 0; c < row.size(); ++c) {
                    const Source& source = plan_.sources[c];
                    if (source.file == 0) {
                        row[c] = (*columns[c])[begin + i];
                    } else {
                        const std::size_t n = source.file - 1;
                        row[c] = match[n] == KeyRows::kNone ? Cell::missing() : matched[n][positions[c]];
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
                          int fd, JobProgress* progress, std::size_t piece) {
    const JoinedRows rows(plan, options.joinColumns.front(), options.joinMatchedOnly, separator);
    LeftProgress reached(progress, left.path);
    OrderedParts parts(
        kWorkers, [&](const StringTable& part) { return rows.format(part, plan.rights); },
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
    }, piece);
    if (!read) {
        parts.stop(read.error());
        return fail(std::move(read).error());
    }
    if (auto finished = parts.finish(); !finished) return fail(framed("Failed to write: ", finished.error()));
    reached.report_end();
    return {};
}

// ---- A join larger than its memory budget ----
//
// The other files' kept rows are then held one share of the keys at a time (key_share). For each
// share, the rows of file 1 whose key falls in it are looked up, and what each matched goes to the
// share's temporary file, in file 1's order: per other file a byte telling whether the key
// matched, then the matched row's record (RowStore). A last reading
// of file 1 takes each row's match from its share's file in turn and writes the joined rows.

// What the other files' kept rows take in memory, about, for each byte of their text.
constexpr std::uint64_t kRightBytesFactor = 3;

std::size_t shares_for(const std::vector<FileConfig>& files, const JoinLimits& limits) {
    std::uint64_t right_bytes = 0;
    for (std::size_t i = 1; i < files.size(); ++i) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(files[i].path, error);
        if (!error) right_bytes += size;
    }
    const std::uint64_t budget =
        std::max<std::uint64_t>(limits.memoryBudget != 0 ? limits.memoryBudget : physical_memory_bytes() / 4, 1);
    const std::uint64_t needed = right_bytes * kRightBytesFactor;
    return static_cast<std::size_t>(std::min<std::uint64_t>((needed + budget - 1) / budget, 4096));
}

// Looks up the rows of file 1 whose key falls in `share` against that share of the other files.
Result<void> spill_share(const std::vector<FileConfig>& files, const MergeOptions& options, std::size_t share,
                         std::size_t shares, SpillFile& out, JobProgress* progress, std::size_t piece) {
    // The bar through this pass: loading the other files takes its first half, reading file 1 the
    // second.
    const auto advance = [&](std::uint64_t part, std::uint64_t whole) {
        if (progress != nullptr) progress->advance(part, whole);
    };
    std::vector<RightSide> rights;
    for (std::size_t i = 1; i < files.size(); ++i) {
        if (auto go_on = checkpoint(progress); !go_on) return go_on;
        auto side = load_right_side(join_load_config(files[i], options.joinColumns, i + 1),
                                    join_column_of(options.joinColumns, i + 1), share, shares);
        if (!side) return fail(std::move(side).error());
        rights.push_back(std::move(*side));
        advance(i, 2 * (files.size() - 1));
    }
    std::error_code unknown;
    std::uint64_t left_size = std::filesystem::file_size(files[0].path, unknown);
    if (unknown || left_size == 0) left_size = 1;
    std::uint64_t left_read = 0;
    const std::string& key_name = options.joinColumns.front();
    std::optional<std::string> failure;
    std::string record;
    auto read = load_in_parts(
        join_load_config(files[0], options.joinColumns, 1),
        [&](StringTable part) {
            if (auto go_on = checkpoint(progress); !go_on) {
                failure = go_on.error();
                return false;
            }
            for (const SharedTextBuffer& buffer : part.buffers()) left_read += buffer->size;
            advance(left_size + std::min(left_read, left_size), 2 * left_size);
            const Column* key = part.find(key_name);
            for (std::size_t r = 0; key != nullptr && r < part.height(); ++r) {
                const Cell cell = key->cells[r];
                if (cell.is_missing()) continue;
                const std::uint64_t hash = KeyRows::hash_of(cell.text());
                if (key_share(hash, shares) != share) continue;
                record.clear();
                for (const RightSide& right : rights) {
                    const std::size_t found = right.index.find(cell.text(), hash);
                    record.push_back(found == KeyRows::kNone ? '\0' : '\1');
                    if (found != KeyRows::kNone) record.append(right.rows.record(found));
                }
                if (auto written = out.append(record); !written) {
                    failure = "Failed to write: " + written.error();
                    return false;
                }
            }
            return true;
        },
        piece);
    if (!read) return fail(std::move(read).error());
    if (failure) return fail(*failure);
    if (auto rewound = out.rewind(); !rewound) return fail("Failed to write: " + rewound.error());
    return {};
}

// The matches of a part of file 1, read from the shares' files: for each other file, the matched
// rows as a small indexed store of its own.
Result<std::vector<RightSide>> read_matches(const StringTable& part, const Plan& plan, const std::string& key_name,
                                            std::vector<SpillFile>& shares) {
    const std::size_t files = plan.right_names.size();
    std::vector<RightSide> rights(files);
    for (std::size_t n = 0; n < files; ++n) {
        rights[n].names = plan.right_names[n];
        rights[n].rows = RowStore(rights[n].names.size());
    }
    const Column* key = part.find(key_name);
    std::string record;
    for (std::size_t r = 0; key != nullptr && r < part.height(); ++r) {
        const Cell cell = key->cells[r];
        if (cell.is_missing()) continue;
        const std::uint64_t hash = KeyRows::hash_of(cell.text());
        SpillFile& in = shares[key_share(hash, shares.size())];
        for (RightSide& right : rights) {
            char matched = 0;
            if (auto got = in.read(&matched, 1); !got) return fail(got.error());
            if (matched == 0) continue;
            const std::size_t lengths = right.rows.width() * sizeof(std::uint32_t);
            record.resize(lengths);
            if (auto got = in.read(record.data(), lengths); !got) return fail(got.error());
            record.resize(right.rows.record_size(record.data()));
            if (auto got = in.read(record.data() + lengths, record.size() - lengths); !got) return fail(got.error());
            // A key met again in the part matched the same row.
            if (right.index.add(cell.text(), hash)) right.rows.add_record(record);
        }
    }
    return rights;
}

// The join written share by share through temporary files (see above).
Result<void> write_spilled(const std::vector<FileConfig>& files, const Plan& plan, const MergeOptions& options,
                           char separator, int fd, JobProgress* progress, std::size_t shares,
                           std::size_t piece) {
    // The passes over the shares take as much of the bar as each of them, the last reading one more.
    const unsigned spilled_at = kWriteStart + static_cast<unsigned>((1000 - kWriteStart) * shares / (shares + 1));
    std::vector<SpillFile> matches;
    for (std::size_t share = 0; share < shares; ++share) {
        if (progress != nullptr) {
            progress->window(kWriteStart + static_cast<unsigned>((spilled_at - kWriteStart) * share / shares),
                             kWriteStart + static_cast<unsigned>((spilled_at - kWriteStart) * (share + 1) / shares));
        }
        auto file = SpillFile::create();
        if (!file) return fail("Failed to write: " + file.error());
        matches.push_back(std::move(*file));
        if (auto spilled = spill_share(files, options, share, shares, matches.back(), progress, piece); !spilled) {
            return spilled;
        }
    }
    if (progress != nullptr) progress->window(spilled_at, 1000);
    const std::string& key_name = options.joinColumns.front();
    const JoinedRows rows(plan, key_name, options.joinMatchedOnly, separator);
    LeftProgress reached(progress, files[0].path);
    std::optional<std::string> failure;
    auto read = load_in_parts(
        join_load_config(files[0], options.joinColumns, 1),
        [&](StringTable part) {
            if (!reached.report(part)) {
                failure = std::string(kMergeCancelled);
                return false;
            }
            auto rights = read_matches(part, plan, key_name, matches);
            if (!rights) {
                failure = "Failed to write: " + rights.error();
                return false;
            }
            auto text = rows.format(part, *rights);
            if (!text) {
                failure = "Failed to write: " + text.error();
                return false;
            }
            if (auto written = write_all(fd, text->text); !written) {
                failure = "Failed to write: " + written.error();
                return false;
            }
            reached.count_written(text->rows);
            return true;
        },
        piece);
    if (!read) return fail(std::move(read).error());
    if (failure) return fail(*failure);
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
                                JobProgress* progress, const JoinLimits& limits) {
    const MergeOptions options = merge_options_from(settings);
    // Reading takes the first share of the bar as in a merge in memory; writing file 1's joined
    // rows, as it is read, the rest.
    if (progress != nullptr) progress->window(0, kReadEnd);
    const std::size_t shares = shares_for(files, limits);
    auto plan = plan_output(files, options, shares > 1, progress);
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
        auto joined = shares > 1 ? write_spilled(files, *plan, options, separator, output->fd(), progress, shares,
                                                 limits.leftPiece)
                                 : write_joined(files[0], *plan, options, separator, output->fd(), progress,
                                                limits.leftPiece);
        if (!joined) {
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
