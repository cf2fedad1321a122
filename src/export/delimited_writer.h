#pragma once
// Delimited text output: header line and rows, quoted where needed, every line ending in LF,
// written to an open file descriptor in large blocks.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "dataframe/string_table.h"
#include "merge/job_progress.h"
#include "types/result.h"

namespace colvane {

class DelimitedWriter {
public:
    // REQUIRES: `fd` stays open while the writer lives; nothing else writes to it meanwhile.
    DelimitedWriter(int fd, char separator);
    // A writer that holds its text for take_text (parts of a file formatted on several threads and
    // written in order by their caller).
    explicit DelimitedWriter(char separator);

    // The text held so far, taken out (a writer without a descriptor only).
    std::string take_text() { return std::exchange(out_, std::string()); }

    // One line of names. Fails with the system's error text.
    Result<void> write_header(std::span<const std::string> names);
    // Rows [begin, end) of `columns`, a null column standing for one of missing cells.
    Result<void> write_rows(std::span<const Column* const> columns, std::size_t begin, std::size_t end);
    // One row of cells (a missing cell is nothing). Reports nothing: the caller follows its rows.
    Result<void> write_cells(std::span<const Cell> cells);
    // Writes out what is still held.
    Result<void> flush();

    // From now on write_rows reports the rows written so far (of `rows_total`, 0: not known)
    // every batch of rows, moves the bar through the current window by the rows of the call, and
    // stops with kMergeCancelled once the job is cancelled.
    void report_to(JobProgress* progress, std::uint64_t rows_total) {
        progress_ = progress;
        rows_total_ = rows_total;
    }

    static constexpr std::size_t kBatchRows = 1024;

private:
    // Missing: nothing. Empty text: "". Text holding the separator, a quote, CR or LF: quoted,
    // inner quotes doubled. Anything else as it is.
    void put(std::string_view text);
    // The same at `at`, which has room for twice the text and two bytes; gives the end written.
    char* put_into(char* at, std::string_view text) const;
    Result<void> flush_if_full() { return fd_ >= 0 && out_.size() >= kBlock ? flush() : Result<void>{}; }
    // A checkpoint after `done` of the call's `count` rows.
    Result<void> report(std::size_t done, std::size_t count);

    static constexpr std::size_t kBlock = 4u << 20;
    int fd_;
    char separator_;
    std::array<bool, 256> special_;
    std::string out_;
    JobProgress* progress_ = nullptr;
    std::uint64_t rows_total_ = 0;
    std::uint64_t rows_written_ = 0;  // by earlier calls
};

}  // namespace colvane
