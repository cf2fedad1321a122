/*
 * Fills packed columns in bulk: reserving room, and joining columns without unpacking their cells.
 */
#include "dataframe/cell_column.h"

#include "parse/text_buffer.h"

namespace colvane {

CellColumn::CellColumn(std::initializer_list<Cell> cells) {
    packed_.reserve(cells.size());
    for (const Cell& cell : cells) push_back(cell);
}

void CellColumn::reserve(std::size_t count) {
    packed_.reserve(count);
    // The capacity is used, as the vector may hold more room than asked for.
    advise_huge_pages(packed_.data(), packed_.capacity() * sizeof(std::uint64_t));
}

void CellColumn::reserve_exactly(std::size_t count) {
    reserve(count);
    populate_pages(packed_.data(), packed_.capacity() * sizeof(std::uint64_t));
}

void CellColumn::append(const CellColumn& other) {
    if (other.long_.empty()) {
        packed_.insert(packed_.end(), other.packed_.begin(), other.packed_.end());
        return;
    }
    // Words that index the other column's side list are moved to the end of this one's.
    const std::uint64_t shift = long_.size();
    packed_.reserve(packed_.size() + other.packed_.size());
    for (std::uint64_t word : other.packed_) {
        // The index sits in the low bits, so adding leaves the length field intact: with 3 long
        // cells here, the other's index 0 becomes 3.
        packed_.push_back((word >> kAddressBits) == kLong ? word + shift : word);
    }
    long_.insert(long_.end(), other.long_.begin(), other.long_.end());
}

}  // namespace colvane
