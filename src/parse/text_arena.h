#pragma once
// An append-only store of texts whose views stay valid: blocks are never moved or reallocated.
// Used for cells that cannot point into a file's own text (folded quotes, workbook strings,
// numbers turned into text). Hand its blocks to whatever keeps the views.
#include <cstddef>
#include <string_view>
#include <vector>

#include "parse/text_buffer.h"

namespace colvane {

class TextArena {
public:
    // Room for `size` bytes, valid until the arena's blocks are released.
    char* allocate(std::size_t size);
    std::string_view copy(std::string_view text);

    // The blocks written so far, to be kept alive by the holder of the views.
    std::vector<SharedTextBuffer> blocks() const { return {blocks_.begin(), blocks_.end()}; }

private:
    static constexpr std::size_t kBlockSize = 1 << 20;
    std::vector<std::shared_ptr<TextBuffer>> blocks_;
    std::shared_ptr<TextBuffer> current_;  // the block small texts go to; kBlockSize bytes of room
};

}  // namespace colvane
