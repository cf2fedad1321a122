/*
 * Turns file or in-memory bytes into valid UTF-8 held in a shared buffer, and picks a field
 * separator or fallback encoding from the content. Files are loaded whole by read_all_bytes, then
 * decode_text chooses the path: a named encoding goes to decode_as, otherwise the leading mark
 * decides. UTF-8 input is validated and kept in place, while UTF-16 and single-byte input is
 * rewritten into a new buffer. Decoding failures travel as message text in Result, but
 * suggest_text_encoding and detect_delimiter turn a failed read into an ordinary answer.
 */
#include "parse/text_decoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "parse/os_error.h"
#include "parse/single_byte_decoder.h"
#include "parse/utf8.h"

namespace colvane {

namespace {

// Owns one descriptor, so every return from read_all_bytes closes it. A failed open leaves a
// negative value, which the destructor skips; copying is off because two owners would close the
// same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { if (fd_ >= 0) ::close(fd_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The whole file as bytes, or the operating system's error number.
std::expected<std::shared_ptr<TextBuffer>, int> read_all_bytes(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);

    auto buffer = std::make_shared<TextBuffer>();
    // The size is only a hint (files in /proc report 0); read until the end.
    std::size_t capacity = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 64 * 1024;
    // The extra byte leaves room for the read that reports the end: a 100-byte file gets 101, the
    // first read can fill 100, and the next returns 0 without the buffer growing.
    buffer->bytes = allocate_text_bytes(capacity);
    std::size_t size = 0;
    for (;;) {
        // A full buffer has to grow before the next read: asked for zero bytes, read would return
        // 0 and the loop would take that for the end of the file.
        if (size == capacity) {
            std::size_t grown = capacity * 2;
            auto bigger = allocate_text_bytes(grown);
            std::memcpy(bigger.get(), buffer->bytes.get(), size);
            buffer->bytes = std::move(bigger);
            capacity = grown;
        }
        ssize_t n = ::read(fd.get(), buffer->bytes.get() + size, capacity - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            // errno is copied into the result before fd's destructor calls close, which may change
            // it.
            return std::unexpected(errno);
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    buffer->size = size;
    return buffer;
}

// Appends the UTF-8 form of code point `cp` at `out`; returns the new end.
char* put_utf8(char* out, char32_t cp) {
    // Writes one to four bytes with no bounds check, so the caller's buffer must have the room.
    // U+20AC takes the three-byte branch and becomes E2 82 AC.
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Decodes UTF-16 code units (after the mark) strictly; an odd last byte is ignored.
Result<DecodedText> decode_utf16(std::string_view units, bool little_endian) {
    const char* label = little_endian ? "UTF-16 LE decode error: " : "UTF-16 BE decode error: ";
    const std::size_t count = units.size() / 2;
    const auto* p = reinterpret_cast<const unsigned char*>(units.data());
    auto unit_at = [&](std::size_t i) -> char16_t {
        unsigned a = p[2 * i], b = p[2 * i + 1];
        return static_cast<char16_t>(little_endian ? (a | (b << 8)) : ((a << 8) | b));
    };
    // Each code unit becomes at most three bytes (a pair of units becomes four).
    auto out = std::make_shared<TextBuffer>();
    out->bytes = allocate_text_bytes(count * 3 + 1);
    char* w = out->bytes.get();
    for (std::size_t i = 0; i < count; ++i) {
        char16_t u = unit_at(i);
        char32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= count) return fail(std::string(label) + "invalid utf-16: lone surrogate found");
            char16_t low = unit_at(i + 1);
            if (low < 0xDC00 || low > 0xDFFF) return fail(std::string(label) + "invalid utf-16: lone surrogate found");
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of i then skips the low half, which would otherwise be
            // refused as a lone surrogate.
            cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return fail(std::string(label) + "invalid utf-16: lone surrogate found");
        }
        w = put_utf8(w, cp);
    }
    out->size = static_cast<std::size_t>(w - out->bytes.get());
    // Taken while out still owns the buffer: the braces below are evaluated left to right, so out
    // is already empty by the second field.
    std::string_view text = out->view();
    return DecodedText{std::move(out), text};
}

}  // namespace

namespace {

// Windows-1252 or Latin-1, into UTF-8.
Result<DecodedText> decode_single_byte(std::string_view bytes, TextEncoding encoding) {
    auto decoder = SingleByteDecoder::open(encoding);
    if (!decoder) return fail(std::move(decoder).error());
    auto out = std::make_shared<TextBuffer>();
    out->bytes = allocate_text_bytes(bytes.size() * SingleByteDecoder::kMaxGrowth + 1);
    auto end = decoder->decode(bytes, 0, out->bytes.get());
    if (!end) return fail(std::move(end).error());
    out->size = static_cast<std::size_t>(*end - out->bytes.get());
    std::string_view text = out->view();
    return DecodedText{std::move(out), text};
}

Result<DecodedText> decode_as(std::string_view all, TextEncoding encoding) {
    // Only the named encoding's own mark goes. FE FF under Utf16Le stays and decodes as U+FFFE.
    auto drop = [&](std::string_view mark) { return all.starts_with(mark) ? all.substr(mark.size()) : all; };
    switch (encoding) {
        case TextEncoding::Utf16Le: return decode_utf16(drop("\xFF\xFE"), true);
        case TextEncoding::Utf16Be: return decode_utf16(drop("\xFE\xFF"), false);
        default: return decode_single_byte(all, encoding);
    }
}

}  // namespace

Result<DecodedText> decode_text(std::shared_ptr<TextBuffer> bytes, TextEncoding encoding) {
    std::string_view all = bytes->view();
    if (encoding != TextEncoding::ByMark) return decode_as(all, encoding);
    auto starts_with = [&](std::string_view mark) { return all.substr(0, mark.size()) == mark; };
    // Neither FE nor FF occurs in valid UTF-8, so testing these marks first takes no valid UTF-8
    // text away from the path below.
    if (all.size() >= 2 && starts_with("\xFF\xFE")) return decode_utf16(all.substr(2), true);
    if (all.size() >= 2 && starts_with("\xFE\xFF")) return decode_utf16(all.substr(2), false);
    std::string_view text = all;
    if (starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Positions in the message count from after the mark: a bad first byte behind EF BB BF is
    // reported at index 0, not 3.
    if (auto error = validate_utf8(text)) return fail("UTF-8 decode error: " + *error);
    return DecodedText{std::move(bytes), text};
}

Result<DecodedText> read_file_to_string(std::string_view path, TextEncoding encoding) {
    auto bytes = read_all_bytes(std::string(path));
    if (!bytes) return fail("Could not read file: " + os_error_text(bytes.error()));
    return decode_text(std::move(*bytes), encoding);
}

bool reads_as_windows_1252_text(std::string_view bytes) {
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool control = byte < 0x20 ? byte != '\t' && byte != '\n' && byte != '\f' && byte != '\r' : byte == 0x7F;
        // The five bytes the code page leaves without a character.
        const bool unassigned = byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
        if (control || unassigned) return false;
    }
    return true;
}

std::optional<TextEncoding> suggest_text_encoding(std::string_view path) {
    auto bytes = read_all_bytes(std::string(path));
    if (!bytes) return std::nullopt;
    const std::string_view all = (*bytes)->view();
    for (std::string_view mark : {"\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"}) {
        if (all.starts_with(mark)) return std::nullopt;
    }
    // validate_utf8 returns a description on failure, so the negation means the text is valid and
    // needs no suggestion; an empty file ends here too.
    if (!validate_utf8(all) || !reads_as_windows_1252_text(all)) return std::nullopt;
    return TextEncoding::Windows1252;
}

char detect_delimiter_in(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t tabs = 0, commas = 0, semicolons = 0, pipes = 0;
    for (char c : line) {
        tabs += c == '\t';
        commas += c == ',';
        semicolons += c == ';';
        pipes += c == '|';
    }
    // A pipe wins only outright: every line the other three decided before is decided the same.
    if (pipes > tabs && pipes > commas && pipes > semicolons) return '|';
    // Ties favour tab, then comma: one comma and one semicolon give comma, and a line with none of
    // the four gives tab.
    if (tabs >= commas && tabs >= semicolons) return '\t';
    if (semicolons > commas) return ';';
    return ',';
}

char detect_delimiter(std::string_view path, TextEncoding encoding) {
    auto decoded = read_file_to_string(path, encoding);
    // Empty text on failure makes every count zero, so the tab test holds as 0 >= 0.
    return detect_delimiter_in(decoded ? decoded->text : std::string_view{});
}

}  // namespace colvane
