/*
 * Prints what a probe found in one file, as an aligned table or as indented JSON. The file goes
 * through list_input_files, so it is read with the same flags and fails with the same statuses as
 * in a merge.
 */
#include "cli/probe_report.h"

#include <cstdio>

namespace colvane {

std::string probe_table(const ParsedFileMeta& meta, std::uint64_t sheet_index) {
    std::string sheets;
    for (std::size_t i = 0; i < meta.sheets.size(); ++i) {
        if (i > 0) sheets += ", ";
        sheets += meta.sheets[i];
        if (i == sheet_index && meta.sheets.size() > 1) sheets += " (read)";
    }
    std::string table;
    auto line = [&table](std::string_view label, const std::string& value) {
        // Values start at the eleventh character; a label longer than 10 would make the
        // subtraction wrap around.
        table += std::string(label) + std::string(10 - label.size(), ' ') + value + "\n";
    };
    line("File", meta.path);
    line("Format", meta.format);
    line("Sheets", sheets);
    line("Rows", std::to_string(meta.rowCount));
    line("Columns", std::to_string(meta.columns.size()));
    // Numbers are right-aligned to the widest: with 12 columns, 1 is printed as " 1".
    const std::size_t width = std::to_string(meta.columns.size()).size();
    for (std::size_t i = 0; i < meta.columns.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        table += "  " + std::string(width - number.size(), ' ') + number + "  " + meta.columns[i] + "\n";
    }
    return table;
}

int run_probe_command(const MergeFlags& flags, bool json) {
    auto files = list_input_files(flags);
    if (!files) {
        std::fprintf(stderr, "colvane: %s\n", files.error().message.c_str());
        return files.error().status;
    }
    // The list must not be empty here, so flags.inputs has to name something.
    const ListedFile& file = files->front();
    // Invalid UTF-8 is replaced in the output; the default handler would throw.
    const std::string text = json ? encode_parsed_file_meta(file.meta).dump(2, ' ', false, Json::error_handler_t::replace) + "\n"
                                  : probe_table(file.meta, file.config.sheetIndex);
    std::fputs(text.c_str(), stdout);
    return 0;
}

}  // namespace colvane
