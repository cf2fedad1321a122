/*
 * Formats cells into separated lines gathered in out_ and hands that buffer to write_all once it
 * has grown to kBlock bytes. write_rows takes whole columns and appends cell by cell, while
 * write_cells takes one ready row and writes it into room sized beforehand. The size is checked
 * only after a complete line, so a block ends at a line end. What stays below the limit is written
 * only by flush, which the caller must call last. Without a descriptor nothing is flushed on the
 * way, and the text grows until take_text.
 */
#include "export/delimited_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "export/fd_write.h"

namespace colvane {

CellText::CellText(char separator) : separator_(separator) {
    special_.fill(false);
    // The casts matter where char is signed: a byte above 127 would otherwise give a negative
    // index into the table.
    for (unsigned char c : {static_cast<unsigned char>(separator), static_cast<unsigned char>('"'),
                            static_cast<unsigned char>('\r'), static_cast<unsigned char>('\n')}) {
        special_[c] = true;
    }
}

void CellText::append(std::string& out, std::string_view text) const {
    // Quotes mark a text that is present but empty; a missing cell never gets here and leaves
    // nothing between its separators.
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

char* CellText::quoted(char* out, std::string_view text) {
    *out++ = '"';
    for (char c : text) {
        if (c == '"') *out++ = '"';
        *out++ = c;
    }
    *out++ = '"';
    return out;
}

// A short cell is checked and copied 16 bytes at a time, reading past its end on the same page:
// those bytes are ignored, but the address checker would see the read, so it is off here.
__attribute__((no_sanitize("address"))) char* CellText::write(char* out, std::string_view text) const {
    const std::size_t size = text.size();
#if defined(__SSE2__)
    // For size 0 the subtraction wraps to a huge number, so only sizes 1 to 16 pass and an empty
    // text falls through to its own case below.
    if (size - 1 < 16 && on_one_page(text.data())) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(separator_)), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('"'))),
            _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))));
        // Keeps only hits inside the text: for size 3 the mask is binary 111, so a separator in
        // the fourth byte read does not cause quoting.
        const unsigned within = (1u << size) - 1;
        if ((static_cast<unsigned>(_mm_movemask_epi8(hits)) & within) != 0) return quoted(out, text);
        // Stores 16 bytes whatever the size. With 3 bytes of text the end returned is out + 3, and
        // the next write covers the other 13; most() leaves room for them after the last cell.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
        return out + size;
    }
#endif
    if (text.empty()) {
        out[0] = '"';
        out[1] = '"';
        return out + 2;
    }
    bool quote = false;
    for (unsigned char c : text) quote |= special_[c];
    if (quote) return quoted(out, text);
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

DelimitedWriter::DelimitedWriter(int fd, char separator) : DelimitedWriter(separator) {
    fd_ = fd;
    // A quarter block of spare room lets the line that crosses kBlock usually fit without moving
    // the buffer.
    out_.reserve(kBlock + kBlock / 4);
}

DelimitedWriter::DelimitedWriter(char separator) : fd_(-1), separator_(separator), cell_text_(separator) {}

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
        // Progress counts from the start of this call: 2500 rows report 0, 1024 and 2048 here,
        // then 2500 after the loop. A cancelled job therefore stops between batches, not within
        // one.
        if (auto reported = report(batch - begin, end - begin); !reported) return reported;
        const std::size_t batch_end = std::min(end, batch + kBatchRows);
        for (std::size_t row = batch; row < batch_end; ++row) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (c > 0) out_.push_back(separator_);
                // The separator is already out, so skipping the column still leaves an empty field
                // and later columns keep their place.
                if (columns[c] == nullptr) continue;
                const Cell cell = columns[c]->cells[row];
                if (!cell.is_missing()) put(cell.text());
            }
            out_.push_back('\n');
            if (auto flushed = flush_if_full(); !flushed) return flushed;
        }
    }
    if (auto reported = report(end - begin, end - begin); !reported) return reported;
    // Added only after the last report, since report itself adds `done` to rows_written_; earlier,
    // the call's rows would count twice.
    rows_written_ += end - begin;
    return {};
}

Result<void> DelimitedWriter::write_cells(std::span<const Cell> cells) {
    // The line is written into room made once for its longest form, without a check per byte.
    std::size_t longest = cells.size() + 1;
    for (const Cell& cell : cells) longest += CellText::most(cell.text().size());
    const std::size_t start = out_.size();
    out_.resize_and_overwrite(start + longest, [&](char* data, std::size_t) {
        char* at = data + start;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) *at++ = separator_;
            if (!cells[c].is_missing()) at = cell_text_.write(at, cells[c].text());
        }
        *at++ = '\n';
        // The length counts from data, not from start, so earlier lines are kept and unused room
        // is cut off. One cell "ab" asks for 24 bytes and keeps 3 with its newline.
        return static_cast<std::size_t>(at - data);
    });
    return flush_if_full();
}

Result<void> DelimitedWriter::report(std::size_t done, std::size_t count) {
    if (progress_ == nullptr) return {};
    if (auto go_on = checkpoint(progress_); !go_on) return go_on;
    progress_->writing(rows_written_ + done, rows_total_);
    progress_->advance(done, count);
    return {};
}

Result<void> DelimitedWriter::flush() {
    // On failure the text stays held although part of it may have reached the descriptor, so a
    // second flush would begin again at its first byte.
    if (auto written = write_all(fd_, out_.data(), out_.size()); !written) return written;
    out_.clear();
    return {};
}

}  // namespace colvane
