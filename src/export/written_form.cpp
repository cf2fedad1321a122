#include "export/written_form.h"

#include <algorithm>

namespace colvane {

namespace {

// Bit i set when an odd number of bits 0..i of `bits` are: from an opening quote up to (not
// including) the quote that closes it.
std::uint64_t prefix_xor(std::uint64_t bits) {
    for (int shift = 1; shift < 64; shift *= 2) bits ^= bits << shift;
    return bits;
}

}  // namespace

WrittenForm::WrittenForm(std::string_view text, char delimiter)
    : data_(text.data()), size_(text.size()), delimiter_(delimiter), find_masks_(byte_mask_finder()) {}

bool WrittenForm::read(std::size_t start, std::span<const std::string_view>& fields, std::size_t& end) {
    if (!continues_at(start)) restart(start);
    synced_ = kNowhere;
    // The loop works on copies, which the compiler can keep in registers.
    const char* const data = data_;
    const char delimiter = delimiter_;
    std::string_view* out = fields_.data();
    std::size_t room = fields_.size();
    std::size_t count = 0;
    std::size_t field = start;
    std::uint64_t marks = marks_;
    std::size_t block = block_;
    for (;;) {
        while (marks == 0) {
            if (!mark_next_block()) return false;
            marks = marks_;
            block = block_;
        }
        const std::size_t mark = block + static_cast<std::size_t>(__builtin_ctzll(marks));
        marks &= marks - 1;
        if (count == room) {
            fields_.resize(std::max<std::size_t>(16, 2 * room));
            out = fields_.data();
            room = fields_.size();
        }
        out[count++] = std::string_view(data + field, mark - field);
        const char byte = data[mark];
        if (byte == delimiter) {
            field = mark + 1;
            continue;
        }
        marks_ = marks;
        if (byte != '\n') return false;  // a flaw: the record is read as cells
        fields = std::span<const std::string_view>(out, count);
        end = mark;
        synced_ = mark + 1;
        return true;
    }
}

bool WrittenForm::continues_past_blank_lines(std::size_t start) {
    if (synced_ == kNowhere || start < synced_) return false;
    // Only blank lines may lie between: their LFs are marks of their own, skipped here.
    for (std::size_t p = synced_; p < start; ++p) {
        if (data_[p] != '\n' || next_mark() != p) return false;
    }
    return true;
}

void WrittenForm::restart(std::size_t start) {
    marks_ = 0;
    scanned_ = start;
    stopped_ = false;
    inside_ = 0;
    field_end_ = 1;  // the record's first field starts here
    closed_ = 0;
}

void WrittenForm::mark_block(std::size_t pos) {
    char tail[64];
    const ByteMasks m = find_masks_(block_bytes(data_, size_, pos, tail), delimiter_);
    const std::uint64_t in_text = block_bits(size_, pos);

    const std::uint64_t inside = prefix_xor(m.quote) ^ inside_;
    const std::uint64_t opening = m.quote & inside;  // opens a quoted field, or is the second of a doubled quote
    const std::uint64_t closing = m.quote & ~inside;
    const std::uint64_t after_closing = (closing << 1) | closed_;
    const std::uint64_t field_ends = (m.delimiter | m.lf) & ~inside;
    const std::uint64_t field_starts = (field_ends << 1) | field_end_;
    const std::uint64_t opens_field = opening & ~after_closing;

    // A CR outside quotes, a quote that opens a field anywhere but at its start, and anything but
    // a field's end right after its closing quote: the record is not in written form.
    std::uint64_t flaws = (m.cr & ~inside) | (opens_field & ~field_starts) | (after_closing & ~opening & ~field_ends);
    flaws &= in_text;
    // A quoted field that needs no quotes: the writer writes it bare.
    const std::uint64_t before_flaw = flaws == 0 ? ~std::uint64_t{0} : (flaws & -flaws) - 1;
    for (std::uint64_t quoted = opens_field & field_starts & before_flaw; quoted != 0; quoted &= quoted - 1) {
        const int bit = __builtin_ctzll(quoted);
        if (!needs_its_quotes(pos + static_cast<std::size_t>(bit))) {
            flaws |= std::uint64_t{1} << bit;
            break;
        }
    }

    inside_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(inside) >> 63);
    field_end_ = field_ends >> 63;
    closed_ = closing >> 63;
    marks_ = field_ends & in_text;
    stops_ = m.lf & marks_;
    if (flaws != 0) {
        const std::uint64_t first_flaw = flaws & -flaws;
        marks_ = (marks_ & (first_flaw - 1)) | first_flaw;
        stops_ = (stops_ & (first_flaw - 1)) | first_flaw;
        stopped_ = true;
    }
}

bool WrittenForm::needs_its_quotes(std::size_t pos) const {
    for (std::size_t p = pos + 1; p < size_; ++p) {
        const char c = data_[p];
        if (c == '"') return p + 1 >= size_ || data_[p + 1] == '"';  // a doubled quote, or maybe one
        if (c == delimiter_ || c == '\r' || c == '\n') return true;
    }
    return true;  // never closed here: the record cannot end in this text anyway
}

}  // namespace colvane
