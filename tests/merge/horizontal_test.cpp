#include "merge/horizontal.h"

#include <gtest/gtest.h>

#include "merge/merge_all.h"
#include "merge/test_tables.h"
#include "failure_of.h"

namespace colvane {
namespace {

using namespace colvane::testing;

// ---- position mode (tables in memory) ----

Result<StringTable> by_position(std::vector<TableSpec> specs, bool rename, bool skip) {
    std::vector<StringTable> tables;
    for (const auto& spec : specs) tables.push_back(table_of(spec));
    return merge_horizontal_position(std::move(tables), rename, skip);
}

TEST(PositionMerge, RowCountsMustAgree) {
    auto merged = by_position({{{"A", {"1", "2", "3"}}}, {{"B", {"1", "2", "3", "4"}}}}, false, false);
    EXPECT_EQ(failure_of(merged),
              "Cannot merge side-by-side: file 1 has 3 rows but file 2 has 4 rows. All files must have the same "
              "number of rows for position-based merging.");
    auto third = by_position({{{"A", {"1"}}}, {{"B", {"1"}}}, {{"C", {}}}}, false, false);
    EXPECT_EQ(failure_of(third),
              "Cannot merge side-by-side: file 1 has 1 rows but file 3 has 0 rows. All files must have the same "
              "number of rows for position-based merging.");
}

TEST(PositionMerge, ClashingNames) {
    std::vector<TableSpec> files{{{"Name", {"a"}}, {"City", {"x"}}},
                                 {{"City", {"y"}}},
                                 {{"Name", {"b"}}, {"Zip", {"9"}}}};
    auto renamed = by_position(files, true, true);  // renaming wins over skipping
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(spec_of(*renamed), (TableSpec{{"Name", {"a"}}, {"City", {"x"}}, {"City_2", {"y"}},
                                            {"Name_3", {"b"}}, {"Zip", {"9"}}}));

    auto skipped = by_position(files, false, true);
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(spec_of(*skipped), (TableSpec{{"Name", {"a"}}, {"City", {"x"}}, {"Zip", {"9"}}}));

    EXPECT_EQ(failure_of(by_position(files, false, false)),
              "duplicate: column with name 'City' has more than one occurrence");

}

TEST(PositionMerge, RenamedColumnTakesTheNextFreeName) {
    // A_2 is taken by file 1 and A_3 by file 2's own later column, so file 2's A becomes A_4;
    // file 3's A_2 clashes too and is renamed from its own number on. Nothing is dropped.
    auto merged = by_position({{{"A", {"1"}}, {"A_2", {"2"}}},
                               {{"A", {"3"}}, {"A_3", {"4"}}},
                               {{"A_2", {"5"}}}},
                              true, false);
    ASSERT_TRUE(merged.has_value()) << merged.error();
    EXPECT_EQ(spec_of(*merged), (TableSpec{{"A", {"1"}}, {"A_2", {"2"}}, {"A_4", {"3"}}, {"A_3", {"4"}},
                                           {"A_2_3", {"5"}}}));
}

TEST(PositionMerge, TablesWithoutColumnsTakeNoPartInTheRowCheck) {
    // An empty file (or one whose columns are all excluded) has no rows; it neither blocks the
    // merge nor becomes the file the others are measured against.
    auto merged = by_position({{}, {{"A", {"1", "2"}}}, {}, {{"B", {"x", "y"}}}}, false, false);
    ASSERT_TRUE(merged.has_value()) << merged.error();
    EXPECT_EQ(spec_of(*merged), (TableSpec{{"A", {"1", "2"}}, {"B", {"x", "y"}}}));

    EXPECT_EQ(by_position({{}, {{"A", {"1", "2"}}}, {{"B", {"x"}}}}, false, false).error(),
              "Cannot merge side-by-side: file 2 has 2 rows but file 3 has 1 rows. All files must have the same "
              "number of rows for position-based merging.");
    // A header without rows still has columns, and still counts.
    EXPECT_EQ(by_position({{{"A", {"1"}}}, {{"B", {}}}}, false, false).error(),
              "Cannot merge side-by-side: file 1 has 1 rows but file 2 has 0 rows. All files must have the same "
              "number of rows for position-based merging.");
}

TEST(PositionMerge, OneFileIsUnchanged) {
    TableSpec one{{"A", {"1", kMissing}}, {"B", {"", "2"}}};
    auto merged = by_position({one}, false, false);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(spec_of(*merged), one);
}

// ---- join mode (through files, since the join loads its own inputs) ----

class JoinMerge : public ::testing::Test {
protected:
    Result<StringTable> join(const std::vector<FileConfig>& files, std::vector<std::string> keys,
                             bool inner = false, bool rename = false, bool skip = false) {
        MergeOptions options;
        options.mergeDirection = "horizontal";
        options.joinColumns = std::move(keys);
        options.joinMatchedOnly = inner;
        options.renameDuplicates = rename;
        options.skipDuplicateColumns = skip;
        return merge_all(files, options);
    }
    FileConfig csv(const std::string& name, const std::string& text, std::vector<std::string> excluded = {}) {
        return config_of(dir.write(name, text), std::move(excluded));
    }
    TempDir dir;
};

TEST_F(JoinMerge, LeftAndInnerJoinKeepFileOneOrder) {
    // File 2 repeats 7 (the first wins) and has a row without key; file 1 repeats 7 and has a
    // row without key, which matches nothing.
    auto f1 = csv("a.csv", "ID,Name\n9,Ann\n7,Bob\n,Cy\n7,Dan\n3,Eve\n");
    auto f2 = csv("b.csv", "ID,Score\n7,first\n,nokey\n7,second\n9,ninety\n");
    auto left = join({f1, f2}, {"ID"});
    ASSERT_TRUE(left.has_value()) << left.error();
    EXPECT_EQ(spec_of(*left), (TableSpec{{"ID", {"9", "7", kMissing, "7", "3"}},
                                         {"Name", {"Ann", "Bob", "Cy", "Dan", "Eve"}},
                                         {"Score", {"ninety", "first", kMissing, "first", kMissing}}}));

    auto inner = join({f1, f2}, {"ID"}, true);
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(spec_of(*inner), (TableSpec{{"ID", {"9", "7", "7"}},
                                          {"Name", {"Ann", "Bob", "Dan"}},
                                          {"Score", {"ninety", "first", "first"}}}));
}

TEST_F(JoinMerge, KeysMatchByteForByte) {
    auto f1 = csv("a.csv", "K,V\nabc,1\nABC,2\nabc ,3\n");
    auto f2 = csv("b.csv", "K,W\nabc,x\n");
    auto joined = join({f1, f2}, {"K"});
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(spec_of(*joined), (TableSpec{{"K", {"abc", "ABC", "abc "}}, {"V", {"1", "2", "3"}},
                                           {"W", {"x", kMissing, kMissing}}}));
}

TEST_F(JoinMerge, JoinColumnPerFileWithFallbackAndForcedLoading) {
    // File 2 names its key Code and excludes it; file 3 has no entry and uses ID; an extra entry
    // is ignored. The key appears once, under file 1's name.
    auto f1 = csv("a.csv", "ID,A\n1,a1\n2,a2\n", {"ID"});
    auto f2 = csv("b.csv", "Code,B\n2,b2\n1,b1\n", {"Code"});
    auto f3 = csv("c.csv", "C,ID\nc2,2\n");
    auto joined = join({f1, f2, f3}, {"ID", "Code"});
    ASSERT_TRUE(joined.has_value()) << joined.error();
    EXPECT_EQ(spec_of(*joined),
              (TableSpec{{"ID", {"1", "2"}}, {"A", {"a1", "a2"}}, {"B", {"b1", "b2"}}, {"C", {kMissing, "c2"}}}));

    auto empty_entry = join({f1, f3}, {"ID", ""});  // an empty entry falls back to the first
    ASSERT_TRUE(empty_entry.has_value());
    EXPECT_EQ(spec_of(*empty_entry), (TableSpec{{"ID", {"1", "2"}}, {"A", {"a1", "a2"}}, {"C", {kMissing, "c2"}}}));
}

TEST_F(JoinMerge, ClashingColumns) {
    auto f1 = csv("a.csv", "ID,City\n1,Oslo\n2,Rome\n");
    auto f2 = csv("b.csv", "ID,City,Zip\n2,Roma,00100\n1,Osl,0150\n");
    auto renamed = join({f1, f2}, {"ID"}, false, true, true);
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(spec_of(*renamed), (TableSpec{{"ID", {"1", "2"}}, {"City", {"Oslo", "Rome"}},
                                            {"City_2", {"Osl", "Roma"}}, {"Zip", {"0150", "00100"}}}));
    TableSpec file_one_city{{"ID", {"1", "2"}}, {"City", {"Oslo", "Rome"}}, {"Zip", {"0150", "00100"}}};
    auto skipped = join({f1, f2}, {"ID"}, false, false, true);
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(spec_of(*skipped), file_one_city);
    // Neither option: the clashing City of file 2 is still left out.
    auto neither = join({f1, f2}, {"ID"});
    ASSERT_TRUE(neither.has_value());
    EXPECT_EQ(spec_of(*neither), file_one_city);
}

TEST_F(JoinMerge, UserColumnsEndingInRightSurvive) {
    auto f1 = csv("a.csv", "ID,Hand_right\n1,yes\n");
    auto f2 = csv("b.csv", "ID,Foot_right,Hand_right\n1,no,clash\n");
    auto joined = join({f1, f2}, {"ID"});
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(spec_of(*joined), (TableSpec{{"ID", {"1"}}, {"Hand_right", {"yes"}}, {"Foot_right", {"no"}}}));
}

TEST_F(JoinMerge, RenamedColumnTakesTheNextFreeName) {
    // City_2 is file 2's own column, so its clashing City becomes City_3.
    auto f1 = csv("a.csv", "ID,City\n1,Oslo\n");
    auto f2 = csv("b.csv", "ID,City,City_2\n1,a,b\n");
    auto own = join({f1, f2}, {"ID"}, false, true);
    ASSERT_TRUE(own.has_value()) << own.error();
    EXPECT_EQ(spec_of(*own), (TableSpec{{"ID", {"1"}}, {"City", {"Oslo"}}, {"City_3", {"a"}}, {"City_2", {"b"}}}));

    // City_2 is already in the result (file 1's): file 2's City becomes City_3 rather than being
    // left out as a clash. File 3 starts from its own number, and its City_3 clashes as well.
    auto g1 = csv("c.csv", "ID,City,City_2\n1,Oslo,Bergen\n");
    auto g3 = csv("d.csv", "ID,City,City_3\n1,c,d\n");
    auto result = join({g1, csv("e.csv", "ID,City\n1,a\n"), g3}, {"ID"}, false, true);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(spec_of(*result), (TableSpec{{"ID", {"1"}}, {"City", {"Oslo"}}, {"City_2", {"Bergen"}},
                                           {"City_3", {"a"}}, {"City_4", {"c"}}, {"City_3_3", {"d"}}}));
}

TEST_F(JoinMerge, MissingJoinColumnMessagesInOrder) {
    auto f1 = csv("a.csv", "ID,A\n1,a\n");
    auto f2 = csv("b.csv", "ID,B\n1,b\n");
    auto f3 = csv("c.csv", "Key,C\n1,c\n");
    EXPECT_EQ(failure_of(join({f1, f2, f3}, {"Nope"})), "Join column 'Nope' not found in file 1.");
    EXPECT_EQ(failure_of(join({f1, f2, f3}, {"ID"})), "Join column 'ID' not found in file 3.");
    EXPECT_EQ(failure_of(join({f1, f2, f3}, {"ID", "", "Kee"})), "Join column 'Kee' not found in file 3.");
}

TEST_F(JoinMerge, OneFileIsUnchanged) {
    auto f1 = csv("a.csv", "ID,X_right\n1,a\n1,b\n");
    auto joined = join({f1}, {"ID"});
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(spec_of(*joined), (TableSpec{{"ID", {"1", "1"}}, {"X_right", {"a", "b"}}}));
}

TEST_F(JoinMerge, EmptyFirstEntryMeansPositionMode) {
    auto f1 = csv("a.csv", "ID,A\n1,a\n2,b\n");
    auto f2 = csv("b.csv", "ID,B\n2,x\n1,y\n", {"ID"});  // in position mode exclusions apply
    auto merged = join({f1, f2}, {"", "ID"});
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(spec_of(*merged), (TableSpec{{"ID", {"1", "2"}}, {"A", {"a", "b"}}, {"B", {"x", "y"}}}));
}

}  // namespace
}  // namespace colvane
