/*
 * Checks a column-wise table of text cells on small literal inputs: building, selecting, renaming,
 * picking rows, stacking and comparing rows. Filled tables come from table_of and results are read
 * back through column_texts, both using nullopt for a missing cell and "" for a present but empty
 * one. Cells only point at their text, so a table has to carry the arena blocks that hold it.
 * Refusals come back as results without a value, and are matched by exact message where the
 * wording matters.
 */
#include "dataframe/string_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "parse/text_arena.h"
#include "failure_of.h"

namespace colvane {
namespace {

using testing::failure_of;

using Texts = std::vector<std::optional<std::string>>;

// Builds a table whose cells point into an arena the table keeps alive.
StringTable table_of(std::vector<std::pair<std::string, Texts>> spec) {
    TextArena arena;
    std::vector<Column> columns;
    for (auto& [name, texts] : spec) {
        Column column{name, {}};
        // nullopt becomes a default cell, which is missing, while "" goes through Cell::text and
        // stays present. The arena copy is needed because the strings in spec die with this call.
        for (const auto& text : texts) column.cells.push_back(text ? Cell::text(arena.copy(*text)) : Cell());
        columns.push_back(std::move(column));
    }
    auto table = StringTable::make(std::move(columns), arena.blocks());
    // The streamed operand is evaluated only when the check fails, so error() is not called on a
    // table that was built.
    EXPECT_TRUE(table.has_value()) << table.error();
    return std::move(*table);
}

Texts column_texts(const StringTable& table, std::string_view name) {
    Texts out;
    const Column* column = table.find(name);
    EXPECT_NE(column, nullptr) << name;
    // EXPECT_NE lets the function run on, and ASSERT_NE cannot be used in a function that returns
    // a value, so this return keeps a null column from being read.
    if (!column) return out;
    for (const Cell& cell : column->cells) {
        out.push_back(cell.is_missing() ? std::nullopt : std::optional<std::string>(std::string(cell.text())));
    }
    return out;
}

TEST(Cell, MissingDiffersFromEmptyText) {
    Cell missing;
    // The view has a null data pointer, yet the cell must count as present.
    Cell empty = Cell::text(std::string_view());
    EXPECT_TRUE(missing.is_missing());
    EXPECT_FALSE(empty.is_missing());
    EXPECT_EQ(empty.text(), "");
    EXPECT_FALSE(missing == empty);
    EXPECT_TRUE(missing == Cell::missing());
    EXPECT_TRUE(Cell::text("a") == Cell::text(std::string("a")));
}

TEST(StringTable, MakeRefusesRepeatedNamesAndUnequalHeights) {
    auto repeated = StringTable::make({{"A", {}}, {"B", {}}, {"A", {}}}, {});
    ASSERT_FALSE(repeated.has_value());
    EXPECT_EQ(repeated.error(), "duplicate: column with name 'A' has more than one occurrence");

    // Names are compared byte for byte: case and trailing spaces make different columns.
    auto distinct = StringTable::make({{"id", {}}, {"ID", {}}, {"id ", {}}}, {});
    ASSERT_TRUE(distinct.has_value());
    EXPECT_EQ(distinct->width(), 3u);

    // Heights 1 and 0 differ, which is refused although the names are distinct.
    auto uneven = StringTable::make({{"A", {Cell()}}, {"B", {}}}, {});
    EXPECT_FALSE(uneven.has_value());

    StringTable none;
    EXPECT_EQ(none.width(), 0u);
    EXPECT_EQ(none.height(), 0u);
}

TEST(StringTable, SelectReordersAndReportsFailures) {
    StringTable t = table_of({{"A", {"1", "2"}}, {"B", {"x", std::nullopt}}, {"C", {"", "z"}}});
    std::vector<std::string> order{"C", "A"};
    auto picked = t.select(order);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->names(), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(column_texts(*picked, "C"), (Texts{"", "z"}));
    EXPECT_EQ(picked->height(), 2u);

    std::vector<std::string> twice{"B", "A", "B"};
    EXPECT_EQ(failure_of(t.select(twice)), "duplicate: column with name 'B' has more than one occurrence");
    std::vector<std::string> absent{"A", "Q"};
    EXPECT_EQ(failure_of(t.select(absent)), "not found: Q");

    // The height drops from 2 to 0: without columns a table has no rows.
    auto nothing = t.select(std::vector<std::string>{});
    ASSERT_TRUE(nothing.has_value());
    EXPECT_EQ(nothing->width(), 0u);
    EXPECT_EQ(nothing->height(), 0u);
}

TEST(StringTable, RenameRemoveAndAddColumn) {
    StringTable t = table_of({{"A", {"1"}}, {"B", {"2"}}});
    EXPECT_EQ(failure_of(t.rename("B", "A")), "duplicate: column rename attempted with already existing name \"A\"");
    EXPECT_EQ(failure_of(t.rename("Q", "R")), "not found: Q");
    // The two refused renames left the table as it was, so "B" is still found; it keeps its second
    // place under the new name.
    ASSERT_TRUE(t.rename("B", "B_2").has_value());
    EXPECT_EQ(t.names(), (std::vector<std::string>{"A", "B_2"}));

    EXPECT_TRUE(t.remove("A"));
    EXPECT_FALSE(t.remove("A"));
    EXPECT_FALSE(t.add_column({"C", {Cell(), Cell()}}).has_value());  // wrong height
    // One cell is the right height here, so only the name can be the cause.
    EXPECT_EQ(failure_of(t.add_column({"B_2", {Cell()}})), duplicate_column_message("B_2"));
    ASSERT_TRUE(t.add_column({"C", {Cell()}}).has_value());
    EXPECT_EQ(column_texts(t, "C"), (Texts{std::nullopt}));

    // Removing the last column leaves the empty table.
    t.remove("B_2");
    t.remove("C");
    EXPECT_EQ(t.height(), 0u);
}

TEST(StringTable, TakeFillsAbsentRowsWithMissingCells) {
    StringTable t = table_of({{"K", {"a", "b", "c"}}, {"V", {"1", std::nullopt, "3"}}});
    // Rows may repeat and come in any order. Row 1 is not picked, so the missing V cell below
    // comes from kNoRow and not from the source.
    std::vector<std::size_t> rows{2, StringTable::kNoRow, 0, 0};
    StringTable taken = t.take(rows);
    EXPECT_EQ(taken.height(), 4u);
    EXPECT_EQ(column_texts(taken, "K"), (Texts{"c", std::nullopt, "a", "a"}));
    EXPECT_EQ(column_texts(taken, "V"), (Texts{"3", std::nullopt, "1", "1"}));
}

TEST(StringTable, AppendStacksInOrderAndKeepsTextAlive) {
    std::vector<StringTable> parts;
    parts.push_back(table_of({{"A", {"1"}}, {"B", {std::nullopt}}}));
    // A part with columns but no rows is accepted and adds nothing: 1 + 0 + 2 rows give 3.
    parts.push_back(table_of({{"A", {}}, {"B", {}}}));
    parts.push_back(table_of({{"A", {"3", "4"}}, {"B", {"", "y"}}}));

    // The span overload must run first, since the other one consumes the parts.
    auto copied = StringTable::append(std::span<const StringTable>(parts));
    ASSERT_TRUE(copied.has_value());
    auto moved = StringTable::append(std::move(parts));
    ASSERT_TRUE(moved.has_value());
    parts.clear();  // the inputs are gone; the result's buffers keep the texts alive
    for (const StringTable* t : {&*copied, &*moved}) {
        EXPECT_EQ(t->height(), 3u);
        EXPECT_EQ(column_texts(*t, "A"), (Texts{"1", "3", "4"}));
        EXPECT_EQ(column_texts(*t, "B"), (Texts{std::nullopt, "", "y"}));
    }

    std::vector<StringTable> mismatched;
    mismatched.push_back(table_of({{"A", {"1"}}, {"B", {"2"}}}));
    // The same names in another order do not match, for either overload.
    mismatched.push_back(table_of({{"B", {"1"}}, {"A", {"2"}}}));
    EXPECT_FALSE(StringTable::append(std::span<const StringTable>(mismatched)).has_value());
    EXPECT_FALSE(StringTable::append(std::move(mismatched)).has_value());
}

TEST(StringTable, RowHashAndEqualityTellMissingFromEmptyAndRespectColumns) {
    StringTable t = table_of({
        {"A", {"x", "x", std::nullopt, "", "y", "ab"}},
        {"B", {"y", "y", "", std::nullopt, "x", ""}},
    });
    EXPECT_TRUE(t.rows_equal(0, 1));
    EXPECT_EQ(t.row_hash(0), t.row_hash(1));
    EXPECT_FALSE(t.rows_equal(2, 3));
    EXPECT_NE(t.row_hash(2), t.row_hash(3));  // missing,"" versus "",missing
    EXPECT_FALSE(t.rows_equal(0, 4));
    EXPECT_NE(t.row_hash(0), t.row_hash(4));  // the same texts in swapped columns
    EXPECT_FALSE(t.rows_equal(0, 5));
}

}  // namespace
}  // namespace colvane
