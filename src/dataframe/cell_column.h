#pragma once
// Cells and the column that stores them.
//
// A Cell is a view of a text, or missing; the empty text is not missing. A CellColumn stores
// each cell in 8 bytes: the text's address in the low 48 bits and its length in the high 16
// (0 for missing). A text of 65,535 bytes or more, or at an address beyond 48 bits, is kept whole
// in a side list that the packed word indexes, so no length or address is ever cut short.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <vector>

namespace colvane {

// One cell: a view of a text, or missing.
class Cell {
public:
    constexpr Cell() = default;  // missing
    static Cell missing() { return Cell(); }
    static Cell text(std::string_view text) {
        // The empty text must not look missing: give it a non-null pointer.
        return Cell(text.data() ? text.data() : "", text.size());
    }
    bool is_missing() const { return data_ == nullptr; }
    std::string_view text() const { return {data_ ? data_ : "", size_}; }  // "" when missing
    friend bool operator==(const Cell& a, const Cell& b) {
        if (a.is_missing() || b.is_missing()) return a.is_missing() == b.is_missing();
        return a.text() == b.text();
    }

private:
    Cell(const char* data, std::size_t size) : data_(data), size_(size) {}
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

class CellColumn {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Cell;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Cell;

        const_iterator() = default;
        const_iterator(const CellColumn* column, std::size_t index) : column_(column), index_(index) {}
        Cell operator*() const { return (*column_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

    private:
        const CellColumn* column_ = nullptr;
        std::size_t index_ = 0;
    };

    CellColumn() = default;
    explicit CellColumn(std::size_t missing_count) : packed_(missing_count, 0) {}
    CellColumn(std::initializer_list<Cell> cells);

    std::size_t size() const { return packed_.size(); }
    bool empty() const { return packed_.empty(); }
    // Room for `count` cells in all. Large columns are placed on huge pages: the first touch of
    // fresh memory is most of the cost of filling a column.
    void reserve(std::size_t count);
    // The same for a column that will hold exactly `count` cells: the room is made present at once.
    void reserve_exactly(std::size_t count);

    Cell operator[](std::size_t row) const {
        const std::uint64_t word = packed_[row];
        if (word == 0) return Cell();
        const std::uint64_t length = word >> kAddressBits;
        if (length == kLong) return long_[word & kAddressMask];
        return Cell::text({reinterpret_cast<const char*>(word & kAddressMask), static_cast<std::size_t>(length)});
    }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, packed_.size()}; }

    void push_back(const Cell& cell) { packed_.push_back(pack(cell)); }
    // Grows with missing cells, or drops cells from the end.
    void resize(std::size_t count) { packed_.resize(count, 0); }
    // Adds the cells of `other` at the end.
    void append(const CellColumn& other);
    // Adds cell `row` of `other` at the end, without unpacking it when it packs.
    void push_from(const CellColumn& other, std::size_t row) {
        const std::uint64_t word = other.packed_[row];
        if ((word >> kAddressBits) == kLong) {
            push_back(other[row]);
        } else {
            packed_.push_back(word);
        }
    }

private:
    static constexpr unsigned kAddressBits = 48;
    static constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << kAddressBits) - 1;
    static constexpr std::uint64_t kLong = 0xFFFF;  // length field of a word that indexes long_

    std::uint64_t pack(const Cell& cell) {
        if (cell.is_missing()) return 0;
        const std::string_view text = cell.text();
        const auto address = reinterpret_cast<std::uintptr_t>(text.data());
        if (text.size() < kLong && address <= kAddressMask) {
            return (static_cast<std::uint64_t>(text.size()) << kAddressBits) | address;
        }
        long_.push_back(cell);
        return (kLong << kAddressBits) | (long_.size() - 1);
    }

    std::vector<std::uint64_t> packed_;
    std::vector<Cell> long_;  // cells that do not pack, in order of arrival
};

}  // namespace colvane
