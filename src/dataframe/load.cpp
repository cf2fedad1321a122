#include "dataframe/load.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dataframe/column_map.h"
#include "dataframe/piece_reader.h"
#include "parse/file_name.h"
#include "parse/os_error.h"
#include "parse/record_reader.h"
#include "parse/text_decoding.h"
#include "parse/white_space.h"
#include "parse/workbook/workbook_branch.h"

namespace colvane {

namespace {

// Builds the table's columns from the header and the data rows, one row at a time, so that a
// delimited file's records can stream in without being collected first.
class TableBuilder {
public:
    TableBuilder(const FileConfig& config, RowChoice* choice)
        : skip_empty_rows_(config.skipEmptyRows), column_map_(config.columnMap), path_(config.path), choice_(choice) {}

    // One column per header cell, named by its text exactly. `expected_rows` is a bound on the
    // number of data rows used to size the columns once (0 when unknown); `filled`: the columns
    // will hold about that many, so their room is made present at once.
    //
    // A header that is one single cell holding tabs (a tab-separated line pasted into one cell, or
    // quoted as one field) is read as the tab-separated names, empty pieces dropped: the page lists
    // such a file's columns that way, so the merge must find and fill the same columns. Each data
    // row's first cell is then cut at tabs the same way, piece for piece.
    Result<void> set_header(std::span<const std::string_view> header, std::size_t expected_rows, bool filled = false) {
        std::vector<std::string_view> pieces;
        if (header.size() == 1 && header[0].find('\t') != std::string_view::npos) {
            split_at_tabs(header[0], pieces);
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                if (!pieces[i].empty()) piece_of_column_.push_back(i);
            }
            std::erase_if(pieces, [](std::string_view piece) { return piece.empty(); });
            header = pieces;
        }
        // Repeated names would make the table fail at the end anyway; say so before reading on.
        std::unordered_set<std::string_view> seen;
        for (std::string_view name : header) {
            if (!seen.insert(name).second) return fail(build_error(duplicate_column_message(name)));
        }
        // The column map renames before anything else sees the names.
        std::vector<std::string> names(header.begin(), header.end());
        if (!column_map_.empty()) {
            auto mapped = mapped_column_names(header, column_map_, file_name_of(path_));
            if (!mapped) return fail(std::move(mapped).error());
            names = std::move(*mapped);
        }
        columns_.resize(header.size());
        for (std::size_t i = 0; i < header.size(); ++i) {
            columns_[i].name = std::move(names[i]);
            if (expected_rows == 0 || choice_ != nullptr) continue;
            if (filled) {
                columns_[i].cells.reserve_exactly(expected_rows);
            } else {
                columns_[i].cells.reserve(expected_rows);
            }
        }
        if (choice_ != nullptr) {
            std::vector<std::string> column_names;
            for (const Column& column : columns_) column_names.push_back(column.name);
            choice_->header(column_names);
        }
        return {};
    }

    // The texts of the rows kept from now on are copied into `copies` (which the caller keeps
    // alive with the table) rather than left pointing into what they were read from.
    void copy_kept_rows_into(TextArena& copies) { copies_ = &copies; }

    // Whether the reading should go on to the next record.
    bool wants_more() const { return choice_ == nullptr || !choice_->done(); }

    void add_row(std::span<const std::string_view> cells) {
        // Every cell of the row counts, also cells beyond the header and of excluded columns.
        if (skip_empty_rows_ && std::all_of(cells.begin(), cells.end(), is_blank)) return;
        if (choice_ != nullptr || !piece_of_column_.empty()) {
            // The row's cells are made first: the choice sees them before they are stored.
            compose_row(cells);
            if (choice_ != nullptr && !choice_->keep(row_cells_)) return;
            if (copies_ != nullptr) {
                for (Cell& cell : row_cells_) {
                    if (!cell.is_missing()) cell = Cell::text(copies_->copy(cell.text()));
                }
            }
            for (std::size_t i = 0; i < columns_.size(); ++i) columns_[i].cells.push_back(row_cells_[i]);
            return;
        }
        const std::size_t present = std::min(cells.size(), columns_.size());
        for (std::size_t i = 0; i < present; ++i) {
            columns_[i].cells.push_back(cells[i].empty() ? Cell::missing() : Cell::text(cells[i]));
        }
        for (std::size_t i = present; i < columns_.size(); ++i) columns_[i].cells.push_back(Cell::missing());
    }

    Result<StringTable> finish(std::vector<SharedTextBuffer> buffers, const std::vector<std::string>& excluded) {
        auto table = StringTable::make(std::move(columns_), std::move(buffers));
        if (!table) return fail(build_error(table.error()));
        // Exclusion comes after building: a repeated name fails even when it is excluded.
        for (const std::string& name : excluded) table->remove(name);
        return table;
    }

private:
    static void split_at_tabs(std::string_view text, std::vector<std::string_view>& pieces) {
        pieces.clear();
        for (std::size_t start = 0;;) {
            const std::size_t tab = text.find('\t', start);
            pieces.push_back(text.substr(start, tab == std::string_view::npos ? tab : tab - start));
            if (tab == std::string_view::npos) return;
            start = tab + 1;
        }
    }

    // The cells of a row under the columns, into row_cells_. Under a split header, the row's
    // first cell's pieces fill the columns of the kept names.
    void compose_row(std::span<const std::string_view> cells) {
        row_cells_.clear();
        if (piece_of_column_.empty()) {
            const std::size_t present = std::min(cells.size(), columns_.size());
            for (std::size_t i = 0; i < present; ++i) {
                row_cells_.push_back(cells[i].empty() ? Cell::missing() : Cell::text(cells[i]));
            }
            row_cells_.resize(columns_.size());
            return;
        }
        split_at_tabs(cells.empty() ? std::string_view() : cells[0], row_pieces_);
        for (std::size_t k = 0; k < columns_.size(); ++k) {
            const std::size_t i = piece_of_column_[k];
            const bool present = i < row_pieces_.size() && !row_pieces_[i].empty();
            row_cells_.push_back(present ? Cell::text(row_pieces_[i]) : Cell::missing());
        }
    }

    static std::string build_error(std::string_view description) {
        return "DataFrame build error: " + std::string(description);
    }

    bool skip_empty_rows_;
    const std::map<std::string, std::string>& column_map_;
    std::string_view path_;
    RowChoice* choice_;  // null: every row is kept
    TextArena* copies_ = nullptr;
    std::vector<Cell> row_cells_;  // scratch for compose_row
    std::vector<Column> columns_;
    // Under a split header: the piece position that fills each column (empty otherwise).
    std::vector<std::size_t> piece_of_column_;
    std::vector<std::string_view> row_pieces_;  // scratch for compose_row
};

// An upper bound of the records in `text` (one per CR or LF byte, plus one), used to size columns
// once. Reserved room that is never written costs address space, not memory.
std::size_t record_bound(std::string_view text, std::size_t width) {
    std::size_t bound = 1;  // CR and LF bytes, plus one for a last line without an end
    std::size_t i = 0;
#if defined(__SSE2__)
    // Byte-wide counters (a hit compares as -1), summed before any of them can overflow.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= text.size()) {
        __m128i counts = zero;
        for (int round = 0; round < 255 && i + 16 <= text.size(); ++round, i += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            counts = _mm_sub_epi8(counts, _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
        }
        const __m128i sums = _mm_sad_epu8(counts, zero);
        bound += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < text.size(); ++i) bound += text[i] == '\r' || text[i] == '\n';
    // A wide header over many short lines: let the columns grow instead of claiming far more
    // address space than the file could ever fill.
    if (width == 0 || bound > (text.size() * 4 + (std::size_t{1} << 20)) / (width * sizeof(std::uint64_t))) return 0;
    return bound;
}

// Starts reading a file in pieces with its separator and reads up to its header row: its cells,
// or nothing when the header row lies beyond the last record.
std::optional<std::vector<std::string>> read_header_row(PieceReader& pieces, const FileConfig& config,
                                                        bool tab_separated) {
    pieces.start(config.delimiter ? *config.delimiter
                 : tab_separated  ? '\t'
                                  : detect_header_delimiter(pieces.first_text(), config.headerRow));
    for (std::uint64_t skipped = 0; skipped <= config.headerRow; ++skipped) {
        if (!pieces.next()) return std::nullopt;
    }
    return std::vector<std::string>(pieces.cells().begin(), pieces.cells().end());
}

// The reading of a file in pieces up to its header row. Whatever ends the reading early, a
// failure further in the file is the answer, as when the file is read whole before its records.
class HeaderInPieces {
public:
    HeaderInPieces(PieceReader& pieces, const FileConfig& config, bool tab_separated, ReadRest rest)
        : pieces_(pieces), rest_(rest) {
        auto header = read_header_row(pieces, config, tab_separated);
        if (!header) return;
        text_ = std::move(*header);
        cells_.assign(text_.begin(), text_.end());
        found_ = true;
    }
    bool found() const { return found_; }
    std::span<const std::string_view> cells() const { return cells_; }
    // The failure of the rest of the file, if any, once the reading stops.
    std::optional<std::string> rest_fails(const RowChoice* choice = nullptr) {
        if (rest_ == ReadRest::Check) {
            if (choice == nullptr) {
                pieces_.check_rest();
            } else {
                pieces_.check_rest([choice] { return choice->stopped(); });
            }
        }
        return pieces_.failure();
    }
    // A header the table refuses: the file's failure comes first.
    std::string refused(std::string error) { return rest_fails().value_or(std::move(error)); }

private:
    PieceReader& pieces_;
    ReadRest rest_;
    bool found_ = false;
    std::vector<std::string> text_;
    std::vector<std::string_view> cells_;
};

// load_delimited over a file read in pieces: only the pieces that hold kept rows stay.
Result<StringTable> load_delimited_in_pieces(PieceReader& pieces, const FileConfig& config, bool tab_separated,
                                             bool with_rows, RowChoice* choice, ReadRest rest) {
    HeaderInPieces header(pieces, config, tab_separated, rest);
    if (!header.found()) {
        if (auto failed = header.rest_fails()) return fail(*failed);
        return StringTable();
    }
    TableBuilder builder(config, choice);
    // Rows come here only under a choice, which keeps few of them: they are copied out, so that
    // the pieces they were read from are read into again instead of each being held (a piece
    // would be held for one row, and every next piece would be fresh memory).
    TextArena copies;
    builder.copy_kept_rows_into(copies);
    if (auto ok = builder.set_header(header.cells(), 0); !ok) return fail(header.refused(std::move(ok).error()));
    while (with_rows && builder.wants_more() && pieces.next()) {
        builder.add_row(pieces.cells());
        if (choice != nullptr) choice->reached(pieces.position(), pieces.file_size());
    }
    if (auto failed = header.rest_fails(choice)) return fail(*failed);
    return builder.finish(copies.blocks(), config.excludedColumns);
}

// load_in_parts over a file read in pieces: each part holds the rows of the pieces read since the
// last part.
Result<void> load_delimited_in_parts(PieceReader& pieces, const FileConfig& config, bool tab_separated,
                                     const std::function<bool(StringTable)>& on_part) {
    HeaderInPieces header(pieces, config, tab_separated, ReadRest::Check);
    if (!header.found()) {
        if (auto failed = header.rest_fails()) return fail(*failed);
        on_part(StringTable());
        return {};
    }
    // Parts hold about as many rows as the first piece: the columns are sized once for that. Every
    // part's builder reads the same header cells (a split header is split again).
    const std::size_t expected = record_bound(pieces.first_text(), header.cells().size());
    auto builder = std::make_unique<TableBuilder>(config, nullptr);
    if (auto ok = builder->set_header(header.cells(), expected); !ok) return fail(header.refused(std::move(ok).error()));
    auto hand_on = [&]() -> Result<bool> {
        auto part = builder->finish(pieces.kept_buffers(), config.excludedColumns);
        if (!part) return fail(std::move(part).error());
        return on_part(std::move(*part));
    };
    std::size_t piece = pieces.piece_number();
    while (pieces.next()) {
        if (pieces.piece_number() != piece) {
            // The rows so far lie in the pieces before the one of this record.
            piece = pieces.piece_number();
            auto go_on = hand_on();
            if (!go_on) return fail(std::move(go_on).error());
            if (!*go_on) return {};
            builder = std::make_unique<TableBuilder>(config, nullptr);
            (void)builder->set_header(header.cells(), expected);  // the same header passed before
        }
        builder->add_row(pieces.cells());
        pieces.keep_piece();
    }
    if (auto failed = header.rest_fails()) return fail(*failed);
    auto last = hand_on();
    if (!last) return fail(std::move(last).error());
    return {};
}

Result<StringTable> load_delimited(const FileConfig& config, bool tab_separated, bool with_rows, RowChoice* choice,
                                   ReadRest rest) {
    // A load that keeps only some rows reads the file in pieces (not one in UTF-16).
    if (choice != nullptr || !with_rows) {
        // A header that is all the load wants lies in the file's first kilobytes, mostly: a small
        // first piece for it, and the usual one when it lies further in.
        if (!with_rows && rest == ReadRest::Stop) {
            constexpr std::size_t kHeaderPiece = std::size_t{64} << 10;
            auto pieces = PieceReader::open(config.path, config.headerRow, kHeaderPiece, config.encoding);
            if (!pieces) return fail(std::move(pieces).error());
            if (*pieces) return load_delimited_in_pieces(**pieces, config, tab_separated, with_rows, choice, rest);
        }
        auto pieces = PieceReader::open(config.path, config.headerRow, PieceReader::kPieceSize, config.encoding);
        if (!pieces) return fail(std::move(pieces).error());
        if (*pieces) return load_delimited_in_pieces(**pieces, config, tab_separated, with_rows, choice, rest);
    }
    auto text = read_file_to_string(config.path, config.encoding);
    if (!text) return fail(std::move(text).error());
    // Detection reads the header line of the same decoded text the records come from (a title line
    // above the header would otherwise decide the separator).
    const char delimiter = config.delimiter ? *config.delimiter
                           : tab_separated  ? '\t'
                                            : detect_header_delimiter(text->text, config.headerRow);

    TextArena arena;
    RecordReader reader(text->text, delimiter, arena);
    for (std::uint64_t skipped = 0; skipped < config.headerRow; ++skipped) {
        if (!reader.next()) return StringTable();  // the header row lies beyond the last record
    }
    if (!reader.next()) return StringTable();

    TableBuilder builder(config, choice);
    auto header = reader.cells();
    const std::size_t bound = with_rows && choice == nullptr ? record_bound(text->text, header.size()) : 0;
    if (auto ok = builder.set_header(header, bound); !ok) return fail(std::move(ok).error());
    while (with_rows && builder.wants_more() && reader.next()) {
        builder.add_row(reader.cells());
        if (choice != nullptr) choice->reached(reader.position(), text->text.size());
    }

    std::vector<SharedTextBuffer> buffers = arena.blocks();
    buffers.push_back(text->buffer);
    return builder.finish(std::move(buffers), config.excludedColumns);
}

Result<StringTable> load_workbook(const FileConfig& config, bool with_rows, RowChoice* choice) {
    // Sheets are kept sparse until here; the table is checked against memory before it is made.
    auto sheet = load_workbook_sheet(config, sizeof(Cell), physical_memory_bytes() / 2);
    if (!sheet) return fail(std::move(sheet).error());
    if (config.headerRow >= sheet->height()) return StringTable();

    std::vector<std::string_view> header = sheet->row(config.headerRow);
    const std::uint64_t first_data = config.headerRow + 1;
    TableBuilder builder(config, choice);
    std::uint64_t data_rows = with_rows ? sheet->height() - first_data : 0;
    if (config.skipEmptyRows) data_rows = std::min(data_rows, sheet->rows_with_values());
    // A sheet's rows are all counted by now: its columns are filled to the last.
    if (auto ok = builder.set_header(header, static_cast<std::size_t>(data_rows), true); !ok) {
        return fail(std::move(ok).error());
    }
    std::vector<std::string_view> row;
    for (std::uint64_t r = first_data; with_rows && builder.wants_more() && r < sheet->height(); ++r) {
        // A row without any value is blank: the filter drops it without making it.
        if (config.skipEmptyRows && sheet->row_is_blank(r)) continue;
        sheet->row_into(r, row);
        builder.add_row(row);
        if (choice != nullptr) choice->reached(r + 1, sheet->height());
    }
    return builder.finish(std::move(sheet->buffers), config.excludedColumns);
}

Result<StringTable> load_part(const FileConfig& config, bool with_rows, RowChoice* choice = nullptr,
                              ReadRest rest = ReadRest::Check) {
    const std::string extension = lower_case_extension(config.path);
    // Whatever the file, running out of memory ends in a message, never in an abort.
    if (extension == "csv" || extension == "txt" || extension == "tsv") {
        try {
            return load_delimited(config, extension == "tsv", with_rows, choice, rest);
        } catch (const std::bad_alloc&) {
            return fail("Could not read file: " + os_error_text(ENOMEM));
        }
    }
    if (extension == "xlsx" || extension == "xls" || extension == "ods") {
        try {
            return load_workbook(config, with_rows, choice);
        } catch (const std::bad_alloc&) {
            return fail("DataFrame build error: not enough memory for the table of '" + config.path + "'");
        }
    }
    return fail("Unsupported format: ." + extension);
}

}  // namespace

Result<StringTable> load(const FileConfig& config) { return load_part(config, true); }

Result<StringTable> load_header(const FileConfig& config, ReadRest rest) { return load_part(config, false, nullptr, rest); }

Result<StringTable> load_chosen(const FileConfig& config, RowChoice& choice, ReadRest rest) {
    return load_part(config, true, &choice, rest);
}

Result<std::optional<DelimitedHead>> open_delimited_head(const FileConfig& config, std::size_t piece_size) {
    const std::string extension = lower_case_extension(config.path);
    if (!is_delimited_text(config)) return std::optional<DelimitedHead>();
    try {
        auto pieces = PieceReader::open(config.path, config.headerRow, piece_size, config.encoding);
        if (!pieces) return fail(std::move(pieces).error());
        if (!*pieces) return std::optional<DelimitedHead>();
        DelimitedHead head;
        head.header = read_header_row(**pieces, config, extension == "tsv");
        head.pieces = std::move(*pieces);
        return std::optional<DelimitedHead>(std::move(head));
    } catch (const std::bad_alloc&) {
        return fail("Could not read file: " + os_error_text(ENOMEM));
    }
}

Result<void> load_in_parts(const FileConfig& config, const std::function<bool(StringTable)>& on_part,
                           std::size_t piece_size) {
    const std::string extension = lower_case_extension(config.path);
    if (extension == "csv" || extension == "txt" || extension == "tsv") {
        try {
            auto pieces = PieceReader::open(config.path, config.headerRow, piece_size, config.encoding);
            if (!pieces) return fail(std::move(pieces).error());
            if (*pieces) return load_delimited_in_parts(**pieces, config, extension == "tsv", on_part);
        } catch (const std::bad_alloc&) {
            return fail("Could not read file: " + os_error_text(ENOMEM));
        }
    }
    auto whole = load(config);
    if (!whole) return fail(std::move(whole).error());
    on_part(std::move(*whole));
    return {};
}

bool is_delimited_text(const FileConfig& config) {
    const std::string extension = lower_case_extension(config.path);
    return extension == "csv" || extension == "txt" || extension == "tsv";
}

}  // namespace colvane
