#pragma once
// The file probe: what the page lists for one file (name, format, sheets, columns, first rows,
// row count), independent of any per-file settings.
#include <cstdint>
#include <optional>
#include <string_view>

#include "parse/text_buffer.h"
#include "types/parsed_file_meta.h"
#include "types/result.h"
#include "types/text_encoding.h"

namespace colvane {

// Dispatches on the lower-cased extension: csv and txt with the detected delimiter, tsv with tab,
// xlsx/xls/ods through the workbook reader; anything else fails with
// "Unsupported file format: ." + extension.
// A given `delimiter` is used for a text file of any of the three extensions instead.
Result<ParsedFileMeta> parse_file(std::string_view path, std::optional<char> delimiter = std::nullopt);

// Probes a delimited file with a known delimiter. `format` is the label reported ("csv", "tsv",
// "txt"). Fails only with the decoding message of read_file_to_string.
Result<ParsedFileMeta> parse_delimited(std::string_view path, char delimiter, std::string_view format);

// The same probe on text already read and decoded from `path`, with the header at record
// `header_row` (from 0); records above it are dropped, and a header past the end gives no columns.
ParsedFileMeta probe_delimited_text(std::string_view path, const DecodedText& text, char delimiter,
                                    std::string_view format, std::uint64_t header_row = 0);

// The probe of one sheet (workbooks: by position; text files have only sheet 0) with the header at
// row `header_row`, as the loader reads it under that FileConfig. The delimiter of a csv/txt file
// is detected from the header line. Messages as parse_file's, and "Sheet index N out of range".
// A text file is decoded in `encoding` and split at `delimiter` when one is given (workbooks ignore
// both).
Result<ParsedFileMeta> probe_sheet(std::string_view path, std::uint64_t sheet_index, std::uint64_t header_row,
                                   TextEncoding encoding = TextEncoding::ByMark,
                                   std::optional<char> delimiter = std::nullopt);

}  // namespace colvane
