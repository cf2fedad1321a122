#pragma once
// Loading one input file into a string table under its FileConfig.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "dataframe/piece_reader.h"
#include "dataframe/string_table.h"
#include "types/file_config.h"
#include "types/result.h"

namespace colvane {

// Reads the file (delimited text or a workbook sheet), takes the header at config.headerRow,
// renames its columns by config.columnMap (column_map.h), optionally drops blank rows, builds the
// table and removes the excluded columns (by their new names). A text file is split at
// config.delimiter when it names one.
Result<StringTable> load(const FileConfig& config);

// How far a load that needs only the start of a delimited file reads it. Check: to its end, so
// that a decoding failure anywhere in it is the load's answer, as it is load's. Stop: no further
// than it needs; a failure in the rest is not seen (the caller learns of it another way).
enum class ReadRest { Check, Stop };

// What load gives, less the rows: the same columns and the same failures (with ReadRest::Check).
// A delimited file's records are read only up to its header; a workbook's sheet is read whole.
Result<StringTable> load_header(const FileConfig& config, ReadRest rest = ReadRest::Check);

// Which data rows a load keeps, asked row by row as the file is read, after the blank-row filter.
class RowChoice {
public:
    virtual ~RowChoice() = default;
    // The column names before exclusions, once, before the first row.
    virtual void header(std::span<const std::string> names) { (void)names; }
    // Whether to keep a data row; `cells` are in the order of the names.
    virtual bool keep(std::span<const Cell> cells) = 0;
    // Asked before each further record: true ends the reading there.
    virtual bool done() const { return false; }
    // Whether the load is no longer wanted at all: then the rest of the file is not read either
    // (the caller knows the load's answer is not the file's).
    virtual bool stopped() const { return false; }
    // How far the reading has come after a row: `part` of `whole` (bytes of a delimited file's
    // text, rows of a sheet).
    virtual void reached(std::uint64_t part, std::uint64_t whole) {
        (void)part;
        (void)whole;
    }
};

// What load gives, with only the data rows `choice` keeps. The same columns and the same failures
// as load (with ReadRest::Check): a delimited file is still read and decoded to its end, but its
// records are tokenized only until the choice is done.
Result<StringTable> load_chosen(const FileConfig& config, RowChoice& choice, ReadRest rest = ReadRest::Check);

// What load gives, handed on in parts, in order: tables of the file's columns, each holding the
// rows of about one piece of the file (all of them for a file not read in pieces; none for a
// file without a header row). `on_part` answers false to stop the reading. A failure comes after
// the parts read before it.
// `piece_size` is the size of the pieces read (for tests: every place a piece can end).
Result<void> load_in_parts(const FileConfig& config, const std::function<bool(StringTable)>& on_part,
                           std::size_t piece_size = std::size_t{4} << 20);

// A delimited file opened in pieces and read up to its header row, for a caller that reads the
// records after it itself (see PieceReader::unread). Nothing, and no failure, for a file load does
// not read in pieces (a workbook, UTF-16 text, a header line longer than a piece). The failures
// are those of opening and reading its first piece.
struct DelimitedHead {
    std::unique_ptr<PieceReader> pieces;
    // The header row's cells as read (before the column map); nothing when the file has no record
    // at the header row.
    std::optional<std::vector<std::string>> header;
};
Result<std::optional<DelimitedHead>> open_delimited_head(const FileConfig& config,
                                                         std::size_t piece_size = std::size_t{4} << 20);

// Whether load reads the file as delimited text (by its extension).
bool is_delimited_text(const FileConfig& config);

}  // namespace colvane
