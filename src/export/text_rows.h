#pragma once
// A delimited file's data rows written as output text straight from its records, without
// building a table, each piece of the file tokenized in two halves on two threads. The text is,
// byte for byte, what loading the file and writing the table's rows gives.
//
// The second half of a piece starts at a guess: the first record start after a line end past the
// middle. The first half is read from a known record start up to the guess; when its last record
// ends exactly there, the second half's rows are those of reading on, since a record read from
// its start is the same whatever came before it. When it does not (a quoted field holding a line
// end runs across the guess), the second half's rows are dropped and the first half reads on.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataframe/piece_reader.h"
#include "export/delimited_writer.h"
#include "export/task_thread.h"
#include "export/write_behind.h"
#include "types/file_config.h"
#include "types/result.h"

namespace colvane {

// Where each output column of one file's rows comes from.
class RowLayout {
public:
    // For the output columns `names`, from a file with these header cells (as read, before the
    // column map); `source_name`, when not empty, names the added column, which holds
    // `source_label` in this file's rows. Nothing when the rows cannot be written straight from
    // the records: a header of one cell holding tabs, which load splits into several names.
    static Result<std::optional<RowLayout>> make(std::span<const std::string> header, const FileConfig& file,
                                                 std::span<const std::string> names, const std::string& source_name,
                                                 const std::string& source_label);

    // Whether the file has rows at all: a file whose columns are all excluded has none.
    bool has_rows() const { return has_rows_; }
    // Appends the row of one record, unless the blank-row filter drops it; answers whether it did.
    bool append(std::string& out, std::span<const std::string_view> cells, const CellText& text,
                char separator) const;
    // Whether append_fields may write this file's rows: it is read with the separator it is written
    // with, no blank-row filter looks at its cells, and no field is written twice.
    bool takes_fields(char delimiter, char separator) const {
        return copies_ && delimiter == separator && !skip_blank_rows_;
    }
    // How many fields the file's header has: the records append_line writes have as many.
    std::size_t fields() const { return fields_; }
    // The delimiters (counted from 0) whose places append_line needs, ascending.
    std::span<const std::size_t> wanted_delimiters() const { return wanted_; }
    // The row of a record of fields() fields, each in written form (WrittenForm), copied: `line` is
    // its text without the line end, and at[k] where in `line` its wanted_delimiters()[k] stands.
    // REQUIRES: takes_fields.
    void append_line(std::string& out, std::string_view line, std::span<const std::size_t> at, const CellText& text,
                     char separator) const;
    // The same for a record of any other number of fields.
    void append_fields(std::string& out, std::string_view line, std::span<const std::string_view> fields,
                       const CellText& text, char separator) const;

private:
    static constexpr std::size_t kMissing = static_cast<std::size_t>(-1);
    static constexpr std::size_t kSource = static_cast<std::size_t>(-2);

    void plan_copies(std::size_t fields);

    std::vector<std::size_t> from_;  // per output column: a cell index, kMissing or kSource
    // The output columns in stretches, each one piece of a row written by append_line: fields
    // that follow each other in the file (copied at once, with the delimiters between them), the
    // source text, or missing columns.
    struct Stretch {
        std::size_t first;  // a field, kSource or kMissing
        std::size_t last;   // the last field; for missing columns, how many
        std::size_t from;   // where the fields start: after wanted_[from], or at the line's start (kNowhere)
        std::size_t to;     // where they end: at wanted_[to], or the line's end (kNowhere)
    };
    std::vector<Stretch> stretches_;
    std::vector<std::size_t> wanted_;
    std::size_t fields_ = 0;
    bool copies_ = false;       // no field is written twice
    std::string source_;             // the source column's text
    bool skip_blank_rows_ = false;
    bool has_rows_ = true;
};

// How much of each piece the first thread takes. It also reads and checks the next piece, so it
// takes less than half: as much less as the times of the pieces before show.
class SplitBalance {
public:
    double share() const { return share_; }
    // After a piece of `size` bytes split at `first`: the first half took `head` seconds, the
    // second `tail`, and the first thread spent `between` on other work (between the pieces, and
    // reading the next one).
    void learn(std::size_t first, std::size_t size, double head, double tail, double between);

private:
    double share_ = 0.4;
};

// Writes the rows of the records of `pieces` after the one last read, piece after piece, through
// `output`; after each piece, `after_piece` is told the rows it held (a failure it answers stops
// the writing and is the answer). The failures are those of reading the file, and "Failed to
// write: " with the system's error text.
// `balance` carries what the pieces teach from one file to the next.
Result<void> write_piece_rows(PieceReader& pieces, const RowLayout& layout, char separator, TaskThread& helper,
                              SplitBalance& balance, WriteBehind& output,
                              const std::function<Result<void>(std::size_t rows)>& after_piece);

}  // namespace colvane
