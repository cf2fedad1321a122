#pragma once
// Placing the columns of several files side by side: joined on a key column, or by position.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "dataframe/string_table.h"
#include "merge/job_progress.h"
#include "types/file_config.h"
#include "types/result.h"

namespace colvane {

struct JoinOptions {
    std::vector<std::string> joinColumns;  // entry i for file i+1; empty entries fall back to the first
    bool joinMatchedOnly = false;          // inner join instead of left join
    bool renameDuplicates = false;         // clashing names become Name_N, the next free N (wins over skipping)
    bool skipDuplicateColumns = false;     // clashing columns of the joined file are dropped
    // Left join: told the first file's height once it is read (every one of its rows stays), and
    // a failure stops the merge before the other files are read.
    std::function<Result<void>(std::uint64_t rows)> firstRowsKnown;
};

// The name a clashing column of file `file_number` (from 1) takes when duplicates are renamed:
// NAME_N for file N, or, when `taken` says that name is in use, NAME_(N+1), NAME_(N+2) and so
// on. A name counts as taken when the result already has it or another column of the same file
// carries it, so a renamed column never replaces or loses another column.
std::string free_suffixed_name(const std::string& name, std::size_t file_number,
                               const std::function<bool(const std::string&)>& taken);

// The key column of file `number` (from 1).
std::string join_column_of(const std::vector<std::string>& joinColumns, std::size_t number);

// Loads every file (its key column always loaded) and joins files 2, 3, ... one after the other
// to the table built so far, keeping that table's row order. Requires a non-empty first entry of
// joinColumns. Reads are reported to `progress` (see merge_all).
Result<StringTable> merge_horizontal_join(const std::vector<FileConfig>& files, const JoinOptions& options,
                                          JobProgress* progress = nullptr);

// The file's FileConfig as the join loads it: its key column (file `number`, from 1) never excluded.
FileConfig join_load_config(const FileConfig& file, const std::vector<std::string>& joinColumns, std::size_t number);

// The joins of merge_horizontal_join on tables already loaded under join_load_config, in file order.
Result<StringTable> join_loaded_tables(std::vector<StringTable> tables, const JoinOptions& options,
                                       JobProgress* progress = nullptr);

// Row i of every table forms row i of the result; all tables must have the same height.
Result<StringTable> merge_horizontal_position(std::vector<StringTable> tables, bool renameDuplicates,
                                              bool skipDuplicateColumns);

}  // namespace colvane
