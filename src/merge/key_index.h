#pragma once
// Open-addressing hash index over texts (XXH3, exact comparison on collision): the first row of
// each distinct key, and the first row of each distinct table row for de-duplication.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <xxhash.h>

#include "parse/text_buffer.h"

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

// The first row of each key text, filled as rows arrive (their number is not known beforehand):
// rows are numbered from 0 in the order they are added. The texts are views that must outlive it.
// A slot holds a key's length and first eight bytes: short keys are told apart without reading
// their text, which lies anywhere in a large file.
class KeyRows {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    KeyRows() : slots_(kFirstCapacity), mask_(kFirstCapacity - 1) {}

    // Adds `key` as the next row unless it is there already; tells whether it was added.
    bool add(std::string_view key) { return add(key, hash_of(key)); }
    // The same, with the key's hash_of already known.
    bool add(std::string_view key, std::uint64_t hash) {
        if ((keys_.size() + 1) * 10 > slots_.size() * 7) grow();
        const Probe probe(key, hash);
        for (std::size_t i = probe.hash & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.row == kNone) {
                slot = Slot{probe.hash, probe.head, key.size(), keys_.size()};
                keys_.push_back(key);
                return true;
            }
            if (same(slot, probe, key)) return false;
        }
    }

    // The row of `key`, or kNone.
    std::size_t find(std::string_view key) const { return find(key, hash_of(key)); }
    // The same, with the key's hash_of already known.
    std::size_t find(std::string_view key, std::uint64_t hash) const {
        const Probe probe(key, hash);
        for (std::size_t i = probe.hash & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.row == kNone) return kNone;
            if (same(slot, probe, key)) return slot.row;
        }
    }

    std::size_t size() const { return keys_.size(); }
    // Makes row `row`'s key view `key`, a copy of its text elsewhere (the first text need not
    // live on).
    void rebind(std::size_t row, std::string_view key) { keys_[row] = key; }

    static std::uint64_t hash_of(std::string_view key) { return XXH3_64bits(key.data(), key.size()); }
    // Starts loading the slot a key of this hash is looked for in: a batch of lookups whose slots
    // are asked for first waits for memory once instead of once per key.
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint64_t head = 0;  // the first eight bytes, zero-padded
        std::size_t size = 0;
        std::size_t row = kNone;
    };
    struct Probe {
        explicit Probe(std::string_view key) : Probe(key, hash_of(key)) {}
        Probe(std::string_view key, std::uint64_t key_hash) : hash(key_hash) {
            std::memcpy(&head, key.data(), std::min<std::size_t>(key.size(), sizeof head));
        }
        std::uint64_t hash;
        std::uint64_t head = 0;
    };
    static constexpr std::size_t kFirstCapacity = 1024;

    bool same(const Slot& slot, const Probe& probe, std::string_view key) const {
        if (slot.hash != probe.hash || slot.size != key.size() || slot.head != probe.head) return false;
        return key.size() <= sizeof slot.head || keys_[slot.row] == key;
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_ = {};
        grow_on_huge_pages(slots_, old.size() * 2);
        slots_.assign(old.size() * 2, Slot{});
        grow_on_huge_pages(keys_, slots_.size() * 7 / 10);
        mask_ = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.row == kNone) continue;
            std::size_t i = slot.hash & mask_;
            while (slots_[i].row != kNone) i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t mask_;
    std::vector<std::string_view> keys_;  // by row
};

}  // namespace colvane
