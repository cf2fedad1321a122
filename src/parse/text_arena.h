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
    TextArena() = default;
    // For a great many texts (a whole sheet's): each block twice the last, up to blocks that are
    // mapped on huge pages, so that filling them costs a few page faults instead of one every
    // 4 KiB. The last block may stay mostly unused: a few MiB more at most.
    static TextArena for_many_texts();

    // Room for `size` bytes, valid until the arena's blocks are released.
    char* allocate(std::size_t size);
    std::string_view copy(std::string_view text);

    // The blocks written so far, to be kept alive by the holder of the views.
    std::vector<SharedTextBuffer> blocks() const { return {blocks_.begin(), blocks_.end()}; }

private:
    static constexpr std::size_t kBlockSize = 1 << 20;  // the first block; a larger text than a quarter of it gets its own
    static constexpr std::size_t kHugeBlock = 8 << 20;  // mapped on huge pages by allocate_text_bytes
    std::vector<std::shared_ptr<TextBuffer>> blocks_;
    std::shared_ptr<TextBuffer> current_;  // the block small texts go to; block_size_ bytes of room
    std::size_t block_size_ = kBlockSize;
    std::size_t largest_block_ = kBlockSize;
};

}  // namespace colvane
