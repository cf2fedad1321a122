/*
 * Checks how tables are stacked on top of each other: which columns the result has, in which
 * order, and where cells are filled in as missing. The tests build small tables, hand them to
 * merge_vertical by move and compare the whole result through spec_of. The two pieces
 * align_to_string_schema and common_columns are also tested directly, the first for filling and
 * ordering columns, the second for finding the names that tables share.
 */
#include "merge/vertical.h"

#include <gtest/gtest.h>

#include "merge/test_tables.h"
#include "failure_of.h"

namespace colvane {
namespace {

using namespace colvane::testing;

// The tables share only Age; Name is in the first alone and City in the second alone. Each call
// builds them anew, because a merge is given its tables to consume.
std::vector<StringTable> worked_example() {
    std::vector<StringTable> tables;
    tables.push_back(table_of({{"Name", {"Ann", "Bob"}}, {"Age", {"30", "41"}}}));
    tables.push_back(table_of({{"Age", {"52"}}, {"City", {"Oslo"}}}));
    return tables;
}

TEST(MergeVertical, WorkedExample) {
    // With true and no selection the result is the union: 2 + 1 = 3 rows, Name missing in the last
    // row and City in the first two.
    auto all = merge_vertical(worked_example(), true, {});
    ASSERT_TRUE(all.has_value()) << all.error();
    EXPECT_EQ(spec_of(*all), (TableSpec{{"Name", {"Ann", "Bob", kMissing}},
                                        {"Age", {"30", "41", "52"}},
                                        {"City", {kMissing, kMissing, "Oslo"}}}));

    // A selection narrows the union to the shared columns plus the listed ones: Age stays because
    // both files have it, City because it is listed, and Name goes.
    auto selected = merge_vertical(worked_example(), true, {"City"});
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(spec_of(*selected), (TableSpec{{"Age", {"30", "41", "52"}}, {"City", {kMissing, kMissing, "Oslo"}}}));

    // A selected name that no file has changes nothing, wherever it is listed.
    auto with_unknown = merge_vertical(worked_example(), true, {"Nope", "City"});
    ASSERT_TRUE(with_unknown.has_value());
    EXPECT_EQ(spec_of(*with_unknown), spec_of(*selected));

    // With false only shared columns remain, and listing City does not bring it back.
    auto common = merge_vertical(worked_example(), false, {"City"});
    ASSERT_TRUE(common.has_value());
    EXPECT_EQ(spec_of(*common), (TableSpec{{"Age", {"30", "41", "52"}}}));
}

TEST(MergeVertical, SingleFileIsUnchangedEitherWay) {
    // A text too long to pack in a cell's word is kept beside the column: it moves with it.
    const std::string long_text(70000, 'l');
    // Missing cells, an empty text and long texts at different rows show that nothing is altered
    // or shifted. With one table every column is shared, so both flag values must give the same
    // result.
    TableSpec one{{"B", {"1", kMissing, long_text}}, {"A", {"", "x", "y"}}, {"C", {long_text, "c", kMissing}}};
    for (bool keep : {false, true}) {
        std::vector<StringTable> tables;
        tables.push_back(table_of(one));
        auto merged = merge_vertical(std::move(tables), keep, {});
        ASSERT_TRUE(merged.has_value());
        EXPECT_EQ(spec_of(*merged), one) << keep;
    }
    // Columns listed to keep, in their order: each is the file's own.
    std::vector<StringTable> tables;
    tables.push_back(table_of(one));
    VerticalColumns listed;
    listed.keep = std::vector<std::string>{"C", "Nope", "B"};
    auto merged = merge_vertical(std::move(tables), listed);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(spec_of(*merged), (TableSpec{{"C", {long_text, "c", kMissing}}, {"B", {"1", kMissing, long_text}}}));
}

// When no column is left the rows go too: the height is 0, not the 2 rows that went in.
TEST(MergeVertical, NoSharedColumnGivesTheEmptyTable) {
    std::vector<StringTable> tables;
    tables.push_back(table_of({{"A", {"1"}}}));
    tables.push_back(table_of({{"B", {"2"}}}));
    auto merged = merge_vertical(std::move(tables), false, {});
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->width(), 0u);
    EXPECT_EQ(merged->height(), 0u);
}

TEST(MergeVertical, UnionFollowsFirstFileAndValuesLandUnderTheirNames) {
    std::vector<StringTable> tables;
    tables.push_back(table_of({{"A", {"a1"}}, {"B", {"b1"}}}));
    // The same names in reverse order: matching by position would put b2 under A.
    tables.push_back(table_of({{"B", {"b2"}}, {"A", {"a2"}}}));
    tables.push_back(table_of({{"C", {}}, {"A", {}}}));  // header only: adds names, no rows
    auto merged = merge_vertical(std::move(tables), true, {});
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(spec_of(*merged),
              (TableSpec{{"A", {"a1", "a2"}}, {"B", {"b1", "b2"}}, {"C", {kMissing, kMissing}}}));
}

TEST(MergeVertical, HeaderOnlyFileCountsForCommonColumns) {
    std::vector<StringTable> tables;
    tables.push_back(table_of({{"A", {"1"}}, {"B", {"2"}}}));
    // A table with a column but no rows still has a say, so A is not shared. A table without
    // columns is passed over instead, as EmptyFileDoesNotEmptyTheMerge shows.
    tables.push_back(table_of({{"B", {}}}));
    auto merged = merge_vertical(std::move(tables), false, {});
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(spec_of(*merged), (TableSpec{{"B", {"2"}}}));
}

TEST(MergeVertical, NamesDifferingInCaseStaySeparate) {
    std::vector<StringTable> tables;
    tables.push_back(table_of({{"ID", {"1"}}}));
    tables.push_back(table_of({{"id", {"2"}}}));
    auto merged = merge_vertical(std::move(tables), true, {});
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(spec_of(*merged), (TableSpec{{"ID", {"1", kMissing}}, {"id", {kMissing, "2"}}}));
}

TEST(AlignToStringSchema, AbsentColumnsAreMissingAndRepeatedNamesFail) {
    StringTable t = table_of({{"A", {"1", ""}}});
    std::vector<std::string> names{"B", "A"};
    // The result follows the order of names, and the absent B gets as many missing cells as the
    // table has rows. The empty text in A stays a text.
    auto aligned = align_to_string_schema(t, names);
    ASSERT_TRUE(aligned.has_value());
    EXPECT_EQ(spec_of(*aligned), (TableSpec{{"B", {kMissing, kMissing}}, {"A", {"1", ""}}}));
    EXPECT_EQ(spec_of(t), (TableSpec{{"A", {"1", ""}}}));  // the input is left as it was

    std::vector<std::string> twice{"A", "B", "A"};
    EXPECT_EQ(failure_of(align_to_string_schema(t, twice)),
              "duplicate: column with name 'A' has more than one occurrence");
}

TEST(CommonColumns, FirstTableOrder) {
    EXPECT_TRUE(common_columns({}).empty());
    std::vector<StringTable> tables;
    tables.push_back(table_of({{"C", {}}, {"A", {}}, {"B", {}}}));
    EXPECT_EQ(common_columns(tables), (std::vector<std::string>{"C", "A", "B"}));
    tables.push_back(table_of({{"B", {}}, {"C", {}}, {"D", {}}}));
    // A drops out because the second table lacks it, D because the first does. The order C, B is
    // that of the first table, not of the second.
    EXPECT_EQ(common_columns(tables), (std::vector<std::string>{"C", "B"}));
}

TEST(CommonColumns, TablesWithoutColumnsTakeNoPart) {
    // With only a column-less table there is nothing to share. Once others join, the order comes
    // from the first table that has columns, here B, A, although it is second in the list.
    std::vector<StringTable> tables;
    tables.emplace_back();
    EXPECT_TRUE(common_columns(tables).empty());
    tables.push_back(table_of({{"B", {}}, {"A", {}}}));
    tables.emplace_back();
    tables.push_back(table_of({{"A", {}}, {"B", {}}, {"C", {}}}));
    EXPECT_EQ(common_columns(tables), (std::vector<std::string>{"B", "A"}));
}

TEST(MergeVertical, EmptyFileDoesNotEmptyTheMerge) {
    // An empty file listed with two others used to leave no column in common: the merge wrote
    // nothing but an empty line and reported success.
    std::vector<StringTable> tables;
    tables.push_back(table_of({{"A", {"1"}}, {"B", {"x"}}}));
    tables.emplace_back();
    // The columns are reversed here so that the rows after the empty table are also checked to
    // land under their own names.
    tables.push_back(table_of({{"B", {"y"}}, {"A", {"2"}}}));
    auto merged = merge_vertical(std::move(tables), false, {});
    ASSERT_TRUE(merged.has_value()) << merged.error();
    EXPECT_EQ(spec_of(*merged), (TableSpec{{"A", {"1", "2"}}, {"B", {"x", "y"}}}));
}

}  // namespace
}  // namespace colvane
