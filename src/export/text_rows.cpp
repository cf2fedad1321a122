#include "export/text_rows.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dataframe/column_map.h"
#include "export/written_form.h"
#include "parse/file_name.h"
#include "parse/record_reader.h"
#include "parse/text_arena.h"
#include "parse/text_buffer.h"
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

// Copies a text into room for 16 bytes more, a short one 16 bytes at a time, reading past its end
// on the same page: those bytes are overwritten by what follows, but the address checker would
// see the read, so it is off here.
__attribute__((no_sanitize("address"))) char* copy_text(char* out, std::string_view text) {
#if defined(__SSE2__)
    if (text.size() <= 16 && on_one_page(text.data())) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data())));
        return out + text.size();
    }
#endif
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// `count` separators into room for 16 bytes more.
char* fill(char* out, char separator, std::size_t count) {
#if defined(__SSE2__)
    if (count <= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_set1_epi8(separator));
        return out + count;
    }
#endif
    std::memset(out, separator, count);
    return out + count;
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
        const bool as_written = layout.takes_fields(delimiter, separator);
        WrittenForm written(text, delimiter);
        std::span<const std::string_view> fields;
        std::size_t line_end = 0;
        std::vector<std::size_t> at(layout.wanted_delimiters().size());
        for (;;) {
            const std::size_t start = skip_line_ends(text, from + reader.position());
            if (start >= until) {
                end.stop = start;
                end.reached = start == until;
                return end;
            }
            // Most records of most files: copied as they stand.
            std::size_t count = 0;
            if (as_written && written.read_line(start, layout.wanted_delimiters(), at.data(), line_end, count)) {
                const std::string_view line = text.substr(start, line_end - start);
                bool copied = true;
                if (count == layout.fields()) {
                    for (std::size_t& place : at) place -= start;
                    layout.append_line(out, line, at, cell_text, separator);
                } else if (written.read(start, fields, line_end)) {  // read again, for its fields
                    layout.append_fields(out, line, fields, cell_text, separator);
                } else {
                    copied = false;
                }
                if (copied) {
                    reader.skip_to(line_end + 1 - from);
                    ++end.rows;
                    continue;
                }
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

// A block of output with room for at least `room` bytes. The room asked for is rounded up to whole
// huge pages, so that a block handed back fits whichever half of whichever piece takes it next
// (pieces differ by the bytes of a record carried over; a block that falls short by a few bytes
// would be reallocated at twice its size, on fresh pages). New room is advised to be huge pages,
// since filling fresh 4 KiB pages costs a page fault each (see text_buffer.h).
std::string output_block(WriteBehind& output, std::size_t room) {
    room = in_whole_huge_pages(room);
    std::string block = output.block();
    if (block.capacity() < room) {
        block.reserve(room);
        advise_huge_pages(block.data(), block.capacity());
    }
    return block;
}

// Appends one row and its line end, in room for `room` bytes (the line end's included): `write`
// puts the row down from the address it is given and answers where it stopped.
template <class Write>
void append_row(std::string& out, std::size_t room, Write&& write) {
    const std::size_t before = out.size();
    out.resize_and_overwrite(before + room, [&](char* bytes, std::size_t) {
        char* w = write(bytes + before);
        *w++ = '\n';
        return static_cast<std::size_t>(w - bytes);
    });
}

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
    layout.plan_copies(header.size());
    return std::optional<RowLayout>(std::move(layout));
}

void RowLayout::plan_copies(std::size_t fields) {
    fields_ = fields;
    std::vector<std::size_t> uses(fields, 0);
    for (std::size_t i : from_) {
        if (i < fields && ++uses[i] > 1) return;  // a field written twice: no room for it in a copy
    }
    copies_ = true;
    for (std::size_t i : from_) {
        Stretch* last = stretches_.empty() ? nullptr : &stretches_.back();
        if (i == kMissing && last != nullptr && last->first == kMissing) {
            ++last->last;
        } else if (i < fields && last != nullptr && last->first < fields && last->last + 1 == i) {
            last->last = i;
        } else {
            stretches_.push_back({i, i == kMissing ? 1 : i, kNowhere, kNowhere});
        }
    }
    // The delimiter before each stretch of fields and after it, unless the line's start or end.
    for (const Stretch& s : stretches_) {
        if (s.first >= fields) continue;
        if (s.first > 0) wanted_.push_back(s.first - 1);
        if (s.last + 1 < fields) wanted_.push_back(s.last);
    }
    std::sort(wanted_.begin(), wanted_.end());
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
    const auto index_of = [&](std::size_t delimiter) {
        return static_cast<std::size_t>(std::lower_bound(wanted_.begin(), wanted_.end(), delimiter) - wanted_.begin());
    };
    for (Stretch& s : stretches_) {
        if (s.first >= fields) continue;
        if (s.first > 0) s.from = index_of(s.first - 1);
        if (s.last + 1 < fields) s.to = index_of(s.last);
    }
}

void RowLayout::append_line(std::string& out, std::string_view line, std::span<const std::size_t> at,
                            const CellText& text, char separator) const {
    const std::size_t room = line.size() + from_.size() + 1 + CellText::most(source_.size()) + 16;
    append_row(out, room, [&](char* w) {
        bool first = true;
        for (const Stretch& s : stretches_) {
            if (!first) *w++ = separator;
            first = false;
            if (s.first == kMissing) {
                w = fill(w, separator, s.last - 1);  // empty cells between separators
            } else if (s.first == kSource) {
                w = text.write(w, source_);
            } else {
                const std::size_t from = s.from == kNowhere ? 0 : at[s.from] + 1;
                const std::size_t to = s.to == kNowhere ? line.size() : at[s.to];
                w = copy_text(w, line.substr(from, to - from));
            }
        }
        return w;
    });
}

void RowLayout::append_fields(std::string& out, std::string_view line, std::span<const std::string_view> fields,
                              const CellText& text, char separator) const {
    const std::size_t room = line.size() + from_.size() + 1 + CellText::most(source_.size()) + 16;
    append_row(out, room, [&](char* w) {
        for (std::size_t k = 0; k < from_.size(); ++k) {
            if (k > 0) *w++ = separator;
            const std::size_t i = from_[k];
            if (i == kSource) {
                w = text.write(w, source_);
            } else if (i < fields.size()) {
                w = copy_text(w, fields[i]);  // an empty field is a missing cell: nothing
            }
        }
        return w;
    });
}

bool RowLayout::append(std::string& out, std::span<const std::string_view> cells, const CellText& text,
                       char separator) const {
    if (skip_blank_rows_ && std::all_of(cells.begin(), cells.end(), is_blank)) return false;
    std::size_t room = from_.size() + 1 + CellText::most(source_.size());
    for (std::string_view cell : cells) room += CellText::most(cell.size());
    append_row(out, room, [&](char* w) {
        for (std::size_t k = 0; k < from_.size(); ++k) {
            if (k > 0) *w++ = separator;
            const std::size_t i = from_[k];
            if (i == kSource) {
                w = text.write(w, source_);
            } else if (i < cells.size() && !cells[i].empty()) {
                w = text.write(w, cells[i]);  // an empty cell is a missing one: nothing
            }
        }
        return w;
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
        std::string first = output_block(output, room);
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
                second = output_block(output, room);
                helper.start([&] {
                    const auto tail_start = std::chrono::steady_clock::now();
                    tail = range.write(guess, kNowhere, second);
                    tail_seconds = seconds_since(tail_start);
                });
            }
            const RangeEnd head = range.write(0, guess, first);
            const double head_seconds = seconds_since(start);
            // The next piece is read while the second half is still being written.
            pieces.read_ahead();
            const double ahead_seconds = seconds_since(start) - head_seconds;
            joined.wait();
            alone_since = std::chrono::steady_clock::now();
            rows = head.rows;
            used = head.stop;
            if (head.reached) {
                balance.learn(guess, text.size(), head_seconds, tail_seconds, alone + ahead_seconds);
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
