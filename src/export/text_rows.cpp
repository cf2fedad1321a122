#include "export/text_rows.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dataframe/column_map.h"
#include "parse/file_name.h"
#include "parse/record_reader.h"
#include "parse/text_arena.h"
#include "parse/white_space.h"

namespace colvane {

namespace {

constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
// A piece smaller than this (or than a quarter of the size pieces are read in) is read on one
// thread: handing half of it over costs more.
constexpr std::size_t kSplitAbove = std::size_t{64} << 10;

std::size_t skip_line_ends(std::string_view text, std::size_t pos) {
    while (pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) ++pos;
    return pos;
}

// Where the second half of a piece is guessed to start, or kNowhere: the first record start past
// `share` of its text.
std::size_t second_half(std::string_view text, std::size_t piece_size, double share) {
    if (text.size() < std::min(kSplitAbove, piece_size / 4)) return kNowhere;
    const std::size_t middle = static_cast<std::size_t>(static_cast<double>(text.size()) * share);
    const void* line_end = std::memchr(text.data() + middle, '\n', text.size() - middle);
    if (line_end == nullptr) return kNowhere;
    const std::size_t start = skip_line_ends(text, static_cast<std::size_t>(static_cast<const char*>(line_end) - text.data()));
    return start < text.size() ? start : kNowhere;
}

// The line from `start` when it ends with a LF within `text` and holds no quote and no CR: then it
// is one record whose fields are the text between its delimiters, and is written as it is.
struct PlainLine {
    std::size_t end;         // the LF
    std::size_t delimiters;  // how many it holds
};

// Set bits of a 16-bit mask (the builtin calls a library routine on processors without popcnt).
unsigned bits_set(unsigned x) {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}

std::optional<PlainLine> plain_line(std::string_view text, std::size_t start, char delimiter) {
    const char* const begin = text.data();
    const char* p = begin + start;
    const char* const end = begin + text.size();
    std::size_t delimiters = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i split = _mm_set1_epi8(delimiter);
    for (; end - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf)));
        const unsigned stops = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, cr))));
        const unsigned splits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, split)));
        const unsigned before = ends != 0 ? (ends & -ends) - 1 : 0xFFFFu;  // the bytes before the first LF
        if ((stops & before) != 0) return std::nullopt;
        delimiters += bits_set(splits & before);
        if (ends != 0) {
            return PlainLine{static_cast<std::size_t>(p - begin) + static_cast<std::size_t>(__builtin_ctz(ends)),
                             delimiters};
        }
    }
#endif
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '\n') return PlainLine{static_cast<std::size_t>(p - begin), delimiters};
        if (c == '"' || c == '\r') return std::nullopt;
        delimiters += c == delimiter;
    }
    return std::nullopt;  // the line may go on in the next piece: read as a record
}

struct RangeEnd {
    std::size_t stop = 0;  // where the first record not written starts, or the text's size
    bool reached = false;  // a record starts exactly at the range's `until`
    std::size_t rows = 0;  // rows written
};

struct Range {
    std::string_view text;
    bool ends_file;  // the text is the last of the file: a record may end with it
    char delimiter;
    const RowLayout& layout;
    const CellText& cell_text;
    char separator;

    // Writes the rows of the records from `from` (a record start) on, until a record starts at or
    // past `until`, or one runs to the end of a text that does not end the file.
    RangeEnd write(std::size_t from, std::size_t until, std::string& out) const {
        TextArena arena;
        RecordReader reader(text.substr(from), delimiter, arena);
        RangeEnd end;
        const bool lines = layout.takes_lines(delimiter, separator);
        for (;;) {
            const std::size_t start = skip_line_ends(text, from + reader.position());
            if (start >= until) {
                end.stop = start;
                end.reached = start == until;
                return end;
            }
            // Most lines of most files: no quote, no CR, the file's columns in order.
            if (const auto line = lines ? plain_line(text, start, delimiter) : std::nullopt;
                line && layout.append_line(out, text.substr(start, line->end - start), line->delimiters, separator)) {
                reader.skip_to(line->end + 1 - from);
                ++end.rows;
                continue;
            }
            if (!reader.next()) {
                end.stop = text.size();
                return end;
            }
            if (!ends_file && from + reader.position() >= text.size()) {
                end.stop = start;  // the record may go on in the next piece
                return end;
            }
            end.rows += layout.append(out, reader.cells(), cell_text, separator);
        }
    }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Waits for the helper's task on every way out, so that the task never outlives what it reads.
class Joined {
public:
    explicit Joined(TaskThread& helper) : helper_(helper) {}
    ~Joined() {
        if (!active_) return;
        try {
            helper_.wait();
        } catch (...) {  // the way out already carries a failure
        }
    }
    void wait() {
        active_ = false;
        helper_.wait();
    }

private:
    TaskThread& helper_;
    bool active_ = true;
};

}  // namespace

void SplitBalance::learn(std::size_t first, std::size_t size, double head, double tail, double between) {
    if (head <= 0 || tail <= 0 || first == 0 || first >= size) return;
    const double whole = static_cast<double>(size);
    const double head_rate = static_cast<double>(first) / head;
    const double tail_rate = (whole - static_cast<double>(first)) / tail;
    // Both threads busy as long: between + x / head_rate = (size - x) / tail_rate.
    const double x = (whole - between * tail_rate) / (1 + tail_rate / head_rate);
    share_ = std::clamp(0.7 * share_ + 0.3 * (x / whole), 0.2, 0.8);
}

Result<std::optional<RowLayout>> RowLayout::make(std::span<const std::string> header, const FileConfig& file,
                                                 std::span<const std::string> names, const std::string& source_name,
                                                 const std::string& source_label) {
    if (header.size() == 1 && header[0].find('\t') != std::string::npos) return std::optional<RowLayout>();
    std::vector<std::string> mapped(header.begin(), header.end());
    if (!file.columnMap.empty()) {
        const std::vector<std::string_view> cells(header.begin(), header.end());
        auto renamed = mapped_column_names(cells, file.columnMap, file_name_of(file.path));
        if (!renamed) return fail(std::move(renamed).error());
        mapped = std::move(*renamed);
    }
    const auto excluded = [&](const std::string& name) {
        return std::find(file.excludedColumns.begin(), file.excludedColumns.end(), name) != file.excludedColumns.end();
    };
    RowLayout layout;
    layout.skip_blank_rows_ = file.skipEmptyRows;
    layout.source_ = source_label;
    layout.has_rows_ = !std::all_of(mapped.begin(), mapped.end(), excluded);
    for (const std::string& name : names) {
        if (!source_name.empty() && name == source_name) {
            layout.from_.push_back(kSource);
            continue;
        }
        const auto found = std::find(mapped.begin(), mapped.end(), name);
        layout.from_.push_back(found == mapped.end() || excluded(name) ? kMissing
                                                                       : static_cast<std::size_t>(found - mapped.begin()));
    }
    layout.find_missing_before(header.size());
    return std::optional<RowLayout>(std::move(layout));
}

void RowLayout::find_missing_before(std::size_t fields) {
    if (skip_blank_rows_) return;  // a blank row's fields must be looked at
    std::vector<std::size_t> missing(fields + 1, 0);
    std::size_t next = 0;  // the field the next non-missing column must hold
    for (std::size_t i : from_) {
        if (i == kMissing) {
            ++missing[next];
        } else if (i == next) {
            ++next;
        } else {
            return;  // the source text, a field out of order or twice
        }
    }
    if (next != fields || fields == 0) return;  // a field left out
    gaps_inside_ = std::any_of(missing.begin() + 1, missing.end() - 1, [](std::size_t m) { return m > 0; });
    missing_before_ = std::move(missing);
}

bool RowLayout::append_line(std::string& out, std::string_view line, std::size_t delimiters, char separator) const {
    if (delimiters + 2 != missing_before_.size()) return false;
    const std::size_t before = out.size();
    out.resize_and_overwrite(before + line.size() + from_.size() + 1, [&](char* bytes, std::size_t) {
        char* w = bytes + before;
        const auto gap = [&](std::size_t count) {
            std::memset(w, separator, count);
            w += count;
        };
        gap(missing_before_.front());
        if (!gaps_inside_) {
            std::memcpy(w, line.data(), line.size());
            w += line.size();
        } else {
            std::size_t field = 0;
            std::size_t at = 0;
            for (;;) {
                const void* hit = std::memchr(line.data() + at, separator, line.size() - at);
                const std::size_t stop = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - line.data())
                                             : line.size();
                std::memcpy(w, line.data() + at, stop - at);
                w += stop - at;
                if (!hit) break;
                *w++ = separator;
                gap(missing_before_[++field]);
                at = stop + 1;
            }
        }
        gap(missing_before_.back());
        *w++ = '\n';
        return static_cast<std::size_t>(w - bytes);
    });
    return true;
}

bool RowLayout::append(std::string& out, std::span<const std::string_view> cells, const CellText& text,
                       char separator) const {
    if (skip_blank_rows_ && std::all_of(cells.begin(), cells.end(), is_blank)) return false;
    std::size_t room = from_.size() + 1 + CellText::most(source_.size());
    for (std::string_view cell : cells) room += CellText::most(cell.size());
    const std::size_t before = out.size();
    out.resize_and_overwrite(before + room, [&](char* bytes, std::size_t) {
        char* w = bytes + before;
        for (std::size_t k = 0; k < from_.size(); ++k) {
            if (k > 0) *w++ = separator;
            const std::size_t i = from_[k];
            if (i == kSource) {
                w = text.write(w, source_);
            } else if (i < cells.size() && !cells[i].empty()) {
                w = text.write(w, cells[i]);  // an empty cell is a missing one: nothing
            }
        }
        *w++ = '\n';
        return static_cast<std::size_t>(w - bytes);
    });
    return true;
}

Result<void> write_piece_rows(PieceReader& pieces, const RowLayout& layout, char separator, TaskThread& helper,
                              SplitBalance& balance, WriteBehind& output,
                              const std::function<Result<void>(std::size_t rows)>& after_piece) {
    const CellText cell_text(separator);
    auto alone_since = std::chrono::steady_clock::now();
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        const double alone = seconds_since(alone_since);
        const std::string_view text = pieces.unread();
        const Range range{text, pieces.holds_end(), pieces.delimiter(), layout, cell_text, separator};
        const std::size_t room = text.size() + text.size() / 2 + 4096;
        std::string first = output.block();
        first.reserve(room);
        std::string second;
        RangeEnd tail;
        double tail_seconds = 0;
        const std::size_t guess = second_half(text, pieces.piece_size(), balance.share());
        std::size_t used = 0;
        std::size_t rows = 0;
        bool both = false;
        {
            Joined joined(helper);
            if (guess != kNowhere) {
                second = output.block();
                second.reserve(room / 2);
                helper.start([&] {
                    const auto tail_start = std::chrono::steady_clock::now();
                    tail = range.write(guess, kNowhere, second);
                    tail_seconds = seconds_since(tail_start);
                });
            }
            const RangeEnd head = range.write(0, guess, first);
            const double head_seconds = seconds_since(start);
            joined.wait();
            alone_since = std::chrono::steady_clock::now();
            rows = head.rows;
            used = head.stop;
            if (head.reached) {
                balance.learn(guess, text.size(), head_seconds, tail_seconds, alone);
                both = true;
                rows += tail.rows;
                used = tail.stop;
            } else if (guess != kNowhere && head.stop > guess) {
                // The guess fell inside a record: read on from where the first half stopped.
                const RangeEnd rest = range.write(head.stop, kNowhere, first);
                rows += rest.rows;
                used = rest.stop;
            }
        }
        if (auto pushed = output.push(std::move(first)); !pushed) return fail("Failed to write: " + pushed.error());
        if (both) {
            if (auto pushed = output.push(std::move(second)); !pushed) return fail("Failed to write: " + pushed.error());
        }
        if (auto go_on = after_piece(rows); !go_on) return go_on;
        if (!pieces.skip(used)) break;
    }
    if (pieces.failure()) return fail(*pieces.failure());
    return {};
}

}  // namespace colvane
