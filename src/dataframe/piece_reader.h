#pragma once
// The records of a delimited file read in bounded pieces, so that a load that keeps few of its
// rows (or none, writing them on as they come) holds a piece of the file, not all of it.
//
// A piece ends after the last record it holds whole; the rest of it starts the next piece. Each
// piece is checked as UTF-8 as it comes, with the same failure texts, byte positions counted from
// the start of the file's text, as reading the file whole. A file in Windows-1252 or Latin-1 is
// decoded into UTF-8 as it comes instead, again with the whole file's failure texts. The records
// are those of the record reader over the whole text.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parse/record_reader.h"
#include "parse/single_byte_decoder.h"
#include "parse/text_arena.h"
#include "parse/text_buffer.h"
#include "types/result.h"
#include "types/text_encoding.h"

namespace colvane {

class PieceReader {
public:
    static constexpr std::size_t kPieceSize = std::size_t{4} << 20;

    // Opens the file and reads its first piece, in `encoding` as read_file_to_string reads it.
    // Nothing, and no failure, when the file is better read whole: it is in UTF-16 (named, or by
    // its mark), or its first piece does not hold the line of the header (record `header_row`),
    // which the separator is detected on. The failures are those of read_file_to_string.
    static Result<std::unique_ptr<PieceReader>> open(const std::string& path, std::uint64_t header_row,
                                                     std::size_t piece_size = kPieceSize,
                                                     TextEncoding encoding = TextEncoding::ByMark);
    ~PieceReader();
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // The text of the first piece (without a UTF-8 mark), to detect the separator on.
    std::string_view first_text() const { return text(); }
    // Starts reading records with this separator.
    void start(char delimiter);
    char delimiter() const { return delimiter_; }
    std::size_t piece_size() const { return piece_size_; }
    // The next record; false at the end of the text and after a failure.
    bool next();
    std::span<const std::string_view> cells() const { return reader_->cells(); }
    // The piece of the last record read, and its rewritten cells, are kept for kept_buffers().
    void keep_piece() { keep_ = true; }
    // The piece's text from the next record on, for a caller that reads the records itself, and
    // whether the piece holds the end of the file.
    std::string_view unread() const { return text().substr(reader_->position()); }
    bool holds_end() const { return at_end_; }
    // Moves past the first `used` bytes of unread(), taking the next piece when the file goes on;
    // false at the end of the file and after a failure.
    bool skip(std::size_t used);
    // Reads (and checks) the bytes of the next piece now, while the caller still works on this one:
    // taking the next piece then only puts the bytes carried over in front of them. Does nothing
    // when this piece holds the end of the file, after a failure, or when they are read already.
    // A failure to read them is the next piece's.
    void read_ahead();
    // Reads and checks the rest of the file without reading its records; `stop`, when given, is
    // asked before each piece and ends the reading there.
    void check_rest(const std::function<bool()>& stop = {});
    // The read or decoding failure that ended the reading, if any.
    const std::optional<std::string>& failure() const { return failure_; }
    // Where the reading is, in bytes of the file (of a decoded file: about), and the file's size.
    std::uint64_t position() const;
    std::uint64_t file_size() const { return file_size_; }
    // What the cells of the kept rows point into; taken out.
    std::vector<SharedTextBuffer> kept_buffers();
    // Counts the pieces read: changes when the last record read lies in a new piece.
    std::size_t piece_number() const { return piece_number_; }

private:
    explicit PieceReader(int fd, std::size_t piece_size);
    // Reads into the piece from `size_` on until it is full or the file ends; then checks it.
    bool fill();
    // Reads up to `wanted` bytes of the file's text into `into` (fewer at the end, and after a
    // failure); decodes them on the way when the file is not UTF-8.
    std::size_t read_text(char* into, std::size_t wanted, bool& at_end, std::optional<std::string>& failure);
    // Starts the next piece with the bytes from `carry_from` on, then fills it.
    bool refill(std::size_t carry_from);
    void check();
    // Starts the next piece with the bytes from `carry_from` on in front of the bytes read ahead.
    bool take_ahead(std::size_t carry_from);
    // Keeps the piece, and the cells rewritten from it, for kept_buffers(): rows kept point into them.
    void hold_kept_piece();
    // Once a new piece's bytes are in place: checks them, and reads its records from its start.
    bool begin_piece();
    void restart_reader();
    std::string_view text() const { return {piece_->bytes.get() + text_begin_, size_ - text_begin_}; }

    int fd_;
    std::size_t piece_size_;
    // A file in another encoding: the decoder, the room its bytes are read into, and how many
    // bytes were read and how many they became.
    std::optional<SingleByteDecoder> decoder_;
    TextBytes raw_;
    std::size_t raw_capacity_ = 0;
    std::uint64_t raw_read_ = 0, decoded_read_ = 0;
    std::uint64_t file_size_ = 0;
    std::shared_ptr<TextBuffer> piece_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;        // bytes in the piece
    std::size_t text_begin_ = 0;  // 3 after a UTF-8 mark in the first piece, else 0
    std::size_t checked_ = 0;     // the piece's bytes before this are checked
    std::uint64_t base_ = 0;      // index in the file's text of the piece's byte text_begin_
    bool at_end_ = false;         // the piece holds the end of the file
    char delimiter_ = ',';
    std::unique_ptr<TextArena> arena_;
    std::optional<RecordReader> reader_;
    bool keep_ = false;
    std::size_t piece_number_ = 0;
    std::vector<SharedTextBuffer> kept_;
    std::optional<std::string> failure_;
    // The next piece's bytes, read ahead after room for the bytes carried over (`headroom`).
    struct Ahead {
        TextBytes bytes;
        std::size_t size = 0;  // bytes read, after the headroom
        bool at_end = false;
        std::optional<std::string> failure;
        // Read bytes known to be valid UTF-8: from the first that does not continue a sequence
        // begun before them, to the end of their last whole sequence (all of them at the end).
        std::size_t valid_from = 0, valid_to = 0;
    };
    std::optional<Ahead> ahead_;
    TextBytes spare_;              // a piece's room for the next read ahead
    std::size_t headroom() const;
    // In the piece: bytes checked with the read ahead, between the sequences at their edges.
    std::size_t valid_from_ = 0, valid_to_ = 0;
};

}  // namespace colvane
