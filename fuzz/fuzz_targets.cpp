/*
 * Feeds raw input bytes to the text, record, workbook and argument readers and turns a broken
 * promise into an abort through require. A target first decodes or opens the input. If that is
 * refused it ends there, mostly after checking the error message; otherwise it checks how the
 * results agree with each other. Workbooks are read by path, so their bytes go through a
 * MemoryFile, while text goes through a TextBuffer. The table in targets() ties the names to the
 * functions, and find_target looks them up there.
 */
#include "fuzz_targets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "lib/arguments.h"
#include "parse/header_split.h"
#include "parse/record_reader.h"
#include "parse/text_decoding.h"
#include "parse/utf8.h"
#include "parse/workbook/sheet_builder.h"
#include "parse/workbook/workbook.h"
#include "types/export_settings.h"
#include "types/file_config.h"

namespace colvane::fuzz {
namespace {

// A promise the input broke: ends the run as a finding.
void require(bool holds, const char* what) {
    // This is a plain function rather than assert, so the checks also run in builds that define
    // NDEBUG.
    if (holds) return;
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
}

// Copies the input into a buffer that owns its bytes. An empty input still gets one allocated
// byte, while size stays 0.
std::shared_ptr<TextBuffer> buffer_of(const std::uint8_t* data, std::size_t size) {
    auto buffer = std::make_shared<TextBuffer>();
    buffer->bytes = std::make_unique<char[]>(size == 0 ? 1 : size);
    if (size > 0) std::copy(data, data + size, buffer->bytes.get());
    buffer->size = size;
    return buffer;
}

// A refusal must carry one of the three decoding prefixes. Accepted text is read once per
// delimiter, whatever delimiter it really uses.
void text(const std::uint8_t* data, std::size_t size) {
    auto decoded = decode_text(buffer_of(data, size));
    if (!decoded) {
        const std::string& e = decoded.error();
        require(e.starts_with("UTF-8 decode error: ") || e.starts_with("UTF-16 LE decode error: ") ||
                    e.starts_with("UTF-16 BE decode error: "),
                "decoding failed without its message");
        return;
    }
    // validate_utf8 gives a true value for a fault, so the negation is the passing case.
    require(!validate_utf8(decoded->text), "decoded text is not valid UTF-8");
    for (char delimiter : {',', ';', '\t'}) {
        // Declared before the reader so that it is destroyed after it. Each delimiter starts with
        // a fresh arena.
        TextArena arena;
        RecordReader reader(decoded->text, delimiter, arena);
        std::size_t records = 0;
        while (reader.next()) {
            require(!reader.cells().empty(), "a record without a field");
            for (std::string_view cell : reader.cells()) require(!validate_utf8(cell), "a cell cut inside a character");
            ++records;
        }
        // Every record must account for at least one byte: 3 bytes allow at most 3 records, and an
        // empty text allows none.
        require(records <= decoded->text.size(), "more records than bytes");
    }
}

// Text that cannot be decoded is skipped here, since the text target already checks those
// messages.
void delimited(const std::uint8_t* data, std::size_t size) {
    auto decoded = decode_text(buffer_of(data, size));
    if (!decoded) return;
    char delimiter = detect_delimiter_in(decoded->text);
    require(delimiter == '\t' || delimiter == ',' || delimiter == ';', "an unknown delimiter");
    Rows rows = read_rows(*decoded, delimiter);
    HeaderSplit first = split_header_and_data(rows);
    // No rows must give an empty header and no data. Otherwise exactly one row becomes the header,
    // so 5 rows must leave 4.
    require(rows.empty() ? first.header.empty() && first.data_rows() == 0 : first.data_rows() == rows.size() - 1,
            "the first-row split lost rows");
    // The first input byte picks a zero-based header row from 0 to 7, so the input itself steers
    // this choice. A leading 'a' (97) gives row 1. The byte stays part of the text as well.
    std::uint64_t header_row = size > 0 ? data[0] % 8 : 0;
    HeaderSplit split = split_header_data(rows, header_row);
    if (header_row < rows.size()) {
        // Compares addresses, not contents: the header must be the chosen row itself, so an equal
        // row elsewhere does not pass.
        require(split.header.data() == rows.row(header_row).data(), "the header is not the chosen row");
        // With 10 rows and header row 3, rows 4 to 9 remain, which is 6.
        require(split.data_rows() == rows.size() - header_row - 1, "data rows lost below the header");
    } else {
        require(split.header.empty() && split.data_rows() == 0, "a header beyond the rows");
    }
}

// The input as a file the readers can open by path, without touching the disk.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) {
        // The name is only a label, so several of these files may exist at once. The memory is
        // released when the last reference to the file is closed.
        fd_ = ::memfd_create("colvane-fuzz", 0);
        require(fd_ >= 0, "memfd_create failed");
        std::size_t done = 0;
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        while (done < size) {
            ssize_t wrote = ::write(fd_, data + done, size - done);
            require(wrote > 0, "writing the input failed");
            done += static_cast<std::size_t>(wrote);
        }
        // Opening this path gives a new file position at 0, so the writes above need no rewind.
        // The path works only while fd_ is open.
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// The file is declared before the reader and so outlives it. An error must start with the format's
// prefix and say something after it.
void workbook(const std::uint8_t* data, std::size_t size, WorkbookFormat format) {
    MemoryFile file(data, size);
    std::string prefix(error_prefix(format));
    auto reader = format == WorkbookFormat::Xlsx ? open_xlsx(file.path())
                  : format == WorkbookFormat::Xls ? open_xls(file.path())
                                                  : open_ods(file.path());
    if (!reader) {
        require(reader.error().starts_with(prefix) && reader.error().size() > prefix.size(),
                "opening failed without the format's message");
        return;
    }
    // At most 4 sheets, and below 64 rows of each, are checked, which bounds these loops for huge
    // declared ranges.
    const std::size_t sheets = std::min<std::size_t>((*reader)->sheet_names().size(), 4);
    for (std::size_t i = 0; i < sheets; ++i) {
        // A sheet that fails does not end the run; the next ones are still read.
        auto cells = read_sheet_cells(**reader, i);
        if (!cells) {
            require(cells.error().starts_with(prefix) && cells.error().size() > prefix.size(),
                    "reading a sheet failed without the format's message");
            continue;
        }
        require(cells->rows_with_values() <= cells->height(), "more rows with values than rows");
        require(cells->empty() == (cells->width() == 0), "a range with rows but no columns");
        // Reused for every row, so row_into must replace the old contents; leftover cells would
        // show up as a wrong width.
        std::vector<std::string_view> row;
        for (std::uint64_t r = 0; r < std::min<std::uint64_t>(cells->height(), 64); ++r) {
            cells->row_into(r, row);
            require(row.size() == cells->width(), "a row of another width");
            bool blank = true;
            for (std::string_view cell : row) blank = blank && cell.empty();
            // A blank row may still hold empty texts; a row the sheet calls blank holds none.
            if (cells->row_is_blank(r)) require(blank, "a blank row with text");
            for (std::string_view cell : row) require(!validate_utf8(cell), "a cell that is not UTF-8");
        }
    }
}

// These three bind the format, so that each function fits the two-parameter Target type.
void xlsx(const std::uint8_t* data, std::size_t size) { workbook(data, size, WorkbookFormat::Xlsx); }
void xls(const std::uint8_t* data, std::size_t size) { workbook(data, size, WorkbookFormat::Xls); }
void ods(const std::uint8_t* data, std::size_t size) { workbook(data, size, WorkbookFormat::Ods); }

// Tries each value in the object with all three decoders, whatever its key. Being refused is fine,
// but a refusal must have a message.
void json(const std::uint8_t* data, std::size_t size) {
    auto args = parse_arguments({reinterpret_cast<const char*>(data), size});
    if (!args) {
        require(!args.error().empty(), "a refusal without a message");
        return;
    }
    require(args->object.is_object(), "arguments that are not an object");
    for (const auto& [key, value] : args->object.items()) {
        auto config = decode_file_config(value);
        if (!config) require(!config.error().empty(), "a refused FileConfig without a message");
        auto list = decode_file_config_list(value);
        if (!list) require(!list.error().empty(), "a refused list without a message");
        auto settings = decode_export_settings(value);
        if (!settings) require(!settings.error().empty(), "refused ExportSettings without a message");
    }
}

}  // namespace

// Built on the first call, so it does not depend on the order in which static objects are
// initialised.
const std::vector<NamedTarget>& targets() {
    static const std::vector<NamedTarget> all = {
        {"text", text}, {"delimited", delimited}, {"xlsx", xlsx}, {"xls", xls}, {"ods", ods}, {"json", json},
    };
    return all;
}

Target find_target(std::string_view name) {
    for (const NamedTarget& target : targets()) {
        if (target.name == name) return target.run;
    }
    return nullptr;
}

}  // namespace colvane::fuzz
