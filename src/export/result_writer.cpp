#include "export/result_writer.h"

#include <array>
#include <optional>

#include "export/fd_write.h"
#include "export/output_file.h"
#include "export/xlsx_writer.h"
#include "parse/text_decoding.h"

namespace colvane {

namespace {

// Collects output in large blocks and writes each with as few system calls as the kernel allows.
class BlockWriter {
public:
    explicit BlockWriter(int fd) : fd_(fd) { buffer_.reserve(kBlock + kBlock / 4); }

    std::string& buffer() { return buffer_; }
    Result<void> flush_if_full() { return buffer_.size() >= kBlock ? flush() : Result<void>{}; }
    Result<void> flush() {
        if (auto written = write_all(fd_, buffer_.data(), buffer_.size()); !written) return written;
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
