#include "export/vertical_stream.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "dataframe/load.h"
#include "export/delimited_writer.h"
#include "export/file_parts.h"
#include "export/output_file.h"
#include "export/result_writer.h"
#include "merge/merge_all.h"
#include "merge/source_column.h"
#include "merge/vertical.h"
#include "parse/file_name.h"
#include "parse/text_buffer.h"

namespace colvane {

namespace {

struct OutputColumns {
    std::vector<std::string> names;  // as written, in order
    bool has_rows = false;           // whether the merge itself left a column (else no row is written)
    std::string source_name;         // the added source column's name; empty without one
    std::vector<std::string> source_labels;  // its text for each file's rows
};

// The output's columns, known from the headers alone. Reading every header first also gives
// each file's loading failure, in file order, before anything is written.
Result<OutputColumns> output_columns(const std::vector<FileConfig>& files, const MergeOptions& options,
                                     const JobProgress* progress) {
    std::vector<std::vector<std::string>> table_names;
    table_names.reserve(files.size());
    for (const FileConfig& file : files) {
        if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
        auto head = load_header(file);
        if (!head) return fail(std::move(head).error());
        table_names.push_back(head->names());
    }
    auto names = vertical_column_names(table_names, vertical_columns_of(options));
    if (!names) return fail(std::move(names).error());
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
    if (!finished) return fail(std::move(finished).error());
    out.names = std::move(*finished);
    out.has_rows = out.has_rows && !out.names.empty();
    return out;
}

}  // namespace

bool can_stream_vertical(const std::vector<FileConfig>& files, const ExportSettings& settings) {
    if (files.empty() || settings.mergeDirection == "horizontal" || settings.deduplicate) return false;
    if (!delimited_separator(settings.format, files)) return false;
    // A workbook's sheet is parsed whole to find its header: reading it twice would cost more
    // than holding it.
    return std::all_of(files.begin(), files.end(), is_delimited_text);
}

Result<std::string> stream_vertical(const std::vector<FileConfig>& files, const ExportSettings& settings,
                                    JobProgress* progress) {
    auto output_names = output_columns(files, merge_options_from(settings), progress);
    if (!output_names) return fail(std::move(output_names).error());
    const std::vector<std::string>* names = &output_names->names;
    const char separator = *delimited_separator(settings.format, files);

    // Each file's text is freed once it is written; the files after it reuse its pages instead of
    // having the kernel zero fresh ones.
    TextBytesRecycling recycling;
    auto output = PendingOutput::create(settings.outputPath);
    if (!output) return fail("Could not create file: " + output.error());
    DelimitedWriter writer(output->fd(), separator);
    writer.report_to(progress, 0);  // the total is known only once every file is read
    if (settings.includeHeader) {
        if (auto written = writer.write_header(*names); !written) return fail("Failed to write: " + written.error());
    }
    const std::size_t files_to_write = output_names->has_rows ? files.size() : 0;
    // The files are read and tokenized on a second core, in parts of bounded size, while the
    // parts before are written out.
    FileParts parts(std::vector<FileConfig>(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(files_to_write)));
    std::size_t current = files_to_write;  // the file being written
    for (;;) {
        auto part = parts.next();
        if (!part) return fail(std::move(part).error());
        if (!*part) break;
        const std::size_t i = (*part)->file;
        StringTable& table = (*part)->rows;
        if (i != current) {
            current = i;
            // Each file takes an equal share of the bar: its reading, then its rows.
            if (progress != nullptr) {
                progress->window(static_cast<unsigned>(1000 * i / files_to_write),
                                 static_cast<unsigned>(1000 * (i + 1) / files_to_write));
                progress->reading(i, files_to_write, file_name_of(files[i].path));
            }
        }
        if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
        std::vector<SharedTextBuffer> source_text;
        std::optional<Column> source;
        if (!output_names->source_name.empty()) {
            const std::size_t height = table.height();
            source = source_column(output_names->source_name, std::span(&output_names->source_labels[i], 1),
                                   std::span(&height, 1), source_text);
        }
        std::vector<const Column*> columns;
        columns.reserve(names->size());
        for (const std::string& name : *names) {
            // The source name is one no file has; other names a file lacks are missing cells.
            columns.push_back(source && name == source->name ? &*source : table.find(name));
        }
        if (auto written = writer.write_rows(columns, 0, table.height()); !written) {
            return fail(framed("Failed to write: ", written.error()));
        }
    }
    if (auto flushed = writer.flush(); !flushed) return fail("Failed to write: " + flushed.error());
    // The last moment to stop: once committed, the file is the user's.
    if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
    if (auto committed = output->commit(); !committed) return fail("Failed to write: " + committed.error());
    return settings.outputPath;
}

}  // namespace colvane
