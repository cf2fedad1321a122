#pragma once
// Immutable blocks of text that tables keep alive while their cells point into them.
//
// A decoded file is one TextBuffer; cells of a table are string_views into it (or into an arena
// buffer for cells that had to be rewritten). Holding a SharedTextBuffer keeps those views valid.
#include <cstddef>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace colvane {

// Frees text bytes however they were allocated: new[] (small) or an anonymous mapping (large).
// Converts from std::default_delete, so a plain make_unique<char[]> result can be assigned.
struct TextBytesDeleter {
    std::size_t mapped_size = 0;  // 0: the bytes came from new[]
    TextBytesDeleter() = default;
    TextBytesDeleter(std::default_delete<char[]>) {}
    void operator()(char* bytes) const;
};
using TextBytes = std::unique_ptr<char[], TextBytesDeleter>;

// The size of a transparent huge page on x86-64.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// `bytes` rounded up to whole huge pages.
inline std::size_t in_whole_huge_pages(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// Uninitialised room for `size` bytes. Large blocks are mapped on transparent huge pages: filling
// a fresh gigabyte on 4 KiB pages costs a page fault every 4 KiB, twenty times the copy itself.
TextBytes allocate_text_bytes(std::size_t size);

// Asks for the pages of a large block already allocated (a reserved vector) to be huge pages, for
// the same reason. Advice only: smaller blocks and systems without it are left as they are.
void advise_huge_pages(const void* data, std::size_t bytes);

// Gives `items` room for at least `count` elements, new room advised to be huge pages before the
// elements are moved in: a vector that grows by doubling would otherwise fault in every 4 KiB of
// each larger copy.
template <class T>
void grow_on_huge_pages(std::vector<T>& items, std::size_t count) {
    if (count <= items.capacity()) return;
    std::vector<T> larger;
    larger.reserve(count);
    advise_huge_pages(larger.data(), larger.capacity() * sizeof(T));
    larger.insert(larger.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    items.swap(larger);
}

// Makes the pages of a block already allocated present at once, as if written: one call in place
// of a page fault every 4 KiB (each fault is a trap into the kernel; the zeroing is the same), for
// a block that is about to be filled whole. Systems without it fault the pages in as before.
void populate_pages(const void* data, std::size_t bytes);

// While one of these is alive, large blocks that are freed are kept and handed out again instead
// of being unmapped. A job that reads file after file of similar size then fills pages it already
// has: a fresh mapping costs the kernel a zeroing pass over every page, about a fifth of a
// streamed merge's time. The kept blocks are unmapped when the last scope ends, so nothing is held
// between jobs. Scopes may nest and may live on several threads.
class TextBytesRecycling {
public:
    TextBytesRecycling();
    ~TextBytesRecycling();
    TextBytesRecycling(const TextBytesRecycling&) = delete;
    TextBytesRecycling& operator=(const TextBytesRecycling&) = delete;

    // Bytes of freed blocks held for reuse right now (for tests).
    static std::size_t held_bytes();
};

struct TextBuffer {
    TextBytes bytes;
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
