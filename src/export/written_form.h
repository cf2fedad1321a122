#pragma once
// Records whose fields already stand in a delimited text as the writer writes their cells, so that
// a row is written by copying the fields' bytes instead of reading cells and quoting them again.
//
// A field is in written form when it is unquoted and holds no quote, CR or LF, or when it is
// quoted, holds the delimiter, a quote, CR or LF, has every inner quote doubled and nothing after
// its closing quote. Read with the writer's own separator as the delimiter, such a field is the
// cell's text as the writer gives it: empty for an empty (missing) cell. Most lines of most files
// are in written form; the others are read as records.
//
// The text is read 64 bytes at a time: a block's bit mask marks its field ends (delimiters and
// LFs outside quotes) and the first byte that breaks the written form, and the records are read
// from those marks alone.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "parse/byte_masks.h"

namespace colvane {

class WrittenForm {
public:
    // REQUIRES: `delimiter` is none of CR, LF and the double quote.
    WrittenForm(std::string_view text, char delimiter);

    // The fields of the record that starts at `start` as they stand (quotes included) when every
    // one is in written form and the record ends with a LF within the text; `end` is then that LF.
    // False otherwise: the record is read as cells. The fields last until the next read.
    bool read(std::size_t start, std::span<const std::string_view>& fields, std::size_t& end);

    // The same for a record whose fields are not wanted, only where it ends and how many there
    // are: `fields` is their count, and found[k] the position of the wanted[k]-th delimiter (counted
    // from 0) for each wanted one the record has. REQUIRES: `wanted` ascends; `found` has as much room.
    bool read_line(std::size_t start, std::span<const std::size_t> wanted, std::size_t* found, std::size_t& end,
                   std::size_t& fields);

private:
    static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

    // Whether the marks go on from `start`: it follows the last record read, past line ends only.
    bool continues_at(std::size_t start) { return start == synced_ || continues_past_blank_lines(start); }
    bool continues_past_blank_lines(std::size_t start);
    // Starts the marks afresh at `start`, a record start.
    void restart(std::size_t start);
    // Marks the next block; false when there is none: the text ends, or a flaw was marked last
    // (what follows it depends on how the record holding it is read).
    bool mark_next_block() {
        if (stopped_ || scanned_ >= size_) return false;
        const std::size_t available = size_ - scanned_ < 64 ? size_ - scanned_ : 64;
        block_ = scanned_;
        mark_block(scanned_);
        scanned_ += available;
        return true;
    }
    // The next mark, or kNowhere.
    std::size_t next_mark() {
        while (marks_ == 0) {
            if (!mark_next_block()) return kNowhere;
        }
        const std::size_t mark = block_ + static_cast<std::size_t>(__builtin_ctzll(marks_));
        marks_ &= marks_ - 1;
        return mark;
    }
    // Marks the 64 bytes at `pos` (fewer at the text's end).
    void mark_block(std::size_t pos);
    // Whether the quoted field whose opening quote is at `pos` must be quoted (or runs to the end).
    bool needs_its_quotes(std::size_t pos) const;

    const char* data_;
    std::size_t size_;
    char delimiter_;
    ByteMaskFinder find_masks_;

    std::vector<std::string_view> fields_;  // the last record's, in room that only grows
    std::size_t block_ = 0;        // where the block of `marks_` starts
    std::uint64_t marks_ = 0;      // the marks of that block not yet read
    std::uint64_t stops_ = 0;      // those of its marks that end a record: its LFs, and a flaw
    std::size_t scanned_ = 0;      // where the next block starts
    std::size_t synced_ = kNowhere;     // the byte after the last record read, where the marks go on
    bool stopped_ = false;              // a flaw was marked: nothing after it is
    // What one block hands the next: inside quotes, and whether its last byte ended a field or
    // closed a quote.
    std::uint64_t inside_ = 0;  // all ones or zero
    std::uint64_t field_end_ = 0;
    std::uint64_t closed_ = 0;
};

// Here, so that the row writer's loop keeps the marks in registers from one record to the next.
inline bool WrittenForm::read_line(std::size_t start, std::span<const std::size_t> wanted, std::size_t* found,
                                   std::size_t& end, std::size_t& fields) {
    if (!continues_at(start)) restart(start);
    synced_ = kNowhere;
    std::size_t delimiters = 0;  // those before the current block's marks
    std::size_t next_wanted = 0;
    for (;;) {
        while (marks_ == 0) {
            if (!mark_next_block()) return false;
        }
        const std::uint64_t stops = marks_ & stops_;
        const std::uint64_t stop = stops & -stops;  // zero when the record goes on past this block
        const std::uint64_t here = stop == 0 ? marks_ : marks_ & (stop - 1);  // delimiters
        const std::size_t count = count_bits(here);
        std::uint64_t bits = here;     // the delimiters from number `passed` on
        std::size_t passed = delimiters;
        for (; next_wanted < wanted.size() && wanted[next_wanted] < delimiters + count; ++next_wanted) {
            for (; passed < wanted[next_wanted]; ++passed) bits &= bits - 1;
            found[next_wanted] = block_ + static_cast<std::size_t>(__builtin_ctzll(bits));
        }
        delimiters += count;
        if (stop == 0) {
            marks_ = 0;
            continue;
        }
        marks_ &= ~(stop | (stop - 1));
        const std::size_t mark = block_ + static_cast<std::size_t>(__builtin_ctzll(stop));
        if (data_[mark] != '\n') return false;  // a flaw: the record is read as cells
        end = mark;
        fields = delimiters + 1;
        synced_ = mark + 1;
        return true;
    }
}

}  // namespace colvane
