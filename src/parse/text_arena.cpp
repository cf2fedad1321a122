/*
 * Hands out room by moving the current block's size forward, and starts a new block when the rest
 * is too small. Old blocks stay in blocks_, so earlier pointers hold.
 */
#include "parse/text_arena.h"

#include <algorithm>
#include <cstring>

namespace colvane {

TextArena TextArena::for_many_texts() {
    TextArena arena;
    arena.largest_block_ = kHugeBlock;
    return arena;
}

char* TextArena::allocate(std::size_t size) {
    if (size > kBlockSize / 4) {
        // A big text gets a block of its own, so the current block keeps filling afterwards.
        auto block = std::make_shared<TextBuffer>();
        block->bytes = allocate_text_bytes(size);
        block->size = size;
        blocks_.push_back(block);
        return block->bytes.get();
    }
    if (!current_ || block_size_ - current_->size < size) {
        // Blocks of for_many_texts() go 1, 2, 4, then 8 MiB; otherwise the minimum keeps them at 1
        // MiB. Texts here are at most 256 KiB, so a new block has room.
        if (current_) block_size_ = std::min(block_size_ * 2, largest_block_);
        current_ = std::make_shared<TextBuffer>();
        current_->bytes = allocate_text_bytes(block_size_);
        current_->size = 0;
        blocks_.push_back(current_);
    }
    char* out = current_->bytes.get() + current_->size;
    current_->size += size;
    return out;
}

std::string_view TextArena::copy(std::string_view text) {
    char* out = allocate(text.size());
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return {out, text.size()};
}

}  // namespace colvane
