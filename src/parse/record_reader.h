#pragma once
// The record reader: splits decoded delimited text into records of cells.
//
// Rules (RFC 4180 with the usual lenient extensions):
// - A record ends at CR, LF or CR LF. Lines with no characters at all give no record; a line of
//   spaces is a record of one field. Every record has at least one field.
// - A field that starts with a double quote is quoted: it runs to the next lone quote and may hold
//   delimiters, CR and LF; two quotes inside stand for one. Characters after the closing quote, up
//   to the next delimiter or line end, are appended to the field. A quote that is never closed
//   runs to the end of the text.
// - A quote anywhere else is an ordinary character. Nothing is trimmed; no record is an error.
//
// Cells are views. A cell that is the file's text unchanged points into `text`; only cells that
// had to be rewritten (folded quotes, text after a closing quote) are written into the arena. The
// cells stay valid while the text's buffer and the arena's blocks live.
//
// Scanning is in bulk: the reader finds the delimiter, CR and LF 64 bytes at a time (MarkedBytes),
// and looks for closing quotes with memchr.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "parse/marked_bytes.h"
#include "parse/rows.h"
#include "parse/text_arena.h"
#include "parse/text_buffer.h"

namespace colvane {

class RecordReader {
public:
    // REQUIRES: `delimiter` is none of CR, LF and the double quote.
    RecordReader(std::string_view text, char delimiter, TextArena& arena);

    // Reads the next record; false once the text is used up.
    bool next();
    // The cells of the record last read. The span is valid until the next call to next().
    std::span<const std::string_view> cells() const { return cells_; }
    // Where the next record starts (or the text's size once it is used up).
    std::size_t position() const { return pos_; }
    // Goes on from `pos`, a record start the caller found past records it read by itself.
    void skip_to(std::size_t pos) { pos_ = pos; }

private:
    // The first delimiter, CR or LF at or after `pos`, or the text's size.
    std::size_t find_break(std::size_t pos) { return breaks_.find(pos); }
    // Reads the quoted field opening at `pos`; sets `stop` to the byte that ended it (or size).
    std::string_view quoted_field(std::size_t pos, std::size_t& stop);

    const char* data_;
    std::size_t size_;
    char delimiter_;
    TextArena& arena_;
    std::size_t pos_ = 0;                                // where the next record starts
    MarkedBytes breaks_;                                 // the delimiter, CR and LF
    std::vector<std::string_view> cells_;
};

// The delimiter of a csv/txt file whose header is record `header_row` (from 0): detected on the
// line where that record starts, so that a one-cell title line above the header does not decide it.
// Records are counted as the first line's delimiter splits them. Row 0 is detect_delimiter_in.
char detect_header_delimiter(std::string_view text, std::uint64_t header_row);

// Every record of a decoded text as Rows (cells pointing into the text or the reader's arena).
Rows read_rows(const DecodedText& text, char delimiter);

}  // namespace colvane
