#include "dataframe/piece_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "parse/os_error.h"
#include "parse/text_decoding.h"
#include "parse/utf8.h"

namespace colvane {

namespace {

std::string read_failure(int error) { return "Could not read file: " + os_error_text(error); }

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Where a UTF-8 sequence cut off by the end of `bytes` starts (it is checked once the rest of it
// has come), or the end when the last sequence is whole.
std::size_t whole_sequences_end(std::string_view bytes) {
    std::size_t k = bytes.size();
    std::size_t back = 0;
    while (k > 0 && back < 3 && is_continuation(static_cast<unsigned char>(bytes[k - 1]))) {
        --k;
        ++back;
    }
    if (k == 0) return bytes.size();
    const auto lead = static_cast<unsigned char>(bytes[k - 1]);
    const std::size_t width = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return width > back + 1 ? k - 1 : bytes.size();
}

// Whether `text`, the start of a longer text, holds the line that detect_header_delimiter reads
// for the header at record `header_row`: it then detects the same separator as on the whole.
bool holds_header_line(std::string_view text, std::uint64_t header_row) {
    if (text.find('\n') == std::string_view::npos) return false;
    if (header_row == 0) return true;
    TextArena arena;
    RecordReader reader(text, detect_delimiter_in(text), arena);
    for (std::uint64_t skipped = 0; skipped < header_row; ++skipped) {
        if (!reader.next() || reader.position() >= text.size()) return false;
    }
    std::string_view rest = text.substr(reader.position());
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of("\r\n")));
    return rest.find('\n') != std::string_view::npos;
}

// Reads into `into` until `wanted` bytes are there, the file ends (`at_end`) or a read fails
// (`failure`); answers how many bytes came.
std::size_t read_up_to(int fd, char* into, std::size_t wanted, bool& at_end, std::optional<std::string>& failure) {
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::read(fd, into + got, wanted - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = read_failure(errno);
            break;
        }
        if (n == 0) {
            at_end = true;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

}  // namespace

PieceReader::PieceReader(int fd, std::size_t piece_size) : fd_(fd), piece_size_(piece_size) {}

PieceReader::~PieceReader() { ::close(fd_); }

Result<std::unique_ptr<PieceReader>> PieceReader::open(const std::string& path, std::uint64_t header_row,
                                                       std::size_t piece_size, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be) return std::unique_ptr<PieceReader>();
    const bool decoded = encoding != TextEncoding::ByMark;
    // A decoded piece has room for at least one byte of the file, whatever it becomes.
    if (decoded) piece_size = std::max(piece_size, SingleByteDecoder::kMaxGrowth);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(read_failure(errno));
    std::unique_ptr<PieceReader> pieces(new PieceReader(fd, piece_size));
    if (decoded) {
        auto decoder = SingleByteDecoder::open(encoding);
        if (!decoder) return fail(std::move(decoder).error());
        pieces->decoder_.emplace(std::move(*decoder));
        pieces->raw_capacity_ = piece_size / SingleByteDecoder::kMaxGrowth + 1;
        pieces->raw_ = allocate_text_bytes(pieces->raw_capacity_);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(read_failure(errno));
    pieces->file_size_ = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
    pieces->capacity_ = piece_size;
    auto piece = std::make_shared<TextBuffer>();
    piece->bytes = allocate_text_bytes(piece_size);
    pieces->piece_ = std::move(piece);
    if (!pieces->fill()) return fail(*pieces->failure_);
    // Marks are read only in UTF-8; a named encoding reads every byte as text.
    const std::string_view head(pieces->piece_->bytes.get(), pieces->size_);
    if (!pieces->decoder_) {
        if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) return std::unique_ptr<PieceReader>();
        if (head.starts_with("\xEF\xBB\xBF")) pieces->text_begin_ = 3;
    }
    pieces->checked_ = pieces->text_begin_;
    pieces->check();
    if (pieces->failure_) return fail(*pieces->failure_);
    if (!pieces->at_end_ && !holds_header_line(pieces->text(), header_row)) return std::unique_ptr<PieceReader>();
    return pieces;
}

bool PieceReader::fill() {
    size_ += read_text(piece_->bytes.get() + size_, capacity_ - size_, at_end_, failure_);
    piece_->size = size_;
    return !failure_;
}

std::size_t PieceReader::read_text(char* into, std::size_t wanted, bool& at_end, std::optional<std::string>& failure) {
    if (!decoder_) return read_up_to(fd_, into, wanted, at_end, failure);
    // A byte may become three: a third of the room is read at a time, until little room is left.
    constexpr std::size_t kLeastRead = std::size_t{16} << 10;
    std::size_t got = 0;
    while (!at_end && !failure) {
        const std::size_t raw = std::min((wanted - got) / SingleByteDecoder::kMaxGrowth, raw_capacity_);
        if (raw == 0 || (got > 0 && raw < kLeastRead)) break;
        const std::size_t n = read_up_to(fd_, raw_.get(), raw, at_end, failure);
        if (failure) break;  // as when reading the file whole, a failed read is the answer
        auto end = decoder_->decode({raw_.get(), n}, raw_read_, into + got);
        raw_read_ += n;
        if (!end) {
            failure = std::move(end).error();
            break;
        }
        const auto made = static_cast<std::size_t>(*end - (into + got));
        got += made;
        decoded_read_ += made;
    }
    return got;
}

std::uint64_t PieceReader::position() const {
    const std::uint64_t at = base_ + reader_->position();
    if (!decoder_ || decoded_read_ == 0) return at;
    // The text read so far is longer than the bytes it came from by decoded_read_ / raw_read_.
    __extension__ using Wide = unsigned __int128;  // the product may pass 64 bits
    return static_cast<std::uint64_t>(static_cast<Wide>(at) * raw_read_ / decoded_read_);
}

void PieceReader::check() {
    if (decoder_) {
        checked_ = size_;  // decoded text is UTF-8
        return;
    }
    const std::string_view bytes(piece_->bytes.get(), size_);
    const std::size_t end = at_end_ ? size_ : std::max(checked_, text_begin_ + whole_sequences_end(text()));
    const std::size_t valid_from = std::exchange(valid_from_, 0), valid_to = std::exchange(valid_to_, 0);
    if (end <= checked_) return;
    // Bytes read ahead were checked then: what is left are the bytes in front of them, which hold
    // the start of any sequence cut at their edge. A failure is looked for afresh, for its place.
    if (valid_to == end && checked_ <= valid_from && valid_from <= valid_to &&
        !validate_utf8(bytes.substr(checked_, valid_from - checked_))) {
        checked_ = end;
        return;
    }
    // The bytes up to the start of a sequence cut off by the piece's end; when they fail, they are
    // read again with that sequence, for a sequence they cut off may be broken by it already.
    if (validate_utf8(bytes.substr(checked_, end - checked_))) {
        const std::string_view rest = bytes.substr(checked_, (at_end_ ? end : size_) - checked_);
        if (auto error = validate_utf8(rest, base_ + checked_ - text_begin_, !at_end_)) {
            failure_ = "UTF-8 decode error: " + *error;
        }
    }
    checked_ = end;
}

std::size_t PieceReader::headroom() const { return std::min(std::size_t{64} << 10, piece_size_ / 4); }

void PieceReader::read_ahead() {
    if (ahead_ || at_end_ || failure_) return;
    Ahead ahead;
    const std::size_t room = headroom();
    ahead.bytes = spare_ ? std::move(spare_) : allocate_text_bytes(piece_size_);
    char* const into = ahead.bytes.get() + room;
    ahead.size = read_text(into, piece_size_ - room, ahead.at_end, ahead.failure);
    if (decoder_) {
        ahead_ = std::move(ahead);
        return;
    }
    const std::string_view read(into, ahead.size);
    std::size_t from = 0;
    while (from < read.size() && from < 3 && is_continuation(static_cast<unsigned char>(read[from]))) ++from;
    const std::size_t to = ahead.at_end ? read.size() : std::max(from, whole_sequences_end(read));
    if (!validate_utf8(read.substr(from, to - from))) {
        ahead.valid_from = room + from;
        ahead.valid_to = room + to;
    }
    ahead_ = std::move(ahead);
}

bool PieceReader::take_ahead(std::size_t carry_from) {
    Ahead ahead = std::move(*ahead_);
    ahead_.reset();
    if (ahead.failure) {
        failure_ = std::move(ahead.failure);
        return false;
    }
    const std::size_t carried = size_ - carry_from;
    const std::size_t room = headroom();
    const std::size_t checked_carry = checked_ > carry_from ? checked_ - carry_from : 0;
    base_ += carry_from - text_begin_;
    auto next = std::make_shared<TextBuffer>();
    const std::size_t start = room - std::min(room, carried);  // where the carried bytes go
    std::size_t shift = 0;  // how far the read bytes move
    const std::size_t old_capacity = capacity_;
    if (carried <= room) {
        std::memcpy(ahead.bytes.get() + start, piece_->bytes.get() + carry_from, carried);
        next->bytes = std::move(ahead.bytes);
        capacity_ = piece_size_;
    } else {
        // More is carried over than there is room for in front: both go into a larger piece.
        shift = carried - room;
        capacity_ = std::max(carried + ahead.size, piece_size_);
        next->bytes = allocate_text_bytes(capacity_);
        std::memcpy(next->bytes.get(), piece_->bytes.get() + carry_from, carried);
        std::memcpy(next->bytes.get() + carried, ahead.bytes.get() + room, ahead.size);
    }
    if (keep_) {
        hold_kept_piece();
    } else if (piece_.use_count() == 1 && old_capacity == piece_size_) {
        spare_ = std::move(piece_->bytes);  // the next read ahead goes into it
    }
    if (!spare_ && ahead.bytes) spare_ = std::move(ahead.bytes);
    piece_ = std::move(next);
    keep_ = false;
    ++piece_number_;
    text_begin_ = start;
    size_ = start + carried + ahead.size;
    piece_->size = size_;
    at_end_ = ahead.at_end;
    checked_ = start + checked_carry;
    if (ahead.valid_to > 0) {
        valid_from_ = ahead.valid_from + shift;
        valid_to_ = ahead.valid_to + shift;
    }
    return begin_piece();
}

bool PieceReader::refill(std::size_t carry_from) {
    if (ahead_) return take_ahead(carry_from);
    const std::size_t carried = size_ - carry_from;
    const std::size_t needed = carried + piece_size_;
    base_ += carry_from - text_begin_;
    const std::size_t checked_carry = checked_ > carry_from ? checked_ - carry_from : 0;
    if (keep_ || needed > capacity_ || piece_.use_count() > 1) {
        // Rows kept from this piece point into it: the next piece is a new one.
        if (keep_) hold_kept_piece();
        auto next = std::make_shared<TextBuffer>();
        capacity_ = std::max(needed, piece_size_);
        next->bytes = allocate_text_bytes(capacity_);
        std::memcpy(next->bytes.get(), piece_->bytes.get() + carry_from, carried);
        piece_ = std::move(next);
    } else {
        std::memmove(piece_->bytes.get(), piece_->bytes.get() + carry_from, carried);
    }
    keep_ = false;
    ++piece_number_;
    size_ = carried;
    text_begin_ = 0;
    checked_ = checked_carry;
    if (!fill()) return false;
    return begin_piece();
}

void PieceReader::hold_kept_piece() {
    kept_.push_back(piece_);
    if (!arena_) return;
    for (const SharedTextBuffer& block : arena_->blocks()) kept_.push_back(block);
}

bool PieceReader::begin_piece() {
    check();
    if (failure_) return false;
    if (reader_) restart_reader();
    return true;
}

void PieceReader::restart_reader() {
    reader_.reset();
    arena_ = std::make_unique<TextArena>();
    reader_.emplace(text(), delimiter_, *arena_);
}

void PieceReader::start(char delimiter) {
    delimiter_ = delimiter;
    restart_reader();
}

bool PieceReader::next() {
    while (!failure_) {
        const std::size_t start = reader_->position() + text_begin_;
        if (reader_->next()) {
            // A record that reaches the end of the piece may go on in the next one.
            if (at_end_ || reader_->position() + text_begin_ < size_) return true;
            if (!refill(start)) return false;
        } else {
            if (at_end_) return false;
            if (!refill(size_)) return false;
        }
    }
    return false;
}

bool PieceReader::skip(std::size_t used) {
    if (failure_ || at_end_) return false;
    return refill(text_begin_ + reader_->position() + used);
}

void PieceReader::check_rest(const std::function<bool()>& stop) {
    while (!failure_ && !at_end_ && !(stop && stop())) {
        // Only the bytes of a sequence cut off at the end are carried on.
        reader_.reset();
        if (!refill(checked_)) return;
    }
}

std::vector<SharedTextBuffer> PieceReader::kept_buffers() {
    if (keep_) {
        hold_kept_piece();
        keep_ = false;
    }
    return std::move(kept_);
}

}  // namespace colvane
