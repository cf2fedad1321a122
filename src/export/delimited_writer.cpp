#include "export/delimited_writer.h"

#include "export/fd_write.h"

namespace colvane {

DelimitedWriter::DelimitedWriter(int fd, char separator) : fd_(fd), separator_(separator) {
    special_.fill(false);
    for (unsigned char c : {static_cast<unsigned char>(separator), static_cast<unsigned char>('"'),
                            static_cast<unsigned char>('\r'), static_cast<unsigned char>('\n')}) {
        special_[c] = true;
    }
    out_.reserve(kBlock + kBlock / 4);
}

void DelimitedWriter::put(std::string_view text) {
    if (text.empty()) {
        out_ += "\"\"";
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
        out_.append(text);
        return;
    }
    out_.push_back('"');
    for (char c : text) {
        if (c == '"') out_.push_back('"');
        out_.push_back(c);
    }
    out_.push_back('"');
}

Result<void> DelimitedWriter::write_header(std::span<const std::string> names) {
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (c > 0) out_.push_back(separator_);
        put(names[c]);
    }
    out_.push_back('\n');
    return flush_if_full();
}

Result<void> DelimitedWriter::write_rows(std::span<const Column* const> columns, std::size_t begin, std::size_t end) {
    for (std::size_t row = begin; row < end; ++row) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c > 0) out_.push_back(separator_);
            if (columns[c] == nullptr) continue;
            const Cell cell = columns[c]->cells[row];
            if (!cell.is_missing()) put(cell.text());
        }
        out_.push_back('\n');
        if (auto flushed = flush_if_full(); !flushed) return flushed;
    }
    return {};
}

Result<void> DelimitedWriter::flush() {
    if (auto written = write_all(fd_, out_.data(), out_.size()); !written) return written;
    out_.clear();
    return {};
}

}  // namespace colvane
