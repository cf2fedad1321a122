#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/text_arena.h"

namespace colvane {
namespace {

// Texts of every size class, in orders that switch between the shared block and blocks of their
// own, must all stay intact and be covered by the blocks handed out: in an arena of blocks all
// alike, and in one whose blocks grow.
TEST(TextArena, KeepsEveryTextIntactAcrossBlockKinds) {
    const std::vector<std::vector<std::size_t>> orders = {
        {300000, 300000, 5},             // two big texts first, then a small one
        {5, 300000, 7, 2 << 20, 9},      // small, big, small, very big, small
        {0, 1, 262144, 262145, 1 << 20, 3},
        std::vector<std::size_t>(3000, 700),  // many small texts over several blocks
        std::vector<std::size_t>(40000, 777),  // past the growing blocks' largest size, twice
    };
    for (const bool growing : {false, true})
    for (const auto& sizes : orders) {
        TextArena arena = growing ? TextArena::for_many_texts() : TextArena();
        std::vector<std::pair<std::string_view, std::string>> kept;
        char fill = 'a';
        for (std::size_t size : sizes) {
            std::string text(size, fill);
            fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1);
            kept.emplace_back(arena.copy(text), std::move(text));
        }
        auto blocks = arena.blocks();
        for (const auto& [view, expected] : kept) {
            EXPECT_EQ(view, expected);
            bool inside = view.empty();
            for (const auto& block : blocks) {
                const char* begin = block->bytes.get();
                inside = inside || (view.data() >= begin && view.data() + view.size() <= begin + block->size);
            }
            EXPECT_TRUE(inside) << "a text lies outside the blocks that keep it alive";
        }
    }
}

}  // namespace
}  // namespace colvane
