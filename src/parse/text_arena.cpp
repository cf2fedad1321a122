#include "parse/text_arena.h"

#include <cstring>

namespace colvane {

char* TextArena::allocate(std::size_t size) {
    if (blocks_.empty() || capacity_ - blocks_.back()->size < size) {
        auto block = std::make_shared<TextBuffer>();
        capacity_ = size > kBlockSize / 4 ? size : kBlockSize;  // big texts get a block of their own
        block->bytes = std::make_unique_for_overwrite<char[]>(capacity_ == 0 ? 1 : capacity_);
        block->size = 0;
        if (size > kBlockSize / 4 && !blocks_.empty()) {
            // Keep filling the current block afterwards: put the big one before it.
            auto current = blocks_.back();
            std::size_t current_capacity = kBlockSize;
            blocks_.back() = block;
            blocks_.push_back(current);
            block->size = size;
            capacity_ = current_capacity;
            return block->bytes.get();
        }
        blocks_.push_back(block);
    }
    TextBuffer& last = *blocks_.back();
    char* out = last.bytes.get() + last.size;
    last.size += size;
    return out;
}

std::string_view TextArena::copy(std::string_view text) {
    char* out = allocate(text.size());
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return {out, text.size()};
}

}  // namespace colvane
