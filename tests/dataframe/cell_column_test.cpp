#include "dataframe/cell_column.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace colvane {
namespace {

// Views that are never read, only stored and given back: the column must keep every address
// and length exactly, also those that do not fit its packed form.
const char* at(std::uintptr_t address) { return reinterpret_cast<const char*>(address); }

std::vector<Cell> awkward_cells() {
    static const std::string big(70'000, 'x');
    return {
        Cell(),                                              // missing
        Cell::text(std::string_view()),                      // empty text: not missing
        Cell::text("short"),                                 //
        Cell::text(std::string_view(big.data(), 65'534)),    // the longest that packs
        Cell::text(std::string_view(big.data(), 65'535)),    // one more: kept aside
        Cell::text(big),                                     //
        Cell::text({at(0x1000), std::size_t{5} << 30}),      // beyond 4 GiB
        Cell::text({at(std::uintptr_t{1} << 50), 3}),        // an address beyond 48 bits
        Cell::text({at((std::uintptr_t{1} << 48) - 1), 1}),  // the highest address that packs
    };
}

void expect_same(const CellColumn& column, std::size_t from, const std::vector<Cell>& cells) {
    ASSERT_GE(column.size(), from + cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell got = column[from + i];
        EXPECT_EQ(got.is_missing(), cells[i].is_missing()) << i;
        if (cells[i].is_missing()) continue;
        EXPECT_EQ(got.text().data(), cells[i].text().data()) << i;
        EXPECT_EQ(got.text().size(), cells[i].text().size()) << i;
    }
}

TEST(CellColumn, KeepsEveryAddressAndLengthExactly) {
    const std::vector<Cell> cells = awkward_cells();
    CellColumn column;
    for (const Cell& cell : cells) column.push_back(cell);
    expect_same(column, 0, cells);

    // Appending, copying and taking single cells keep the cells that did not pack.
    CellColumn stacked{Cell::text("first")};
    stacked.append(column);
    stacked.append(column);
    expect_same(stacked, 1, cells);
    expect_same(stacked, 1 + cells.size(), cells);

    CellColumn picked;
    for (std::size_t row = cells.size(); row-- > 0;) picked.push_from(stacked, 1 + cells.size() + row);
    std::vector<Cell> reversed(cells.rbegin(), cells.rend());
    expect_same(picked, 0, reversed);

    CellColumn copy = stacked;
    stacked = CellColumn();
    expect_same(copy, 1, cells);
}

TEST(CellColumn, AppendingKeepsEachColumnsOwnLongCells) {
    // Two columns whose cells are kept aside, each with different texts: after the append, the
    // second column's cells must not be read through the first column's side list.
    static const std::string a(65'535, 'a'), b(70'000, 'b'), c(65'536, 'c');
    CellColumn first{Cell::text(a), Cell::text("short")};
    CellColumn second{Cell::text("x"), Cell::text(b), Cell(), Cell::text(c)};
    first.append(second);
    expect_same(first, 0, {Cell::text(a), Cell::text("short"), Cell::text("x"), Cell::text(b), Cell(), Cell::text(c)});
    // And once more, on top of a column that now holds three such cells.
    first.append(second);
    expect_same(first, 6, {Cell::text("x"), Cell::text(b), Cell(), Cell::text(c)});
    expect_same(first, 0, {Cell::text(a)});
}

TEST(CellColumn, GrowsWithMissingCellsAndIterates) {
    CellColumn column(2);
    column.push_back(Cell::text("a"));
    column.resize(5);
    std::vector<std::string> seen;
    for (const Cell& cell : column) seen.push_back(cell.is_missing() ? "<missing>" : std::string(cell.text()));
    EXPECT_EQ(seen, (std::vector<std::string>{"<missing>", "<missing>", "a", "<missing>", "<missing>"}));
}

}  // namespace
}  // namespace colvane
