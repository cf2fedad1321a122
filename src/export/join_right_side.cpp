/*
 * Loads one file of a join, keeping the first row met for each key. load_right_side reads the file
 * in pieces on the calling thread and pushes them to a single worker, which runs FirstRows::take
 * on each. That filters keys by share, adds new ones to the index and copies their rows into the
 * RowStore. An index entry and its record share one number, so both must grow together.
 */
#include "export/join_right_side.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "dataframe/load.h"
#include "export/ordered_parts.h"

namespace colvane {

// Lays the record out as width_ lengths followed by the texts. Two columns holding "ab" and a
// missing cell give lengths 2 and kMissing, then "ab": 10 bytes in all. Columns short of the width
// are stored as missing.
std::size_t RowStore::add(std::span<const Column> columns, std::size_t row) {
    std::size_t texts = 0;
    for (const Column& column : columns) texts += column.cells[row].text().size();
    char* out = arena_.allocate(width_ * sizeof(std::uint32_t) + texts);
    char* text = out + width_ * sizeof(std::uint32_t);
    for (std::size_t c = 0; c < width_; ++c) {
        const Cell cell = c < columns.size() ? columns[c].cells[row] : Cell::missing();
        const std::uint32_t length = cell.is_missing() ? kMissing : static_cast<std::uint32_t>(cell.text().size());
        std::memcpy(out + c * sizeof length, &length, sizeof length);
        if (cell.is_missing()) continue;
        std::memcpy(text, cell.text().data(), cell.text().size());
        text += cell.text().size();
    }
    push(out);
    return records_.size() - 1;
}

// The record must come from a store of the same width, as nothing in it tells how many lengths it
// starts with.
std::size_t RowStore::add_record(std::string_view record) {
    push(arena_.copy(record).data());
    return records_.size() - 1;
}

// Reads the lengths alone, never the texts, so a caller that has only the lengths part in hand can
// learn how much more to read.
std::size_t RowStore::record_size(const char* lengths) const {
    std::size_t size = width_ * sizeof(std::uint32_t);
    for (std::size_t c = 0; c < width_; ++c) {
        std::uint32_t length = 0;
        std::memcpy(&length, lengths + c * sizeof length, sizeof length);
        if (length != kMissing) size += length;
    }
    return size;
}

std::string_view RowStore::record(std::size_t row) const { return {records_[row], record_size(records_[row])}; }

void RowStore::cells(std::size_t row, std::vector<Cell>& cells) const {
    cells.resize(width_);
    const char* lengths = records_[row];
    const char* text = lengths + width_ * sizeof(std::uint32_t);
    for (std::size_t c = 0; c < width_; ++c) {
        std::uint32_t length = 0;
        std::memcpy(&length, lengths + c * sizeof length, sizeof length);
        // Only kMissing means no cell; a length of 0 is an empty text and stays one.
        if (length == kMissing) {
            cells[c] = Cell::missing();
            continue;
        }
        cells[c] = Cell::text({text, length});
        text += length;
    }
}

namespace {

// The pieces the file is read in: a piece holding a kept row is kept whole, so small pieces keep
// less of the text of a file whose repeated keys cluster.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// Takes the parts in file order (on one thread) and keeps each key's first row.
class FirstRows {
public:
    FirstRows(const std::string& key, std::size_t share, std::size_t parts) : key_(key), share_(share), parts_(parts) {}

    void take(const StringTable& part) {
        // Comes before the early return, so a file without the key column or without rows still
        // gets its names and width.
        if (!started_) start(part);
        const Column* key = part.find(key_);
        if (key == nullptr || part.height() == 0) return;
        std::array<std::uint64_t, kBatch> hashes{};
        for (std::size_t begin = 0; begin < part.height(); begin += kBatch) {
            const std::size_t count = std::min(kBatch, part.height() - begin);
            hash_keys(key->cells, begin, count, hashes.data(), [&](std::uint64_t hash) {
                if (key_share(hash, parts_) == share_) side_.index.prefetch(hash);
            });
            for (std::size_t i = 0; i < count; ++i) {
                const Cell cell = key->cells[begin + i];
                // Missing is tested first because hash_keys leaves that slot of hashes unset or
                // holding a value from an earlier batch. With three shares, a hash whose upper 32
                // bits are 7 belongs to share 1 and is skipped when loading shares 0 and 2.
                if (cell.is_missing() || key_share(hashes[i], parts_) != share_) continue;
                // A key already in the index is refused, which drops every later row with it; this
                // relies on the parts arriving in file order.
                if (!side_.index.add(cell.text(), hashes[i])) continue;
                // The key then views the stored copy: the part's text is not kept.
                const std::size_t row = side_.rows.add(part.columns(), begin + i);
                std::vector<Cell>& stored = scratch_;
                side_.rows.cells(row, stored);
                // The record's number serves as the index entry's number here, which holds because
                // a row is stored only right after its key was added.
                side_.index.rebind(row, stored[key_column_].text());
            }
        }
    }

    RightSide finish() { return std::move(side_); }

private:
    static constexpr std::size_t kBatch = 32;

    // Every part has the file's columns; the first one names them.
    void start(const StringTable& part) {
        started_ = true;
        side_.names = part.names();
        side_.rows = RowStore(part.width());
        // For an absent key this is the number of names, not a valid column; take returns before
        // using it.
        key_column_ = static_cast<std::size_t>(std::find(side_.names.begin(), side_.names.end(), key_) - side_.names.begin());
    }

    const std::string& key_;
    std::size_t share_;
    std::size_t parts_;
    bool started_ = false;
    std::size_t key_column_ = 0;
    std::vector<Cell> scratch_;
    RightSide side_;
};

}  // namespace

Result<RightSide> load_right_side(const FileConfig& config, const std::string& key, std::size_t share,
                                  std::size_t parts) {
    // Declared before the worker's object, so it is destroyed after it and the reference the
    // worker holds stays valid.
    FirstRows first(key, share, parts);
    // One worker: it sees the parts one after the other, in file order.
    OrderedParts indexing(
        1,
        [&](const StringTable& part) -> Result<OrderedParts::Text> {
            first.take(part);
            return OrderedParts::Text{};
        },
        [](const OrderedParts::Text&) -> Result<void> { return {}; });
    auto read = load_in_parts(config, [&](StringTable part) { return indexing.push(std::move(part)); }, kPiece);
    if (!read) {
        indexing.stop(read.error());
        return fail(std::move(read).error());
    }
    // Must come before first.finish(), which moves out the index and rows the worker has been
    // filling.
    if (auto indexed = indexing.finish(); !indexed) return fail("Could not read file: " + indexed.error());
    return first.finish();
}

}  // namespace colvane
