#include "export/vertical_stream.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <utility>

#include "dataframe/load.h"
#include "export/delimited_writer.h"
#include "export/output_file.h"
#include "export/result_writer.h"
#include "export/task_thread.h"
#include "export/text_rows.h"
#include "export/write_behind.h"
#include "merge/merge_all.h"
#include "merge/source_column.h"
#include "merge/vertical.h"
#include "parse/file_name.h"
#include "parse/os_error.h"
#include "parse/text_buffer.h"

namespace colvane {

namespace {

struct OutputColumns {
    std::vector<std::string> names;  // as written, in order
    bool has_rows = false;           // whether the merge itself left a column (else no row is written)
    std::string source_name;         // the added source column's name; empty without one
    std::vector<std::string> source_labels;  // its text for each file's rows
};

// The first failure of loading files[0..count) in order, each read to its end, or `error`. The
// headers are read first without the rest of each file: a failure they meet is the answer only
// if no file before it fails further in.
std::string first_failure(const std::vector<FileConfig>& files, std::size_t count, std::string error) {
    for (std::size_t i = 0; i < count && i < files.size(); ++i) {
        if (auto whole = load_header(files[i]); !whole) return std::move(whole).error();
    }
    return error;
}

// The output's columns, known from the headers alone. A failure to read a header, or to make
// the columns, comes after every failure of the files before it, as if each file were read whole
// first; the rest of each file is read (and may fail) when its rows are written.
Result<OutputColumns> output_columns(const std::vector<FileConfig>& files, const MergeOptions& options,
                                     const JobProgress* progress) {
    std::vector<std::vector<std::string>> table_names;
    table_names.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
        auto head = load_header(files[i], ReadRest::Stop);
        if (!head) return fail(first_failure(files, i + 1, std::move(head).error()));
        table_names.push_back(head->names());
    }
    auto names = vertical_column_names(table_names, vertical_columns_of(options));
    if (!names) return fail(first_failure(files, files.size(), std::move(names).error()));
    OutputColumns out;
    out.has_rows = !names->empty();
    if (options.addSourceColumn) {
        out.source_name = source_column_name(table_names, files);
        auto labels = source_labels(files);
        if (!labels) return fail(std::move(labels).error());
        out.source_labels = std::move(*labels);
        names->push_back(out.source_name);
    }
    auto finished = finished_vertical_names(*names, files, options);
    if (!finished) return fail(first_failure(files, files.size(), std::move(finished).error()));
    out.names = std::move(*finished);
    out.has_rows = out.has_rows && !out.names.empty();
    return out;
}

// Writes the rows of one file after the files before it.
class FileRowsWriter {
public:
    FileRowsWriter(int fd, char separator, const OutputColumns& columns, JobProgress* progress, std::size_t piece_size)
        : fd_(fd), separator_(separator), columns_(columns), progress_(progress), piece_size_(piece_size), output_(fd) {}

    // Straight from the records where the file allows it, else through tables of its rows.
    Result<void> write(const FileConfig& file, const std::string& source_label) {
        auto head = open_delimited_head(file, piece_size_);
        if (!head) return fail(std::move(head).error());
        if (*head) {
            PieceReader& pieces = *(*head)->pieces;
            if (!(*head)->header) return without_rows(pieces);
            auto layout = RowLayout::make(*(*head)->header, file, columns_.names, columns_.source_name, source_label);
            if (!layout) return fail(std::move(layout).error());
            if (*layout) {
                if (!(*layout)->has_rows()) return without_rows(pieces);
                // Running out of memory on either thread ends in the loader's message, not a panic.
                try {
                    return write_piece_rows(pieces, **layout, separator_, helper_, balance_, output_,
                                            [&](std::size_t rows) {
                                                rows_written_ += rows;
                                                if (progress_ != nullptr) {
                                                    progress_->writing(rows_written_, 0);
                                                    progress_->advance(pieces.position(), pieces.file_size());
                                                }
                                                return checkpoint(progress_);
                                            });
                } catch (const std::bad_alloc&) {
                    return fail("Could not read file: " + os_error_text(ENOMEM));
                }
            }
        }
        return write_in_parts(file, source_label);
    }

    // Waits for every row to be written.
    Result<void> finish() {
        if (auto drained = output_.drain(); !drained) return fail("Failed to write: " + drained.error());
        return {};
    }

private:
    // A file without a header row, or whose columns are all excluded: its rows are none, its
    // failures still the answer.
    Result<void> without_rows(PieceReader& pieces) {
        pieces.check_rest();
        if (pieces.failure()) return fail(*pieces.failure());
        if (progress_ != nullptr) progress_->writing(rows_written_, 0);
        return checkpoint(progress_);
    }

    // The file's rows loaded into tables, part after part, and written from them.
    Result<void> write_in_parts(const FileConfig& file, const std::string& source_label) {
        if (auto drained = output_.drain(); !drained) return fail("Failed to write: " + drained.error());
        DelimitedWriter writer(fd_, separator_);
        writer.report_to(progress_, 0, rows_written_);
        Result<void> written;
        auto read = load_in_parts(file, [&](StringTable table) {
            std::vector<SharedTextBuffer> source_text;
            std::optional<Column> source;
            if (!columns_.source_name.empty()) {
                const std::size_t height = table.height();
                source = source_column(columns_.source_name, std::span(&source_label, 1), std::span(&height, 1),
                                       source_text);
            }
            std::vector<const Column*> columns;
            columns.reserve(columns_.names.size());
            for (const std::string& name : columns_.names) {
                // The source name is one no file has; other names a file lacks are missing cells.
                columns.push_back(source && name == source->name ? &*source : table.find(name));
            }
            written = writer.write_rows(columns, 0, table.height());
            rows_written_ += written ? table.height() : 0;
            return written.has_value();
        });
        if (!written) return fail(framed("Failed to write: ", written.error()));
        if (!read) return fail(std::move(read).error());
        if (auto flushed = writer.flush(); !flushed) return fail("Failed to write: " + flushed.error());
        return {};
    }

    int fd_;
    char separator_;
    const OutputColumns& columns_;
    JobProgress* progress_;
    std::size_t piece_size_;
    std::uint64_t rows_written_ = 0;
    TaskThread helper_;
    SplitBalance balance_;
    WriteBehind output_;
};

}  // namespace

bool can_stream_vertical(const std::vector<FileConfig>& files, const ExportSettings& settings) {
    if (files.empty() || settings.mergeDirection == "horizontal" || settings.deduplicate) return false;
    if (!delimited_separator(settings.format, files)) return false;
    // A workbook's sheet is parsed whole to find its header: reading it twice would cost more
    // than holding it.
    return std::all_of(files.begin(), files.end(), is_delimited_text);
}

Result<std::string> stream_vertical(const std::vector<FileConfig>& files, const ExportSettings& settings,
                                    JobProgress* progress, std::size_t piece_size) {
    // Pieces of text freed by a file (its header's, then its rows') are taken up again by the next
    // instead of fresh pages.
    TextBytesRecycling recycling;
    auto output_names = output_columns(files, merge_options_from(settings), progress);
    if (!output_names) return fail(std::move(output_names).error());
    const std::vector<std::string>* names = &output_names->names;
    const char separator = *delimited_separator(settings.format, files);

    auto output = PendingOutput::create(settings.outputPath);
    if (!output) return fail("Could not create file: " + output.error());
    if (settings.includeHeader) {
        DelimitedWriter header(output->fd(), separator);
        auto written = header.write_header(*names);
        if (written) written = header.flush();
        if (!written) return fail("Failed to write: " + written.error());
    }
    const std::size_t files_to_write = output_names->has_rows ? files.size() : 0;
    FileRowsWriter rows(output->fd(), separator, *output_names, progress, piece_size);
    for (std::size_t i = 0; i < files_to_write; ++i) {
        // Each file takes an equal share of the bar: its reading, then its rows.
        if (progress != nullptr) {
            progress->window(static_cast<unsigned>(1000 * i / files_to_write),
                             static_cast<unsigned>(1000 * (i + 1) / files_to_write));
            progress->reading(i, files_to_write, file_name_of(files[i].path));
        }
        if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
        static const std::string no_label;
        const std::string& label = output_names->source_name.empty() ? no_label : output_names->source_labels[i];
        if (auto written = rows.write(files[i], label); !written) return fail(std::move(written).error());
    }
    if (auto finished = rows.finish(); !finished) return fail(std::move(finished).error());
    // The last moment to stop: once committed, the file is the user's.
    if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
    if (auto committed = output->commit(); !committed) return fail("Failed to write: " + committed.error());
    return settings.outputPath;
}

}  // namespace colvane
