#pragma once
// Records whose fields already stand in a delimited text as the writer writes their cells, so that
// a row is written by copying the fields' bytes instead of reading cells and quoting them again.
//
// A field is in written form when it is unquoted and holds no quote, CR or LF, or when it is
// quoted, holds the delimiter, a quote, CR or LF, has every inner quote doubled and nothing after
// its closing quote. Read with the writer's own separator as the delimiter, such a field is the
// cell's text as the writer gives it: empty for an empty (missing) cell. Most lines of most files
// are in written form; the others are read as records.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace colvane {

class WrittenForm {
public:
    // REQUIRES: `delimiter` is none of CR, LF and the double quote.
    WrittenForm(std::string_view text, char delimiter);

    // The fields of the record that starts at `start` as they stand (quotes included) when every
    // one is in written form and the record ends with a LF within the text; `end` is then that LF.
    // False otherwise: the record is read as cells.
    bool read(std::size_t start, std::vector<std::string_view>& fields, std::size_t& end);

private:
    // The first delimiter, quote, CR or LF at or after `pos`, or the text's size.
    std::size_t find(std::size_t pos);
    std::uint64_t block_mask(std::size_t block) const;

    const char* data_;
    std::size_t size_;
    char delimiter_;
    std::size_t block_ = static_cast<std::size_t>(-1);  // start of the block `mask_` describes
    std::uint64_t mask_ = 0;                             // bit i: byte block_+i is one of the four
};

}  // namespace colvane
