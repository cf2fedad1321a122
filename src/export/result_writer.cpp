#include "export/result_writer.h"

#include <optional>

#include "export/delimited_writer.h"
#include "export/output_file.h"
#include "export/xlsx_writer.h"
#include "parse/text_decoding.h"

namespace colvane {

namespace {

// ---- Delimited text ---------------------------------------------------------------------------

Result<void> write_delimited_rows(int fd, const StringTable& table, char separator, bool include_header) {
    DelimitedWriter writer(fd, separator);
    if (include_header) {
        if (auto written = writer.write_header(table.names()); !written) return written;
    }
    std::vector<const Column*> columns;
    for (const Column& column : table.columns()) columns.push_back(&column);
    if (auto written = writer.write_rows(columns, 0, table.height()); !written) return written;
    return writer.flush();
}

Result<std::string> write_delimited(const StringTable& table, const ExportSettings& settings, char separator) {
    auto output = PendingOutput::create(settings.outputPath);
    if (!output) return fail("Could not create file: " + output.error());
    if (auto written = write_delimited_rows(output->fd(), table, separator, settings.includeHeader); !written) {
        return fail("Failed to write: " + written.error());
    }
    if (auto committed = output->commit(); !committed) return fail("Failed to write: " + committed.error());
    return settings.outputPath;
}

}  // namespace

std::optional<char> delimited_separator(const std::string& format, const std::vector<FileConfig>& files) {
    if (format == "csv") return ',';
    if (format == "tsv") return '\t';
    if (format == "txt") return files.empty() ? '\t' : detect_delimiter(files.front().path, files.front().encoding);
    return std::nullopt;
}

Result<std::string> write_result(const StringTable& table, const ExportSettings& settings,
                                 const std::vector<FileConfig>& files) {
    if (settings.format == "xlsx") return write_xlsx(table, settings);
    if (settings.format != "csv" && settings.format != "tsv" && settings.format != "txt") {
        return fail("Unknown output format: " + settings.format);
    }
    return write_delimited(table, settings, *delimited_separator(settings.format, files));
}

}  // namespace colvane
