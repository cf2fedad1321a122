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
#include <string_view>
#include <vector>

#include "parse/marked_bytes.h"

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
    const char* data_;
    std::size_t size_;
    char delimiter_;
    MarkedBytes<4> marks_;  // the delimiter, quote, CR and LF
};

}  // namespace colvane
