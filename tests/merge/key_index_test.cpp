// The hash index behind the join and de-duplication: equal hashes must never be taken for equal
// keys. The index is checked with hashes that collide on purpose, and the join and
// de-duplication are checked on random tables against plain nested-loop references.
#include "merge/key_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "merge/horizontal.h"
#include "merge/merge_all.h"
#include "merge/test_tables.h"

namespace colvane {
namespace {

using namespace colvane::testing;

// Hash functions from worst to ordinary: all keys collide, keys collide in a few groups, and
// every key has its own hash.
const std::vector<std::pair<const char*, std::function<std::uint64_t(int)>>> kHashes = {
    {"constant", [](int) { return std::uint64_t{42}; }},
    {"three groups", [](int key) { return std::uint64_t(key % 3) * 0x9e3779b97f4a7c15ULL; }},
    {"distinct", [](int key) { return std::uint64_t(key) * 0x9e3779b97f4a7c15ULL + 1; }},
};

TEST(RowSet, CollidingHashesAreToldApartByTheComparison) {
    std::mt19937 random(11);
    for (const auto& [name, hash] : kHashes) {
        std::vector<int> keys(300);
        for (int& key : keys) key = static_cast<int>(random() % 40);
        RowSet index(keys.size());
        for (std::size_t row = 0; row < keys.size(); ++row) {
            std::size_t first = row;  // the reference: the first row holding the same key
            for (std::size_t earlier = 0; earlier < row; ++earlier) {
                if (keys[earlier] == keys[row]) {
                    first = earlier;
                    break;
                }
            }
            std::size_t got = index.find_or_insert(row, hash(keys[row]),
                                                   [&](std::size_t a, std::size_t b) { return keys[a] == keys[b]; });
            ASSERT_EQ(got, first) << name << ", row " << row << ", key " << keys[row];
        }
        // Looking up: keys 0..39 may be present, 40..59 never are.
        for (int probe = 0; probe < 60; ++probe) {
            std::size_t expected = RowSet::kEmpty;
            for (std::size_t row = 0; row < keys.size() && expected == RowSet::kEmpty; ++row) {
                if (keys[row] == probe) expected = row;
            }
            EXPECT_EQ(index.find(hash(probe), [&](std::size_t row) { return keys[row] == probe; }), expected)
                << name << ", probe " << probe;
        }
    }
}

// A random table of `width` columns over a small alphabet, with empty and missing cells, so that
// equal keys and equal rows are frequent.
TableSpec random_spec(std::mt19937& random, std::size_t height, const std::vector<std::string>& names) {
    const std::vector<std::optional<std::string>> alphabet = {"a", "b", "ab", "", kMissing, "A", "a "};
    TableSpec spec;
    for (const std::string& name : names) {
        Texts texts;
        for (std::size_t row = 0; row < height; ++row) texts.push_back(alphabet[random() % alphabet.size()]);
        spec.emplace_back(name, std::move(texts));
    }
    return spec;
}

TEST(RowSet, DeduplicationMatchesANestedLoop) {
    std::mt19937 random(5);
    const std::vector<std::string> names = {"X", "Y", "Z"};
    for (std::size_t width = 1; width <= names.size(); ++width) {
        for (int round = 0; round < 5; ++round) {
            TableSpec spec = random_spec(random, 150, {names.begin(), names.begin() + width});
            TableSpec expected;
            for (const auto& [name, texts] : spec) expected.emplace_back(name, Texts{});
            for (std::size_t row = 0; row < spec[0].second.size(); ++row) {
                bool seen = false;
                for (std::size_t earlier = 0; earlier < row && !seen; ++earlier) {
                    seen = true;
                    for (const auto& [name, texts] : spec) seen = seen && texts[earlier] == texts[row];
                }
                if (seen) continue;
                for (std::size_t c = 0; c < spec.size(); ++c) expected[c].second.push_back(spec[c].second[row]);
            }
            EXPECT_EQ(spec_of(drop_repeated_rows(table_of(spec))), expected) << "width " << width;
        }
    }
}

TEST(RowSet, LeftAndInnerJoinMatchANestedLoop) {
    std::mt19937 random(9);
    // An empty key field is a missing key, which matches nothing.
    const std::vector<std::string> keys = {"1", "2", "01", "x", "X", "x ", ""};
    TempDir dir;
    for (int round = 0; round < 10; ++round) {
        std::vector<std::string> left_keys(60), right_keys(40);
        std::string left_csv = "ID,L\n", right_csv = "ID,R\n";
        for (std::size_t i = 0; i < left_keys.size(); ++i) {
            left_keys[i] = keys[random() % keys.size()];
            left_csv += "\"" + left_keys[i] + "\",l" + std::to_string(i) + "\n";
        }
        for (std::size_t i = 0; i < right_keys.size(); ++i) {
            right_keys[i] = keys[random() % keys.size()];
            right_csv += "\"" + right_keys[i] + "\",r" + std::to_string(i) + "\n";
        }
        const std::vector<FileConfig> files = {config_of(dir.write("l.csv", left_csv)),
                                               config_of(dir.write("r.csv", right_csv))};
        for (bool inner : {false, true}) {
            TableSpec expected{{"ID", {}}, {"L", {}}, {"R", {}}};
            for (std::size_t i = 0; i < left_keys.size(); ++i) {
                std::optional<std::string> match;
                for (std::size_t j = 0; j < right_keys.size() && !match; ++j) {
                    if (!left_keys[i].empty() && right_keys[j] == left_keys[i]) match = "r" + std::to_string(j);
                }
                if (inner && !match) continue;
                expected[0].second.push_back(left_keys[i].empty() ? kMissing : std::optional(left_keys[i]));
                expected[1].second.push_back("l" + std::to_string(i));
                expected[2].second.push_back(match);
            }
            MergeOptions options;
            options.mergeDirection = "horizontal";
            options.joinColumns = {"ID"};
            options.joinMatchedOnly = inner;
            auto joined = merge_all(files, options);
            ASSERT_TRUE(joined.has_value()) << joined.error();
            EXPECT_EQ(spec_of(*joined), expected) << (inner ? "inner" : "left") << " join, round " << round;
        }
    }
}

}  // namespace
}  // namespace colvane

namespace colvane {
namespace {

// KeyRows tells apart keys that share their first eight bytes, differ only in length or in a
// trailing zero byte, and keeps the first row of each through its growth.
TEST(KeyRows, FindsTheFirstRowOfEachKeyAsAPlainMapWould) {
    std::vector<std::string> texts = {"", std::string("\0", 1), "a", std::string("a\0", 2), "abcdefgh", "abcdefghi",
                                      "abcdefghj", "abcdefgh", "K0000001", "K0000001 "};
    for (int i = 0; i < 5000; ++i) texts.push_back("key-" + std::to_string(i % 3000) + (i % 7 == 0 ? "-long-tail" : ""));
    KeyRows rows;
    std::map<std::string, std::size_t> reference;
    for (const std::string& text : texts) {
        const bool fresh = reference.emplace(text, reference.size()).second;
        EXPECT_EQ(rows.add(text), fresh) << text;
    }
    EXPECT_EQ(rows.size(), reference.size());
    for (const auto& [text, row] : reference) EXPECT_EQ(rows.find(text), row) << text;
    EXPECT_EQ(rows.find("abcdefgk"), KeyRows::kNone);
    EXPECT_EQ(rows.find("key-3000"), KeyRows::kNone);
    EXPECT_EQ(rows.find(std::string("\0\0", 2)), KeyRows::kNone);
}

}  // namespace
}  // namespace colvane
