#include "parse/record_reader.h"

#include <algorithm>
#include <cstring>

#include "parse/text_decoding.h"

namespace colvane {

RecordReader::RecordReader(std::string_view text, char delimiter, TextArena& arena)
    : data_(text.data()), size_(text.size()), delimiter_(delimiter), arena_(arena), breaks_(text, delimiter) {}

std::string_view RecordReader::quoted_field(std::size_t pos, std::size_t& stop) {
    const std::size_t begin = pos + 1;  // after the opening quote
    std::size_t close = begin;          // the closing quote, or size_ when it never comes
    std::size_t doubled = 0;
    for (;;) {
        const void* hit = close < size_ ? std::memchr(data_ + close, '"', size_ - close) : nullptr;
        if (hit == nullptr) {
            close = size_;
            break;
        }
        close = static_cast<std::size_t>(static_cast<const char*>(hit) - data_);
        if (close + 1 < size_ && data_[close + 1] == '"') {
            ++doubled;
            close += 2;
            continue;
        }
        break;
    }
    const std::size_t tail = close < size_ ? close + 1 : size_;
    stop = find_break(tail);
    if (doubled == 0 && tail == stop) return {data_ + begin, close - begin};

    // Rewritten cell: the quoted part with each doubled quote folded, then the text after it.
    const std::size_t size = (close - begin) - doubled + (stop - tail);
    char* out = arena_.allocate(size);
    char* w = out;
    std::size_t from = begin;
    while (from < close) {
        const void* hit = std::memchr(data_ + from, '"', close - from);
        std::size_t upto = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data_) + 1 : close;
        std::memcpy(w, data_ + from, upto - from);
        w += upto - from;
        from = hit ? upto + 1 : close;  // skip the second quote of the pair
    }
    std::memcpy(w, data_ + tail, stop - tail);
    return {out, size};
}

bool RecordReader::next() {
    cells_.clear();
    // Line ends at the start of a record: the rest of a CR LF, or empty lines (no record).
    while (pos_ < size_ && (data_[pos_] == '\n' || data_[pos_] == '\r')) ++pos_;
    if (pos_ >= size_) return false;
    for (;;) {
        std::size_t stop;
        if (data_[pos_] == '"') {
            cells_.push_back(quoted_field(pos_, stop));
        } else {
            stop = find_break(pos_);
            cells_.emplace_back(data_ + pos_, stop - pos_);
        }
        if (stop >= size_) {
            pos_ = size_;
            return true;
        }
        pos_ = stop + 1;
        if (data_[stop] != delimiter_) return true;  // CR or LF ends the record
        if (pos_ == size_) {
            cells_.emplace_back(data_ + size_, 0);  // a delimiter at the very end: one more empty field
            return true;
        }
    }
}

Rows read_rows(const DecodedText& text, char delimiter) {
    Rows rows;
    TextArena arena;
    RecordReader reader(text.text, delimiter, arena);
    while (reader.next()) {
        auto cells = reader.cells();
        rows.cells.insert(rows.cells.end(), cells.begin(), cells.end());
        rows.end_row();
    }
    rows.buffers = arena.blocks();
    rows.buffers.push_back(text.buffer);
    return rows;
}

char detect_header_delimiter(std::string_view text, std::uint64_t header_row) {
    const char first_line = detect_delimiter_in(text);
    if (header_row == 0) return first_line;
    TextArena arena;
    RecordReader reader(text, first_line, arena);
    for (std::uint64_t skipped = 0; skipped < header_row; ++skipped) {
        if (!reader.next()) return first_line;  // no header row: nothing is read anyway
    }
    std::string_view rest = text.substr(reader.position());
    // Lines with no characters give no record: the header starts after them.
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of("\r\n")));
    return detect_delimiter_in(rest);
}

}  // namespace colvane
