#include "export/result_writer.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include <xlsxwriter.h>

#include "export/output_file.h"
#include "parse/os_error.h"
#include "parse/text_decoding.h"

namespace colvane {

namespace {

// ---- Delimited text ---------------------------------------------------------------------------

// Collects output in large blocks and writes each with as few system calls as the kernel allows.
class BlockWriter {
public:
    explicit BlockWriter(int fd) : fd_(fd) { buffer_.reserve(kBlock + kBlock / 4); }

    std::string& buffer() { return buffer_; }
    Result<void> flush_if_full() { return buffer_.size() >= kBlock ? flush() : Result<void>{}; }
    Result<void> flush() {
        const char* data = buffer_.data();
        std::size_t left = buffer_.size();
        while (left > 0) {
            ssize_t written = ::write(fd_, data, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                return fail(os_error_text(errno));
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        buffer_.clear();
        return {};
    }

private:
    static constexpr std::size_t kBlock = 4u << 20;
    int fd_;
    std::string buffer_;
};

class FieldQuoter {
public:
    explicit FieldQuoter(char separator) {
        special_.fill(false);
        for (unsigned char c : {static_cast<unsigned char>(separator), static_cast<unsigned char>('"'),
                                static_cast<unsigned char>('\r'), static_cast<unsigned char>('\n')}) {
            special_[c] = true;
        }
    }

    // Missing: nothing. Empty text: "". Text holding the separator, a quote, CR or LF: quoted,
    // inner quotes doubled. Anything else as it is.
    void put(std::string& out, const Cell& cell) const {
        if (cell.is_missing()) return;
        put(out, cell.text());
    }
    void put(std::string& out, std::string_view text) const {
        if (text.empty()) {
            out += "\"\"";
            return;
        }
        bool quote = false;
        for (unsigned char c : text) {
            if (special_[c]) {
                quote = true;
                break;
            }
        }
        if (!quote) {
            out.append(text);
            return;
        }
        out.push_back('"');
        for (char c : text) {
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }

private:
    std::array<bool, 256> special_;
};

Result<void> write_delimited_rows(int fd, const StringTable& table, char separator, bool include_header) {
    BlockWriter writer(fd);
    FieldQuoter quoter(separator);
    std::string& out = writer.buffer();
    const auto& columns = table.columns();
    if (include_header) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c > 0) out.push_back(separator);
            quoter.put(out, std::string_view(columns[c].name));
        }
        out.push_back('\n');
    }
    std::vector<const Cell*> cells;
    for (const Column& column : columns) cells.push_back(column.cells.data());
    for (std::size_t row = 0; row < table.height(); ++row) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) out.push_back(separator);
            quoter.put(out, cells[c][row]);
        }
        out.push_back('\n');
        if (auto flushed = writer.flush_if_full(); !flushed) return flushed;
    }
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

// ---- XLSX -------------------------------------------------------------------------------------

constexpr std::size_t kMaxRows = LXW_ROW_MAX;
constexpr std::size_t kMaxColumns = LXW_COL_MAX;
constexpr std::size_t kMaxCellChars = 32767;

std::size_t utf8_length(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

bool too_long(std::string_view text) { return text.size() > kMaxCellChars && utf8_length(text) > kMaxCellChars; }

// The first cell the worksheet could not hold, checked before anything is written so that a
// table beyond the format's limits leaves no file at all.
Result<void> check_workbook_limits(const StringTable& table, bool include_header) {
    const auto& columns = table.columns();
    if (include_header) {
        if (columns.size() > kMaxColumns) {
            return fail("Header write error: " + std::string(lxw_strerror(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)));
        }
        for (const Column& column : columns) {
            if (too_long(column.name)) {
                return fail("Header write error: " + std::string(lxw_strerror(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)));
            }
        }
    }
    if (table.height() == 0) return {};
    const std::size_t first_row = include_header ? 1 : 0;
    if (columns.size() > kMaxColumns || first_row + table.height() > kMaxRows) {
        return fail("Cell write error: " + std::string(lxw_strerror(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)));
    }
    for (const Column& column : columns) {
        for (const Cell& cell : column.cells) {
            if (too_long(cell.text())) {
                return fail("Cell write error: " + std::string(lxw_strerror(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)));
            }
        }
    }
    return {};
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Spreadsheet programs read "_xHHHH_" inside a cell text as the character HHHH (that is how the
// writer stores control characters). A text that holds such a sequence literally must have its
// underscore escaped as "_x005F_", or it would come back changed; the writer does not do that.
void put_workbook_text(std::string& out, std::string_view text) {
    out.clear();
    std::size_t from = 0;
    for (std::size_t at = text.find("_x"); at != std::string_view::npos; at = text.find("_x", at + 1)) {
        if (at + 7 <= text.size() && is_hex(text[at + 2]) && is_hex(text[at + 3]) && is_hex(text[at + 4]) &&
            is_hex(text[at + 5]) && text[at + 6] == '_') {
            out.append(text.substr(from, at - from));
            out.append("_x005F");
            from = at;
        }
    }
    out.append(text.substr(from));
}

Result<std::string> write_xlsx(const StringTable& table, const ExportSettings& settings) {
    if (auto fits = check_workbook_limits(table, settings.includeHeader); !fits) return fail(fits.error());

    auto output = PendingOutput::create(settings.outputPath, /*direct_allowed=*/false);  // written by path
    if (!output) return fail("Failed to save XLSX: " + output.error());
    if (auto closed = output->close_fd(); !closed) return fail("Failed to save XLSX: " + closed.error());

    // Constant-memory mode streams each finished row to a temporary file, so rows go in order.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(output->temporary_path().c_str(), &options);
    if (workbook == nullptr) return fail("Failed to save XLSX: " + std::string(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED)));
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Sheet1");

    std::string scratch;  // libxlsxwriter takes NUL-terminated texts
    auto put = [&](std::size_t row, std::size_t column, std::string_view text) -> lxw_error {
        if (text.empty()) return LXW_NO_ERROR;  // missing and empty cells are not stored
        put_workbook_text(scratch, text);
        return worksheet_write_string(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                      scratch.c_str(), nullptr);
    };

    std::optional<std::string> failure;
    if (sheet == nullptr) failure = "Failed to save XLSX: " + std::string(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    const auto& columns = table.columns();
    std::size_t first_row = 0;
    if (!failure && settings.includeHeader) {
        for (std::size_t c = 0; c < columns.size() && !failure; ++c) {
            if (lxw_error error = put(0, c, columns[c].name); error != LXW_NO_ERROR) {
                failure = "Header write error: " + std::string(lxw_strerror(error));
            }
        }
        first_row = 1;
    }
    for (std::size_t row = 0; row < table.height() && !failure; ++row) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (lxw_error error = put(first_row + row, c, columns[c].cells[row].text()); error != LXW_NO_ERROR) {
                failure = "Cell write error: " + std::string(lxw_strerror(error));
                break;
            }
        }
    }
    // Closing also frees the workbook; after a failure its output is the temporary file, which
    // `output` removes.
    lxw_error closed = workbook_close(workbook);
    if (failure) return fail(*failure);
    if (closed != LXW_NO_ERROR) return fail("Failed to save XLSX: " + std::string(lxw_strerror(closed)));
    if (auto committed = output->commit(); !committed) return fail("Failed to save XLSX: " + committed.error());
    return settings.outputPath;
}

}  // namespace

std::optional<char> delimited_separator(const std::string& format, const std::vector<FileConfig>& files) {
    if (format == "csv") return ',';
    if (format == "tsv") return '\t';
    if (format == "txt") return files.empty() ? '\t' : detect_delimiter(files.front().path);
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
