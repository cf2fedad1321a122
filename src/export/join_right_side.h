#pragma once
// A file joined to file 1, as the streamed join holds it: the first row of each key value (the
// only row a join looks up), indexed by its key. The other rows are read and dropped.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataframe/string_table.h"
#include "merge/key_index.h"
#include "parse/text_arena.h"
#include "parse/text_buffer.h"
#include "types/file_config.h"
#include "types/result.h"

namespace colvane {

// Rows of one file, each stored whole in one place (a record): the lengths of its cells
// (kMissing for a missing one), then their texts. A lookup reads one stretch of memory instead of
// one per column, and the file's own text need not be kept.
class RowStore {
public:
    static constexpr std::uint32_t kMissing = 0xFFFFFFFF;

    explicit RowStore(std::size_t width = 0) : width_(width), arena_(TextArena::for_many_texts()) {}
    std::size_t width() const { return width_; }
    std::size_t size() const { return records_.size(); }

    // Stores row `row` of the columns; gives its number.
    std::size_t add(std::span<const Column> columns, std::size_t row);
    // Stores a record as record() gives it.
    std::size_t add_record(std::string_view record);
    std::string_view record(std::size_t row) const;
    // The bytes of the record whose lengths part (width() lengths) starts at `lengths`.
    std::size_t record_size(const char* lengths) const;
    // The cells of a row, into `cells` (width() of them); views into the store.
    void cells(std::size_t row, std::vector<Cell>& cells) const;
    void prefetch(std::size_t row) const { __builtin_prefetch(records_[row]); }
    const void* address_of(std::size_t row) const { return &records_[row]; }

private:
    void push(const char* record) {
        if (records_.size() == records_.capacity()) {
            grow_on_huge_pages(records_, std::max<std::size_t>(1024, 2 * records_.size()));
        }
        records_.push_back(record);
    }

    std::size_t width_;
    std::vector<const char*> records_;
    TextArena arena_;
};

struct RightSide {
    KeyRows index;                   // key text -> row of `rows`
    RowStore rows;                   // the kept rows, in file order
    std::vector<std::string> names;  // of the file's columns, after its exclusions
};

// Hashes the keys of rows [begin, begin + count) into `hashes` (missing keys skipped) and hands
// each hash to `ask`, which prefetches what its lookup will read: a batch of lookups whose memory
// is asked for first waits for it once instead of once per key.
template <class Ask>
void hash_keys(const CellColumn& keys, std::size_t begin, std::size_t count, std::uint64_t* hashes, Ask&& ask) {
    for (std::size_t i = 0; i < count; ++i) {
        const Cell cell = keys[begin + i];
        if (cell.is_missing()) continue;
        hashes[i] = KeyRows::hash_of(cell.text());
        ask(hashes[i]);
    }
}

// Which of `parts` shares of the keys a key's hash (KeyRows::hash_of) falls in: a join too large
// for memory joins one share at a time. Taken from high bits, which the index's slots do not use.
inline std::size_t key_share(std::uint64_t hash, std::size_t parts) {
    return parts <= 1 ? 0 : static_cast<std::size_t>((hash >> 32) % parts);
}

// Loads the file (under the join's load configuration) keeping the first row of each key in
// column `key`; rows whose key is missing are dropped. The file's text is tokenized on this thread
// while another indexes the keys. The same columns and failures as load; a file without the key
// column keeps no row (the join then fails on it). With `parts` above one, only the keys of share
// `share`.
Result<RightSide> load_right_side(const FileConfig& config, const std::string& key, std::size_t share = 0,
                                  std::size_t parts = 1);

}  // namespace colvane
