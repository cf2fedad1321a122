#include "export/delimited_writer.h"

#include <algorithm>
#include <cstring>

#include "export/fd_write.h"

namespace colvane {

DelimitedWriter::DelimitedWriter(int fd, char separator) : DelimitedWriter(separator) {
    fd_ = fd;
    out_.reserve(kBlock + kBlock / 4);
}

DelimitedWriter::DelimitedWriter(char separator) : fd_(-1), separator_(separator) {
    special_.fill(false);
    for (unsigned char c : {static_cast<unsigned char>(separator), static_cast<unsigned char>('"'),
                            static_cast<unsigned char>('\r'), static_cast<unsigned char>('\n')}) {
        special_[c] = true;
    }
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
    for (std::size_t batch = begin; batch < end; batch += kBatchRows) {
        if (auto reported = report(batch - begin, end - begin); !reported) return reported;
        const std::size_t batch_end = std::min(end, batch + kBatchRows);
        for (std::size_t row = batch; row < batch_end; ++row) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (c > 0) out_.push_back(separator_);
                if (columns[c] == nullptr) continue;
                const Cell cell = columns[c]->cells[row];
                if (!cell.is_missing()) put(cell.text());
            }
            out_.push_back('\n');
            if (auto flushed = flush_if_full(); !flushed) return flushed;
        }
    }
    if (auto reported = report(end - begin, end - begin); !reported) return reported;
    rows_written_ += end - begin;
    return {};
}

Result<void> DelimitedWriter::write_cells(std::span<const Cell> cells) {
    // The line is written into room made once for its longest form (every cell quoted, every
    // byte a doubled quote), without a check per byte appended.
    std::size_t longest = cells.size() + 1;
    for (const Cell& cell : cells) longest += 2 * cell.text().size() + 2;
    const std::size_t start = out_.size();
    out_.resize_and_overwrite(start + longest, [&](char* data, std::size_t) {
        char* at = data + start;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) *at++ = separator_;
            if (!cells[c].is_missing()) at = put_into(at, cells[c].text());
        }
        *at++ = '\n';
        return static_cast<std::size_t>(at - data);
    });
    return flush_if_full();
}

char* DelimitedWriter::put_into(char* at, std::string_view text) const {
    bool quote = text.empty();
    for (unsigned char c : text) quote |= special_[c];
    if (!quote) {
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    *at++ = '"';
    for (char c : text) {
        if (c == '"') *at++ = '"';
        *at++ = c;
    }
    *at++ = '"';
    return at;
}

Result<void> DelimitedWriter::report(std::size_t done, std::size_t count) {
    if (progress_ == nullptr) return {};
    if (auto go_on = checkpoint(progress_); !go_on) return go_on;
    progress_->writing(rows_written_ + done, rows_total_);
    progress_->advance(done, count);
    return {};
}

Result<void> DelimitedWriter::flush() {
    if (auto written = write_all(fd_, out_.data(), out_.size()); !written) return written;
    out_.clear();
    return {};
}

}  // namespace colvane
