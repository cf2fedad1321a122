#pragma once
// A file joined to file 1, as the streamed join holds it: the first row of each key value (the
// only row a join looks up), indexed by its key. The other rows are read and dropped.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataframe/string_table.h"
#include "merge/key_index.h"
#include "types/file_config.h"
#include "types/result.h"

namespace colvane {

struct RightSide {
    KeyRows index;     // key text -> row of `rows`
    StringTable rows;  // the file's columns (after its exclusions), its kept rows in file order
};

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
