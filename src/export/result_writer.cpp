/*
 * Turns a table into an output file, choosing the writer by the format string. Delimited rows go
 * into the descriptor of a PendingOutput, pass a last cancellation check and are then committed. A
 * return before the commit destroys the PendingOutput, which removes its temporary file if it has
 * one. XLSX output is left entirely to write_xlsx.
 */
#include "export/result_writer.h"

#include <optional>

#include "export/delimited_writer.h"
#include "export/output_file.h"
#include "export/xlsx_writer.h"
#include "parse/text_decoding.h"

namespace colvane {

namespace {

// ---- Delimited text ---------------------------------------------------------------------------

Result<void> write_delimited_rows(int fd, const StringTable& table, char separator, bool include_header,
                                  JobProgress* progress) {
    DelimitedWriter writer(fd, separator);
    writer.report_to(progress, table.height());
    if (include_header) {
        if (auto written = writer.write_header(table.names()); !written) return written;
    }
    // These pointers refer into the table, so it must stay alive and unchanged until the rows are
    // written.
    std::vector<const Column*> columns;
    for (const Column& column : table.columns()) columns.push_back(&column);
    if (auto written = writer.write_rows(columns, 0, table.height()); !written) return written;
    // The flush result is passed on so that a failure here stops the caller before it commits.
    return writer.flush();
}

Result<std::string> write_delimited(const StringTable& table, const ExportSettings& settings, char separator,
                                    JobProgress* progress) {
    auto output = PendingOutput::create(settings.outputPath);
    if (!output) return fail("Could not create file: " + output.error());
    if (auto written = write_delimited_rows(output->fd(), table, separator, settings.includeHeader, progress);
        !written) {
        return fail(framed("Failed to write: ", written.error()));
    }
    // The last moment to stop: once committed, the file is the user's.
    if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
    if (auto committed = output->commit(); !committed) return fail("Failed to write: " + committed.error());
    // The path is answered as the caller gave it, not as the file a symbolic link led to.
    return settings.outputPath;
}

}  // namespace

// For "txt" only the first file counts: if it names ';' and the second names ',', the answer is
// ';'.
std::optional<char> delimited_separator(const std::string& format, const std::vector<FileConfig>& files) {
    if (format == "csv") return ',';
    if (format == "tsv") return '\t';
    if (format != "txt") return std::nullopt;
    if (files.empty()) return '\t';
    // The first file's separator: the one its row names, else the one detected.
    if (files.front().delimiter) return *files.front().delimiter;
    return detect_delimiter(files.front().path, files.front().encoding);
}

Result<std::string> write_result(const StringTable& table, const ExportSettings& settings,
                                 const std::vector<FileConfig>& files, JobProgress* progress) {
    if (settings.format == "xlsx") return write_xlsx(table, settings, progress);
    if (settings.format != "csv" && settings.format != "tsv" && settings.format != "txt") {
        return fail("Unknown output format: " + settings.format);
    }
    // The dereference relies on the check above, since other formats give nullopt; a new delimited
    // format has to be added in both places.
    return write_delimited(table, settings, *delimited_separator(settings.format, files), progress);
}

}  // namespace colvane
