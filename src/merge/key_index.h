#pragma once
// Open-addressing hash index over texts (XXH3, exact comparison on collision): the first row of
// each distinct key, and the first row of each distinct table row for de-duplication.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace colvane {

// Slots hold a row number plus its hash; `Equal(row_a, row_b)` decides true equality.
class RowSet {
public:
    explicit RowSet(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity < expected * 2) capacity <<= 1;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
    }

    // The row already stored that equals `row` (by hash, then `equal`), else stores `row` and
    // gives `row` back.
    template <class Equal>
    std::size_t find_or_insert(std::size_t row, std::uint64_t hash, Equal&& equal) {
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.row == kEmpty) {
                slot = Slot{hash, row};
                return row;
            }
            if (slot.hash == hash && equal(slot.row, row)) return slot.row;
        }
    }

    // The stored row equal to a probe (`equal(stored_row)` tells), or kEmpty.
    template <class Equal>
    std::size_t find(std::uint64_t hash, Equal&& equal) const {
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.row == kEmpty) return kEmpty;
            if (slot.hash == hash && equal(slot.row)) return slot.row;
        }
    }

    static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t row = kEmpty;
    };
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

}  // namespace colvane
