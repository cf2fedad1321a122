#include "export/vertical_stream.h"

#include <algorithm>
#include <future>
#include <optional>
#include <utility>

#include "dataframe/load.h"
#include "export/delimited_writer.h"
#include "export/output_file.h"
#include "export/result_writer.h"
#include "merge/merge_all.h"
#include "merge/vertical.h"
#include "parse/file_name.h"

namespace colvane {

namespace {

// The output's columns, known from the headers alone. Reading every header first also gives
// each file's loading failure, in file order, before anything is written.
Result<std::vector<std::string>> output_columns(const std::vector<FileConfig>& files, const MergeOptions& options,
                                                const JobProgress* progress) {
    std::vector<std::vector<std::string>> table_names;
    table_names.reserve(files.size());
    for (const FileConfig& file : files) {
        if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
        auto head = load_header(file);
        if (!head) return fail(std::move(head).error());
        table_names.push_back(head->names());
    }
    auto names = vertical_column_names(table_names, options.keepUnmatched, options.selectedUnmatchedColumns);
    if (!names) return fail(std::move(names).error());
    return finished_vertical_names(*names, files, options);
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
    auto names = output_columns(files, merge_options_from(settings), progress);
    if (!names) return fail(std::move(names).error());
    const char separator = *delimited_separator(settings.format, files);

    auto output = PendingOutput::create(settings.outputPath);
    if (!output) return fail("Could not create file: " + output.error());
    DelimitedWriter writer(output->fd(), separator);
    writer.report_to(progress, 0);  // the total is known only once every file is read
    if (settings.includeHeader) {
        if (auto written = writer.write_header(*names); !written) return fail("Failed to write: " + written.error());
    }
    // A merge left without columns has no rows either.
    const std::size_t files_to_write = names->empty() ? 0 : files.size();
    // The next file is read and tokenized on a second core while this one is written out.
    // Should no thread be free, the load runs when its table is asked for.
    auto load_later = [&files](std::size_t i) {
        return std::async(std::launch::async | std::launch::deferred, [&files, i] { return load(files[i]); });
    };
    std::future<Result<StringTable>> next;
    if (files_to_write > 0) next = load_later(0);
    for (std::size_t i = 0; i < files_to_write; ++i) {
        // Each file takes an equal share of the bar: its reading, then its rows.
        if (progress != nullptr) {
            progress->window(static_cast<unsigned>(1000 * i / files_to_write),
                             static_cast<unsigned>(1000 * (i + 1) / files_to_write));
            progress->reading(i, files_to_write, file_name_of(files[i].path));
        }
        if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
        auto table = next.get();
        if (!table) return fail(std::move(table).error());
        if (i + 1 < files_to_write) next = load_later(i + 1);
        std::vector<const Column*> columns;
        columns.reserve(names->size());
        for (const std::string& name : *names) columns.push_back(table->find(name));  // absent: missing
        if (auto written = writer.write_rows(columns, 0, table->height()); !written) {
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
