#include "dataframe/cell_column.h"

#include <sys/mman.h>

namespace colvane {

CellColumn::CellColumn(std::initializer_list<Cell> cells) {
    packed_.reserve(cells.size());
    for (const Cell& cell : cells) push_back(cell);
}

void CellColumn::reserve(std::size_t count) {
    packed_.reserve(count);
#if defined(MADV_HUGEPAGE)
    constexpr std::size_t kPage = 4096;
    const std::size_t bytes = packed_.capacity() * sizeof(std::uint64_t);
    if (bytes >= (std::size_t{2} << 20)) {
        const auto address = reinterpret_cast<std::uintptr_t>(packed_.data());
        const auto begin = (address + kPage - 1) / kPage * kPage;
        const auto end = (address + bytes) / kPage * kPage;
        if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // advice only
    }
#endif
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
        packed_.push_back((word >> kAddressBits) == kLong ? word + shift : word);
    }
    long_.insert(long_.end(), other.long_.begin(), other.long_.end());
}

}  // namespace colvane
