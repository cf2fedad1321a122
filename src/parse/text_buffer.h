#pragma once
// Immutable blocks of text that tables keep alive while their cells point into them.
//
// A decoded file is one TextBuffer; cells of a table are string_views into it (or into an arena
// buffer for cells that had to be rewritten). Holding a SharedTextBuffer keeps those views valid.
#include <cstddef>
#include <memory>
#include <string_view>

namespace colvane {

struct TextBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;

    std::string_view view() const { return {bytes.get(), size}; }
};

using SharedTextBuffer = std::shared_ptr<const TextBuffer>;

// The decoded text of a file: UTF-8, valid, without the byte-order mark. `text` points into
// `buffer` (for UTF-8 files, the file's own bytes: no second copy is made).
struct DecodedText {
    SharedTextBuffer buffer;
    std::string_view text;
};

}  // namespace colvane
