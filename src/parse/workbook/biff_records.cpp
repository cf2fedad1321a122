/*
 * Cuts an XLS workbook stream into records and turns the numbers and strings in them into native
 * values and UTF-8 text. BiffCursor moves from header to header and hands out views into the
 * stream, which the decoding functions then take apart. Strings that may spread over several
 * records go through SegmentReader, which keeps one position across all the pieces; the others are
 * read from a single view. Both ways end in append_biff_chars, where character bytes become UTF-8.
 * The read_u16 family tests no bounds, so lengths are compared before it is called.
 */
#include "parse/workbook/biff_records.h"

#include <bit>
#include <cstring>

#include "parse/utf8.h"
#include "parse/workbook/code_page.h"

namespace colvane {
namespace {

// Reads across the SST record and its CONTINUE records. Character data that crosses into a
// CONTINUE record starts there with a fresh flags byte (the width may change mid-string).
class SegmentReader {
public:
    explicit SegmentReader(const std::vector<std::string_view>& segments) : segments_(segments) {}

    bool at_end() {
        skip_empty();
        return index_ >= segments_.size();
    }
    // Copies `count` bytes, gathering them over as many segments as it takes; a null `out` only
    // moves the position. No flags byte is expected at a boundary here, so this suits headers and
    // not character data.
    Result<void> bytes(void* out, std::size_t count) {
        auto* target = static_cast<char*>(out);
        while (count > 0) {
            skip_empty();
            if (index_ >= segments_.size()) return fail("shared string table is truncated");
            std::size_t take = std::min(count, segments_[index_].size() - at_);
            if (target) {
                std::memcpy(target, segments_[index_].data() + at_, take);
                target += take;
            }
            at_ += take;
            count -= take;
        }
        return {};
    }
    // Takes a 64-bit count because formatting runs plus extension data can add up to more than 32
    // bits hold.
    Result<void> skip(std::uint64_t count) {
        while (count > 0) {
            skip_empty();
            if (index_ >= segments_.size()) return fail("shared string table is truncated");
            std::uint64_t take = std::min<std::uint64_t>(count, segments_[index_].size() - at_);
            at_ += static_cast<std::size_t>(take);
            count -= take;
        }
        return {};
    }
    Result<void> chars(std::string& out, std::size_t count, bool wide) {
        // skip_empty() must not be called in this loop. It would step over a boundary unnoticed,
        // and the flags byte that opens the next segment would be read as a character. This also
        // covers a string whose header ends exactly at a segment's end.
        while (count > 0) {
            if (index_ >= segments_.size()) return fail("shared string table is truncated");
            std::size_t width = wide ? 2 : 1;
            if (segments_[index_].size() - at_ < width) {
                // The string goes on in the next record, which opens with its own flags byte.
                // Empty CONTINUE records carry nothing, not even that byte: they are skipped; a
                // lone byte left at a record's end (half a wide character) is dropped.
                ++index_;
                at_ = 0;
                while (index_ < segments_.size() && segments_[index_].empty()) ++index_;
                if (index_ >= segments_.size()) return fail("shared string table is truncated");
                // The new width holds for the rest of the string or until the next boundary;
                // `count` is in characters, so it stays right when the width changes.
                wide = (segments_[index_][0] & 1) != 0;
                at_ = 1;
                continue;
            }
            // Whole characters only: with 7 bytes left and width 2, at most 3 characters are
            // taken, and the odd byte is dealt with on the next pass.
            std::size_t take = std::min(count, (segments_[index_].size() - at_) / width);
            append_biff_chars(out, segments_[index_].substr(at_, take * width), wide);
            at_ += take * width;
            count -= take;
        }
        return {};
    }
    // An upper bound for what can still be read, flags bytes of later segments included;
    // read_sst() sizes its reservation by it.
    std::uint64_t remaining_bytes() const {
        std::uint64_t total = index_ < segments_.size() ? segments_[index_].size() - at_ : 0;
        for (std::size_t i = index_ + 1; i < segments_.size(); ++i) total += segments_[i].size();
        return total;
    }

private:
    void skip_empty() {
        while (index_ < segments_.size() && at_ >= segments_[index_].size()) {
            ++index_;
            at_ = 0;
        }
    }
    // Held by reference, so the vector must outlive the reader.
    const std::vector<std::string_view>& segments_;
    std::size_t index_ = 0;
    // Stays within the current segment's size, so that `size() - at_` cannot wrap around.
    std::size_t at_ = 0;
};

}  // namespace

// A failure leaves `offset_` where it was, so calling again reports the same record. A start
// offset beyond the stream counts as its end.
Result<std::optional<BiffRecord>> BiffCursor::next() {
    if (offset_ >= stream_.size()) return std::optional<BiffRecord>{};
    if (stream_.size() - offset_ < 4) return fail("record at offset " + std::to_string(offset_) + " is truncated");
    BiffRecord record;
    record.offset = offset_;
    record.type = read_u16(stream_, offset_);
    std::uint16_t length = read_u16(stream_, offset_ + 2);
    // At least 4 bytes are known to remain, so the subtraction cannot wrap.
    if (stream_.size() - offset_ - 4 < length) {
        return fail("record at offset " + std::to_string(offset_) + " is truncated");
    }
    record.data = stream_.substr(offset_ + 4, length);
    // The length leaves out the header: a record at 100 with length 10 is followed by one at 114.
    offset_ += 4 + std::size_t{length};
    return std::optional<BiffRecord>{record};
}

// Looks at the header alone; next() can still fail when the record's data is cut short. The size
// is tested first because `size() - 4` would wrap on a shorter stream.
std::optional<std::uint16_t> BiffCursor::peek_type() const {
    if (stream_.size() < 4 || offset_ > stream_.size() - 4) return std::nullopt;
    return read_u16(stream_, offset_);
}

// Little-endian: bytes 34 12 give 0x1234. The casts to unsigned char keep bytes from 0x80 up from
// being sign-extended into the high half. The caller guarantees that `at + 1` is inside `data`.
std::uint16_t read_u16(std::string_view data, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                      (static_cast<unsigned char>(data[at + 1]) << 8));
}
std::uint32_t read_u32(std::string_view data, std::size_t at) {
    // The high half is widened before the shift, since a 16-bit value promotes to int and could be
    // shifted into its sign bit.
    return static_cast<std::uint32_t>(read_u16(data, at)) | (static_cast<std::uint32_t>(read_u16(data, at + 2)) << 16);
}
double read_f64(std::string_view data, std::size_t at) {
    std::uint64_t bits = static_cast<std::uint64_t>(read_u32(data, at)) | (static_cast<std::uint64_t>(read_u32(data, at + 4)) << 32);
    return std::bit_cast<double>(bits);
}

// Bit 0 asks for division by 100, bit 1 marks an integer, and the upper 30 bits carry the value.
// 0xC0E7 has both bits set: 0xC0E7 >> 2 is 12345, which gives 123.45.
RkValue decode_rk(std::uint32_t rk) {
    RkValue value;
    bool times_100 = (rk & 1) != 0;
    if (rk & 2) {
        // The shift is done on a signed value to keep the sign: 0xFFFFFFFE is -2, and shifted
        // right by 2 it gives -1.
        auto integer = static_cast<std::int64_t>(static_cast<std::int32_t>(rk) >> 2);
        if (!times_100) {
            value.is_integer = true;
            value.integer = integer;
            return value;
        }
        // A divided integer may have a fraction, so it is reported as a double even when it comes
        // out whole.
        value.number = static_cast<double>(integer) / 100.0;
        return value;
    }
    // The 30 bits are the top of a double whose other bits are zero: 0x3FF00000 gives 1.0, and
    // 0x3FF00001 gives 0.01.
    double number = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32);
    value.number = times_100 ? number / 100.0 : number;
    return value;
}

void append_biff_chars(std::string& out, std::string_view bytes, bool wide, std::uint16_t code_page) {
    if (!wide) return append_code_page_text(out, bytes, code_page);
    // An odd byte at the end is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t unit = read_u16(bytes, i);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            std::uint32_t low = read_u16(bytes, i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
                // step of 2 below passes over the low half.
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;  // a lone surrogate half
        append_utf8(out, unit);
    }
}

// The flags byte comes right after the count, so it is the last header byte for either count size.
// Only its width bit is used. `at` has already passed the header when the characters turn out to
// be cut short.
Result<std::string> read_biff8_string(std::string_view data, std::size_t& at, bool long_count) {
    std::size_t header = long_count ? 3 : 2;
    if (data.size() < at + header) return fail("string is truncated");
    std::size_t count = long_count ? read_u16(data, at) : static_cast<unsigned char>(data[at]);
    bool wide = (data[at + header - 1] & 1) != 0;
    at += header;
    std::size_t length = count * (wide ? 2 : 1);
    if (data.size() - at < length) return fail("string is truncated");
    std::string out;
    append_biff_chars(out, data.substr(at, length), wide);
    at += length;
    return out;
}

// There is no flags byte, and the count is in bytes, so a multi-byte code page yields fewer
// characters than `count`.
Result<std::string> read_biff5_string(std::string_view data, std::size_t& at, bool long_count, std::uint16_t code_page) {
    std::size_t header = long_count ? 2 : 1;
    if (data.size() < at + header) return fail("string is truncated");
    std::size_t count = long_count ? read_u16(data, at) : static_cast<unsigned char>(data[at]);
    at += header;
    if (data.size() - at < count) return fail("string is truncated");
    std::string out;
    append_biff_chars(out, data.substr(at, count), false, code_page);
    at += count;
    return out;
}

Result<std::string> read_biff8_label(std::string_view data, std::size_t at) {
    // With a flags byte, a count of 5 is followed by 6 bytes (narrow) or 11 (wide); exactly 5
    // means that the byte is absent. The test relies on `data` ending where the string ends.
    if (data.size() >= at + 2 && data.size() - at - 2 == read_u16(data, at)) {
        // Some writers leave out the flags byte; exactly `count` bytes follow: one per character.
        std::string out;
        append_biff_chars(out, data.substr(at + 2), false);
        return out;
    }
    return read_biff8_string(data, at, true);
}

// Collects the header with bytes(), so even the count may straddle two segments, and leaves the
// width changes to chars().
Result<std::string> read_continued_biff8_string(const std::vector<std::string_view>& segments) {
    SegmentReader reader(segments);
    unsigned char head[3];
    if (auto read = reader.bytes(head, 3); !read) return fail("string is truncated");
    std::size_t count = static_cast<std::size_t>(head[0] | (head[1] << 8));
    std::string out;
    if (count > 0) {
        if (auto read = reader.chars(out, count, (head[2] & 0x01) != 0); !read) return fail("string is truncated");
    }
    return out;
}

Result<std::vector<std::string_view>> read_sst(const std::vector<std::string_view>& segments, TextArena& arena) {
    SegmentReader reader(segments);
    unsigned char header[8];
    if (auto read = reader.bytes(header, 8); !read) return fail(read.error());
    // The number of distinct strings is the second 32-bit field; the first is not used.
    std::uint32_t unique = read_u32(std::string_view(reinterpret_cast<char*>(header), 8), 4);
    std::vector<std::string_view> strings;
    // Every string takes at least three bytes: never reserve more than the bytes can hold.
    strings.reserve(std::min<std::uint64_t>(unique, reader.remaining_bytes() / 3));
    std::string text;
    for (std::uint32_t i = 0; i < unique; ++i) {
        // Writers overstate the count; the strings present are read, and a cell that indexes
        // beyond them is refused where it is met.
        if (reader.at_end()) break;
        unsigned char head[3];
        if (auto read = reader.bytes(head, 3); !read) return fail(read.error());
        std::size_t count = static_cast<std::size_t>(head[0] | (head[1] << 8));
        std::uint8_t flags = head[2];
        std::uint16_t runs = 0;
        std::uint32_t extension = 0;
        // The optional header fields come in this order, run count before extension size, and both
        // precede the characters. The data they describe follows the characters.
        if (flags & 0x08) {
            unsigned char b[2];
            if (auto read = reader.bytes(b, 2); !read) return fail(read.error());
            runs = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        }
        if (flags & 0x04) {
            unsigned char b[4];
            if (auto read = reader.bytes(b, 4); !read) return fail(read.error());
            extension = read_u32(std::string_view(reinterpret_cast<char*>(b), 4), 0);
        }
        text.clear();
        if (count > 0) {
            if (auto read = reader.chars(text, count, (flags & 0x01) != 0); !read) return fail(read.error());
        }
        // Each run takes 4 bytes: 2 runs and an extension of 20 bytes skip 28. Without this the
        // next string's header would be read from formatting data.
        if (auto skipped = reader.skip(std::uint64_t{runs} * 4 + extension); !skipped) return fail(skipped.error());
        // `text` is reused for each string, so the view that is kept has to point into the arena.
        strings.push_back(arena.copy(text));
    }
    return strings;
}

}  // namespace colvane
