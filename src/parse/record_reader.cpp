#include "parse/record_reader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parse/text_decoding.h"

namespace colvane {

RecordReader::RecordReader(std::string_view text, char delimiter, TextArena& arena)
    : data_(text.data()), size_(text.size()), delimiter_(delimiter), arena_(arena) {}

std::uint64_t RecordReader::block_mask(std::size_t block) const {
    const std::size_t available = size_ - block;
    const char* bytes = data_ + block;
    alignas(16) char tail[64];
    if (available < 64) {
        // The last block: work on a copy so that nothing past the text is read.
        std::memset(tail, 0, sizeof tail);
        std::memcpy(tail, bytes, available);
        bytes = tail;
    }
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i delimiter = _mm_set1_epi8(delimiter_);
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (int i = 0; i < 4; ++i) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(chunk, delimiter),
                                    _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * i);
    }
#else
    for (int i = 0; i < 64; ++i) {
        char c = bytes[i];
        mask |= static_cast<std::uint64_t>(c == delimiter_ || c == '\r' || c == '\n') << i;
    }
#endif
    if (available < 64) mask &= (std::uint64_t{1} << available) - 1;
    return mask;
}

std::size_t RecordReader::find_break(std::size_t pos) {
    while (pos < size_) {
        const std::size_t block = pos & ~std::size_t{63};
        if (block != block_) {
            mask_ = block_mask(block);
            block_ = block;
        }
        const std::uint64_t ahead = mask_ & (~std::uint64_t{0} << (pos - block));
        if (ahead != 0) return block + static_cast<std::size_t>(__builtin_ctzll(ahead));
        pos = block + 64;
    }
    return size_;
}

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
