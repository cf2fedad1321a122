#include "export/xlsx_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "export/deflate_pipe.h"
#include "export/number_cell.h"
#include "export/output_file.h"
#include "export/xlsx_limits.h"
#include "export/xlsx_text.h"
#include "export/zip_writer.h"

namespace colvane {

namespace {

// ---- The format's limits ------------------------------------------------------------------------

// Upper bounds of the XML around one cell and one row, for the size the sheet part can reach.
constexpr std::uint64_t kCellMarkup = 96;
constexpr std::uint64_t kRowMarkup = 32;
constexpr std::uint64_t kSheetMarkup = 512;

// The length the format counts, when it is beyond the limit (else 0).
std::size_t excess_length(std::string_view text) {
    if (text.size() <= kXlsxMaxCellChars) return 0;
    const std::size_t length = xlsx_text_length(text);
    return length > kXlsxMaxCellChars ? length : 0;
}

// How the rows go onto sheets: every sheet but the last is full.
struct SheetSplit {
    std::size_t rows_per_sheet = 0;  // data rows
    std::size_t sheets = 1;
};

SheetSplit split_of(std::size_t height, bool include_header) {
    SheetSplit split{static_cast<std::size_t>(xlsx_rows_per_sheet(include_header)), 1};
    if (height > split.rows_per_sheet) split.sheets = (height + split.rows_per_sheet - 1) / split.rows_per_sheet;
    return split;
}

// Checks what a worksheet cannot hold before anything is written, so that a table beyond the
// limits leaves no file at all. Answers the most bytes the sheets' XML can take together.
Result<std::uint64_t> check_workbook_limits(const StringTable& table, bool include_header, bool split_sheets) {
    const auto& columns = table.columns();
    const std::size_t sheets = split_sheets ? split_of(table.height(), include_header).sheets : 1;
    std::uint64_t bound = kSheetMarkup * sheets;
    if (include_header) {
        if (auto fits = check_xlsx_columns(columns.size(), true); !fits) return fail(fits.error());
        for (const Column& column : columns) {
            if (const std::size_t length = excess_length(column.name); length > 0) {
                return fail(cell_too_long_message(column.name, 0, length));
            }
            bound += (kCellMarkup + column.name.size() * kXlsxTextGrowth) * sheets;
        }
        bound += kRowMarkup * sheets;
    }
    if (table.height() == 0) return bound;
    if (auto fits = check_xlsx_columns(columns.size(), false); !fits) return fail(fits.error());
    if (!split_sheets) {
        if (auto fits = check_xlsx_rows(table.height(), include_header, false); !fits) return fail(fits.error());
    }
    bound += table.height() * kRowMarkup;
    // The first cell too long in row order, so that the message names the row a reader meets first.
    std::optional<std::pair<std::size_t, std::size_t>> first;  // row, column
    std::size_t first_length = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const CellColumn& cells = columns[c].cells;
        const std::size_t rows = first ? first->first : cells.size();
        for (std::size_t r = 0; r < rows; ++r) {
            const std::string_view text = cells[r].text();
            if (const std::size_t length = excess_length(text); length > 0) {
                first = std::pair(r, c);
                first_length = length;
                break;
            }
            bound += kCellMarkup + text.size() * kXlsxTextGrowth;
        }
    }
    if (first) return fail(cell_too_long_message(columns[first->second].name, first->first + 1, first_length));
    return bound;
}

// ---- The fixed parts ----------------------------------------------------------------------------

constexpr std::string_view kXmlDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                             "\n";

constexpr std::string_view kContentTypes =
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)";
constexpr std::string_view kSheetContentType =
    R"(" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";

constexpr std::string_view kPackageRelationships =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

constexpr std::string_view kWorkbookStart =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";

constexpr std::string_view kWorkbookRelationshipsStart =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";

// Sheet n (from 1) is "Sheetn", part xl/worksheets/sheetn.xml, relationship rId(n+1).
std::string sheet_part(std::size_t n) { return "xl/worksheets/sheet" + std::to_string(n) + ".xml"; }

std::string content_types(std::size_t sheets) {
    std::string out(kContentTypes);
    for (std::size_t n = 1; n <= sheets; ++n) out += R"(<Override PartName="/)" + sheet_part(n) + std::string(kSheetContentType);
    return out + "</Types>";
}

std::string workbook(std::size_t sheets) {
    std::string out(kWorkbookStart);
    for (std::size_t n = 1; n <= sheets; ++n) {
        const std::string number = std::to_string(n);
        out += R"(<sheet name="Sheet)" + number + R"(" sheetId=")" + number + R"(" r:id="rId)" + std::to_string(n + 1) +
               R"("/>)";
    }
    return out + "</sheets></workbook>";
}

std::string workbook_relationships(std::size_t sheets) {
    std::string out(kWorkbookRelationshipsStart);
    for (std::size_t n = 1; n <= sheets; ++n) {
        out += R"(<Relationship Id="rId)" + std::to_string(n + 1) +
               R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" +
               std::to_string(n) + R"(.xml"/>)";
    }
    return out + "</Relationships>";
}

// The default style alone: spreadsheet programs expect a styles part, and cells without an s
// attribute use its first format.
constexpr std::string_view kStyles =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

constexpr std::string_view kSheetStart =
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
constexpr std::string_view kSheetEnd = R"(</sheetData></worksheet>)";

Result<void> add_fixed_parts(ZipWriter& zip, std::size_t sheets) {
    const std::string types = content_types(sheets), book = workbook(sheets), book_rels = workbook_relationships(sheets);
    const std::pair<std::string_view, std::string_view> parts[] = {
        {"[Content_Types].xml", types},
        {"_rels/.rels", kPackageRelationships},
        {"xl/workbook.xml", book},
        {"xl/_rels/workbook.xml.rels", book_rels},
        {"xl/styles.xml", kStyles},
    };
    for (const auto& [name, body] : parts) {
        std::string bytes(kXmlDeclaration);
        bytes += body;
        if (auto added = zip.add_stored(name, bytes); !added) return added;
    }
    return {};
}

// ---- The sheet ----------------------------------------------------------------------------------

// Makes the sheet XML in chunks and hands each to the pipe. Rows and cells carry their
// references; empty and missing cells are left out, and so are rows left without a cell.
class SheetProducer {
public:
    // With `numbers`, data cells whose text writes_as_number are number cells; names never are.
    SheetProducer(DeflatePipe& pipe, std::size_t width, bool numbers)
        : pipe_(pipe), out_(pipe.take_buffer()), numbers_(numbers) {
        letters_.reserve(width);
        for (std::size_t c = 0; c < width; ++c) letters_.push_back(column_letters(c));
        out_ += kXmlDeclaration;
        out_ += kSheetStart;
    }

    // One row (numbered from 1) whose cell `c` is text_of(c); `data` is false for the names.
    template <class TextOf>
    Result<void> row(std::size_t number, bool data, TextOf text_of) {
        const bool numbers = data && numbers_;
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
        const std::string_view row_digits(digits, static_cast<std::size_t>(end - digits));
        bool open = false;
        for (std::size_t c = 0; c < letters_.size(); ++c) {
            const std::string_view text = text_of(c);
            if (text.empty()) continue;
            if (!open) {
                out_ += "<row r=\"";
                out_ += row_digits;
                out_ += "\">";
                open = true;
            }
            out_ += "<c r=\"";
            out_ += letters_[c];
            out_ += row_digits;
            if (numbers && writes_as_number(text)) {
                out_ += "\"><v>";
                out_ += text;  // digits, "-" and ".": nothing to escape
                out_ += "</v></c>";
            } else {
                out_ += needs_preserved_space(text) ? R"(" t="inlineStr"><is><t xml:space="preserve">)"
                                                    : R"(" t="inlineStr"><is><t>)";
                append_xlsx_text(out_, text);
                out_ += "</t></is></c>";
            }
            if (out_.size() >= DeflatePipe::kChunk) {
                if (auto pushed = pipe_.push(std::move(out_)); !pushed) return pushed;
                out_ = pipe_.take_buffer();
            }
        }
        if (open) out_ += "</row>";
        return {};
    }

    Result<void> end() {
        out_ += kSheetEnd;
        return pipe_.push(std::move(out_));
    }

private:
    DeflatePipe& pipe_;
    std::string out_;
    std::vector<std::string> letters_;
    bool numbers_ = false;
};

// Rows between two checkpoints.
constexpr std::size_t kBatchRows = 1024;

Result<void> report_rows(JobProgress* progress, std::size_t done, std::size_t total) {
    if (progress == nullptr) return {};
    if (auto go_on = checkpoint(progress); !go_on) return go_on;
    progress->writing(done, total);
    progress->advance(done, total);
    return {};
}

// One sheet: the header, then the data rows [from, to) of the table.
Result<void> produce_sheet(DeflatePipe& pipe, const StringTable& table, std::size_t from, std::size_t to,
                           bool include_header, bool numbers, JobProgress* progress) {
    const auto& columns = table.columns();
    SheetProducer sheet(pipe, columns.size(), numbers);
    std::size_t number = 1;
    if (include_header) {
        auto header = sheet.row(number++, false, [&](std::size_t c) { return std::string_view(columns[c].name); });
        if (!header) return header;
    }
    std::vector<const CellColumn*> cells;
    cells.reserve(columns.size());
    for (const Column& column : columns) cells.push_back(&column.cells);
    const std::size_t height = table.height();
    for (std::size_t batch = from; batch < to; batch += kBatchRows) {
        if (auto reported = report_rows(progress, batch, height); !reported) return reported;
        const std::size_t batch_end = std::min(to, batch + kBatchRows);
        for (std::size_t r = batch; r < batch_end; ++r) {
            auto row = sheet.row(number++, true, [&](std::size_t c) { return (*cells[c])[r].text(); });
            if (!row) return row;
        }
    }
    if (auto reported = report_rows(progress, to, height); !reported) return reported;
    return sheet.end();
}

// Writes the whole package into `fd`: one sheet, or with splitSheets as many as the rows need.
Result<void> write_package(int fd, const StringTable& table, const ExportSettings& settings, std::uint64_t sheet_bound,
                           JobProgress* progress) {
    const std::size_t height = table.height();
    const SheetSplit split = settings.splitSheets ? split_of(height, settings.includeHeader) : SheetSplit{height, 1};
    ZipWriter zip(fd);
    if (auto added = add_fixed_parts(zip, split.sheets); !added) return added;
    // Room above the bound for what deflate adds to data it cannot shrink.
    const bool may_reach_4gib = sheet_bound >= std::uint64_t{0xF0000000};
    for (std::size_t n = 0; n < split.sheets; ++n) {
        const std::size_t from = std::min(height, n * split.rows_per_sheet);
        const std::size_t to = split.sheets == 1 ? height : std::min(height, from + split.rows_per_sheet);
        if (auto begun = zip.begin_deflated(sheet_part(n + 1), may_reach_4gib); !begun) return begun;
        std::optional<DeflatePipe::Summary> summary;
        {
            DeflatePipe pipe([&](const char* data, std::size_t size) { return zip.append(data, size); });
            if (auto produced = produce_sheet(pipe, table, from, to, settings.includeHeader,
                                              settings.numbersAsNumbers, progress);
                !produced) {
                return produced;
            }
            auto finished = pipe.finish();
            if (!finished) return fail(finished.error());
            summary = *finished;
        }
        if (auto ended = zip.end_deflated(summary->crc, summary->size); !ended) return ended;
    }
    return zip.finish();
}

}  // namespace

Result<std::string> write_xlsx(const StringTable& table, const ExportSettings& settings, JobProgress* progress) {
    auto bound = check_workbook_limits(table, settings.includeHeader, settings.splitSheets);
    if (!bound) return fail(bound.error());
    // The zip's local headers are filled in after their data, so the file must allow seeking:
    // a pipe or device at the target is filled from a temporary file instead.
    auto output = PendingOutput::create(settings.outputPath, /*direct_allowed=*/false);
    if (!output) return fail("Failed to save XLSX: " + output.error());
    if (auto written = write_package(output->fd(), table, settings, *bound, progress); !written) {
        return fail(framed("Failed to save XLSX: ", written.error()));
    }
    // The last moment to stop: once committed, the file is the user's.
    if (auto go_on = checkpoint(progress); !go_on) return fail(go_on.error());
    if (auto committed = output->commit(); !committed) return fail("Failed to save XLSX: " + committed.error());
    return settings.outputPath;
}

}  // namespace colvane
