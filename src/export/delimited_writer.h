#pragma once
// Delimited text output: header line and rows, quoted where needed, every line ending in LF,
// written to an open file descriptor in large blocks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "dataframe/string_table.h"
#include "merge/job_progress.h"
#include "types/result.h"

namespace colvane {

// Whether the 16 bytes from `bytes` lie on one page: then they can all be read whenever the first
// can, since a page is readable or not as a whole (a short text is copied 16 bytes at a time).
inline bool on_one_page(const char* bytes) {
    constexpr std::uintptr_t kPage = 4096;
    return (reinterpret_cast<std::uintptr_t>(bytes) & (kPage - 1)) <= kPage - 16;
}

// How the writer writes one cell's text: empty text as "", text holding the separator, a quote,
// CR or LF quoted with inner quotes doubled, anything else as it is.
class CellText {
public:
    explicit CellText(char separator);
    void append(std::string& out, std::string_view text) const;
    // The same into room for most(text.size()) bytes at `out`; answers the end of what it wrote.
    char* write(char* out, std::string_view text) const;
    // The room write needs for a text of `size` bytes: what it can write, and 16 bytes it may
    // store past that (overwritten by what follows).
    static constexpr std::size_t most(std::size_t size) { return 2 * size + 2 + 16; }

private:
    static char* quoted(char* out, std::string_view text);

    char separator_;
    std::array<bool, 256> special_;
};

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
    // `rows_before` are rows written before this writer's.
    void report_to(JobProgress* progress, std::uint64_t rows_total, std::uint64_t rows_before = 0) {
        progress_ = progress;
        rows_total_ = rows_total;
        rows_written_ = rows_before;
    }

    static constexpr std::size_t kBatchRows = 1024;

private:
    // Missing: nothing; any text as CellText writes it.
    void put(std::string_view text) { cell_text_.append(out_, text); }
    Result<void> flush_if_full() { return fd_ >= 0 && out_.size() >= kBlock ? flush() : Result<void>{}; }
    // A checkpoint after `done` of the call's `count` rows.
    Result<void> report(std::size_t done, std::size_t count);

    static constexpr std::size_t kBlock = 4u << 20;
    int fd_;
    char separator_;
    CellText cell_text_;
    std::string out_;
    JobProgress* progress_ = nullptr;
    std::uint64_t rows_total_ = 0;
    std::uint64_t rows_written_ = 0;  // by earlier calls
};

}  // namespace colvane
