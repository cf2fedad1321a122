#include <gtest/gtest.h>

#include <cstring>

#include "parse/text_buffer.h"

namespace colvane {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Inside a recycling scope a freed large block is handed out again for a request of similar size;
// a request that would waste most of it gets a block of its own; nothing stays held after the
// scope, and outside any scope nothing is held at all.
TEST(TextBytesRecycling, ReusesFreedBlocksOnlyWhileAScopeLives) {
    {
        auto block = allocate_text_bytes(20 * kMiB);
        block.reset();
        EXPECT_EQ(TextBytesRecycling::held_bytes(), 0u);
    }
    {
        TextBytesRecycling scope;
        auto first = allocate_text_bytes(20 * kMiB);
        std::memset(first.get(), 'x', 20 * kMiB);
        char* address = first.get();
        first.reset();
        EXPECT_GE(TextBytesRecycling::held_bytes(), 20 * kMiB);

        auto small = allocate_text_bytes(8 * kMiB);  // would keep more than twice what it needs
        EXPECT_NE(small.get(), address);
        auto similar = allocate_text_bytes(19 * kMiB);
        EXPECT_EQ(similar.get(), address);
        EXPECT_EQ(TextBytesRecycling::held_bytes(), 0u);
        similar.reset();
        {
            TextBytesRecycling nested;
        }
        EXPECT_GE(TextBytesRecycling::held_bytes(), 20 * kMiB) << "an inner scope must not release the outer one's blocks";
    }
    EXPECT_EQ(TextBytesRecycling::held_bytes(), 0u);
}

// Small blocks come from the heap and are never held; from 4 MiB (a piece of a file read in
// pieces) they are mapped and held.
TEST(TextBytesRecycling, LeavesSmallBlocksToTheHeap) {
    TextBytesRecycling scope;
    auto block = allocate_text_bytes(4096);
    block.reset();
    EXPECT_EQ(TextBytesRecycling::held_bytes(), 0u);
    auto just_below = allocate_text_bytes(4 * kMiB - 1);
    just_below.reset();
    EXPECT_EQ(TextBytesRecycling::held_bytes(), 0u);
    auto piece = allocate_text_bytes(4 * kMiB);
    piece.reset();
    EXPECT_EQ(TextBytesRecycling::held_bytes(), 4 * kMiB);
}

// A vector grown for huge pages keeps its elements, in order, and grows only when it must.
TEST(GrowOnHugePages, KeepsTheElementsAndGrowsOnlyWhenAsked) {
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i) texts.push_back("text " + std::to_string(i) + std::string(i % 40, 'x'));
    const std::vector<std::string> before = texts;
    for (std::size_t count : {std::size_t{10}, std::size_t{5000}, std::size_t{200000}}) {
        const std::size_t capacity = texts.capacity();
        grow_on_huge_pages(texts, count);
        EXPECT_GE(texts.capacity(), std::max(count, capacity));
        if (count <= capacity) {
            EXPECT_EQ(texts.capacity(), capacity);
        }
        EXPECT_EQ(texts, before);
    }
}

}  // namespace
}  // namespace colvane
