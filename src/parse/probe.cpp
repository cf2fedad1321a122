/*
 * Builds the description of one file, choosing the way by its extension. Workbooks go to the
 * workbook probe; text files are read and decoded whole, then streamed through a RecordReader. The
 * entry points settle the delimiter and pass on a failed read, and probe_delimited_text does the
 * counting for them all, with no failure result of its own.
 */
#include "parse/probe.h"

#include <cerrno>
#include <new>
#include <string>

#include "parse/file_name.h"
#include "parse/os_error.h"
#include "parse/record_reader.h"
#include "parse/text_decoding.h"
#include "parse/workbook/workbook_branch.h"

namespace colvane {

namespace {

constexpr std::size_t kPreviewRows = 5;

// Copies the cells: the views point into the decoded text or the arena, and the arena ends with
// the probe while the result lives on.
std::vector<std::string> to_strings(std::span<const std::string_view> cells) {
    return {cells.begin(), cells.end()};
}

}  // namespace

ParsedFileMeta probe_delimited_text(std::string_view path, const DecodedText& text, char delimiter,
                                    std::string_view format, std::uint64_t header_row) {
    ParsedFileMeta meta;
    meta.path = std::string(path);
    meta.filename = file_name_of(path);
    meta.format = std::string(format);
    meta.sheets = {"Sheet1"};
    // Only the header, the preview and a count are kept; the records stream past.
    TextArena arena;
    RecordReader reader(text.text, delimiter, arena);
    // Records above the header are dropped, as the loader drops them.
    for (std::uint64_t skipped = 0; skipped < header_row; ++skipped) {
        // Too few records is not an error: the result keeps its path, name, format and sheet but
        // has no columns.
        if (!reader.next()) return meta;
    }
    if (reader.next()) {
        meta.columns = to_strings(reader.cells());
        // The header is not counted. With header_row 0 and eight records, the first gives the
        // columns, the next five the preview, and rowCount grows by seven.
        while (reader.next()) {
            if (meta.previewRows.size() < kPreviewRows) meta.previewRows.push_back(to_strings(reader.cells()));
            ++meta.rowCount;
        }
    }
    return meta;
}

Result<ParsedFileMeta> parse_delimited(std::string_view path, char delimiter, std::string_view format) {
    auto text = read_file_to_string(path);
    if (!text) return fail(std::move(text).error());
    return probe_delimited_text(path, *text, delimiter, format);
}

Result<ParsedFileMeta> parse_file(std::string_view path, std::optional<char> delimiter) {
    const std::string extension = lower_case_extension(path);
    try {
        // Tested first so that a given delimiter also replaces the tab of a tsv file. With a
        // workbook extension the test fails and the delimiter is ignored.
        if (delimiter && (extension == "tsv" || extension == "csv" || extension == "txt")) {
            return parse_delimited(path, *delimiter, extension);
        }
        if (extension == "tsv") return parse_delimited(path, '\t', "tsv");
        if (extension == "csv" || extension == "txt") {
            // Detection looks at the same decoded text the parse reads, so one read serves both.
            auto text = read_file_to_string(path);
            if (!text) return fail(std::move(text).error());
            return probe_delimited_text(path, *text, detect_delimiter_in(text->text), extension);
        }
        if (extension == "xlsx" || extension == "xls" || extension == "ods") return probe_workbook(path, extension);
    } catch (const std::bad_alloc&) {
        // A file larger than the memory there is ends in the system's message, never in an abort.
        return fail("Could not read file: " + os_error_text(ENOMEM));
    }
    // A path without an extension ends here too, with a message that stops at the dot.
    return fail("Unsupported file format: ." + extension);
}

Result<ParsedFileMeta> probe_sheet(std::string_view path, std::uint64_t sheet_index, std::uint64_t header_row,
                                   TextEncoding encoding, std::optional<char> delimiter) {
    const std::string extension = lower_case_extension(path);
    if (extension == "xlsx" || extension == "xls" || extension == "ods") {
        return probe_workbook_sheet(path, extension, sheet_index, header_row);
    }
    if (extension != "csv" && extension != "txt" && extension != "tsv") {
        return fail("Unsupported file format: ." + extension);
    }
    // A text file is one sheet.
    if (sheet_index != 0) return fail("Sheet index " + std::to_string(sheet_index) + " out of range");
    auto text = read_file_to_string(path, encoding);
    if (!text) return fail(std::move(text).error());
    // A given delimiter wins, then the tab for tsv; only csv and txt without one are scanned for
    // it.
    const char separator = delimiter                 ? *delimiter
                           : extension == "tsv" ? '\t'
                                                 : detect_header_delimiter(text->text, header_row);
    return probe_delimited_text(path, *text, separator, extension, header_row);
}

}  // namespace colvane
