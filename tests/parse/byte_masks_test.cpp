// Every byte-mask finder this processor runs against a byte-at-a-time reading, on blocks of the
// marks, bytes above 0x7F (signed chars) and NULs, for several delimiters; and the bit count.
#include "parse/byte_masks.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>

namespace colvane {
namespace {

ByteMasks by_bytes(const char* bytes, char delimiter) {
    ByteMasks m;
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (bytes[i] == '"') m.quote |= bit;
        if (bytes[i] == delimiter) m.delimiter |= bit;
        if (bytes[i] == '\r') m.cr |= bit;
        if (bytes[i] == '\n') m.lf |= bit;
    }
    return m;
}

TEST(ByteMasks, EveryFinderMarksWhatEachByteIs) {
    const auto finders = runnable_byte_mask_finders();
    ASSERT_FALSE(finders.empty());
    std::mt19937 random(3);
    const std::string alphabet = std::string("\",;\t\r\nab|\x80\xFF\xA2") + '\0';
    for (char delimiter : {',', '\t', ';', '|', '\xA2'}) {
        for (int round = 0; round < 500; ++round) {
            char block[64];
            for (char& c : block) c = alphabet[random() % alphabet.size()];
            if (round == 0) std::fill(std::begin(block), std::end(block), delimiter);  // every bit, the top one too
            const ByteMasks expected = by_bytes(block, delimiter);
            for (const auto& [name, find] : finders) {
                ASSERT_EQ(find(block, delimiter), expected) << name << ", delimiter " << int(delimiter) << ", round " << round;
            }
        }
    }
    EXPECT_EQ(byte_mask_finder(), finders.back().second);
}

TEST(ByteMasks, CountsBits) {
    std::mt19937_64 random(5);
    for (std::uint64_t x : {std::uint64_t{0}, ~std::uint64_t{0}, std::uint64_t{1} << 63, std::uint64_t{0x8000000000000001}}) {
        EXPECT_EQ(count_bits(x), static_cast<unsigned>(std::popcount(x))) << x;
    }
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t x = random() & random();
        ASSERT_EQ(count_bits(x), static_cast<unsigned>(std::popcount(x))) << x;
    }
}

}  // namespace
}  // namespace colvane
