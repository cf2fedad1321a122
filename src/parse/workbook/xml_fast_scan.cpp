#include "parse/workbook/xml_fast_scan.h"

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "parse/utf8.h"
#include "parse/workbook/byte_source.h"

namespace colvane {
namespace {

// Most bytes looked at are not white space: one compare tells them.
bool is_space(char c) {
    return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}

// What each byte may be in an ASCII name, looked up rather than compared: the names of a sheet's
// tags and attributes are most of what the scan reads.
enum : unsigned char { kNameStart = 1, kNameChar = 2 };
constexpr auto kNameClass = [] {
    std::array<unsigned char, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        const bool start = ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_' || c == ':';
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        table[c] = static_cast<unsigned char>((start ? kNameStart | kNameChar : 0) | (other ? kNameChar : 0));
    }
    return table;
}();
bool is_name_start(unsigned char c) { return (kNameClass[c] & kNameStart) != 0; }
bool is_name_char(unsigned char c) { return (kNameClass[c] & kNameChar) != 0; }
// Characters of an attribute value that are not copied as they are.
bool needs_care(char c) { return c == '&' || c == '<' || c == '\r' || c == '\t' || c == '\n'; }

// Two short names alike, compared in place (a call to memcmp costs more than the names).
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() > 8) return std::memcmp(a.data(), b.data(), a.size()) == 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}


// The first byte from `from` on that is one of `Cs`, or `end`. Sixteen bytes are compared at
// once: a sheet's values and texts are short, and a loop over their bytes mispredicts its exit
// on every one of them.
template <char... Cs>
const char* first_of(const char* from, const char* end) {
    while (end - from >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        __m128i hit = _mm_setzero_si128();
        ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, _mm_set1_epi8(Cs)))), ...);
        if (const int mask = _mm_movemask_epi8(hit); mask != 0) return from + __builtin_ctz(static_cast<unsigned>(mask));
        from += 16;
    }
    while (from < end && ((*from != Cs) && ...)) ++from;
    return from;
}

// Where the ASCII name from `from` ends (at `end` at the latest), and its last ':' (nullptr when
// none). The names of an ODS document ("table:table-cell", "office:value-type") are long.
[[gnu::always_inline]] inline const char* name_end(const char* from, const char* end, const char*& colon) {
    colon = nullptr;
    while (end - from >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        // Signed compares: bytes from 0x80 up are below everything here.
        const __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)));
        const __m128i is_colon = _mm_cmpeq_epi8(x, _mm_set1_epi8(':'));
        const __m128i punctuation = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('_')), is_colon),
                                                 _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('-')), _mm_cmpeq_epi8(x, _mm_set1_epi8('.'))));
        const unsigned name = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), punctuation)));
        const unsigned length = name == 0xFFFF ? 16 : static_cast<unsigned>(__builtin_ctz(~name));
        if (unsigned colons = static_cast<unsigned>(_mm_movemask_epi8(is_colon)) & ((1u << length) - 1); colons != 0) {
            colon = from + (31 - __builtin_clz(colons));
        }
        from += length;
        if (length < 16) return from;
    }
    for (; from < end && is_name_char(static_cast<unsigned char>(*from)); ++from) {
        if (*from == ':') colon = from;
    }
    return from;
}

bool is_xml_char(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// More: the scan needs bytes beyond its window to go on; it stopped at the start of the construct
// that runs past the window, and the caller shows it again with more bytes behind.
enum class Step : unsigned char { Go, Unsupported, Stop, More };

class Scanner {
public:
    Scanner(XmlHandler& handler, const std::string& error, const bool& finished)
        : handler_(handler), error_(error), finished_(finished) {}

    // The bytes to scan next; `last` when nothing follows them. The scan writes into the bytes
    // it has consumed (the NULs that end attribute names and values).
    void window(char* begin, char* end, bool last) {
        p_ = begin;
        end_ = end;
        last_ = last;
    }
    // Where the scan stopped: everything before it is consumed.
    const char* position() const { return p_; }

    Step run() {
        const Step step = scan();
        // The window is about to move on: the open elements' names still in it are kept.
        for (OpenElement& open : open_) {
            if (open.kept != kInWindow) continue;
            open.kept = open_names_.size();
            open_names_.append(open.name, open.size);
        }
        return step;
    }

private:
    Step scan() {
        if (!started_) {
            // The byte order mark and the declaration are looked at once, whole.
            if (!last_ && (end_ - p_ < 9 || (std::memcmp(p_, "<?xml", 5) == 0 && !find("?>")) ||
                           (std::memcmp(p_, "\xEF\xBB\xBF<?xml", 8) == 0 && !find("?>")))) {
                return Step::More;
            }
            started_ = true;
            if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
            if (end_ - p_ >= 6 && std::memcmp(p_, "<?xml", 5) == 0 && (is_space(p_[5]) || p_[5] == '?')) {
                if (!declaration()) return Step::Unsupported;
            }
        }
        for (;;) {
            // The next tag, and the text before it up to its first byte that needs care ('&', CR,
            // ']'): text mostly has none, and tags mostly follow one another.
            const char* lt = p_;
            const char* care = p_;
            if (p_ == end_ || *p_ != '<') {
                care = first_of<'<', '&', '\r', ']'>(p_, end_);
                lt = care == end_ ? nullptr : *care == '<' ? care : find_byte(care, end_, '<');
            }
            if (!lt && !last_) return Step::More;  // the text runs on into the next piece
            const char* text_end = lt ? lt : end_;
            if (text_end > p_) {
                if (Step step = character_data(p_, text_end, care); step != Step::Go) return step;
                p_ = text_end;
            }
            if (!lt) break;
            p_ = lt + 1;
            Step step;
            if (p_ == end_) {
                step = Step::Unsupported;
            } else if (*p_ == '/') {
                step = end_tag();
            } else if (*p_ == '!') {
                if (starts_with("!--")) step = comment();
                else if (starts_with("![CDATA[") && !open_.empty()) step = cdata();
                else step = Step::Unsupported;  // a document type, or CDATA outside the root
            } else if (*p_ == '?') {
                step = processing_instruction();
            } else {
                step = start_tag();
            }
            if (step == Step::Unsupported && !last_ && !whole_markup(lt)) {
                // Not malformed, only cut at the window's end: nothing of it was reported.
                p_ = lt;
                return Step::More;
            }
            if (step != Step::Go) return step;
        }
        return open_.empty() && saw_root_ ? Step::Go : Step::Unsupported;
    }

    bool starts_with(std::string_view s) const {
        return static_cast<std::size_t>(end_ - p_) >= s.size() && std::memcmp(p_, s.data(), s.size()) == 0;
    }
    const char* find(std::string_view s) const {
        std::string_view rest(p_, static_cast<std::size_t>(end_ - p_));
        std::size_t at = rest.find(s);
        return at == std::string_view::npos ? nullptr : p_ + at;
    }
    // Whether the markup at `lt` ends within the window, as far as its kind can tell: a tag at
    // its first '>' outside quotes, a comment, CDATA section or processing instruction at its
    // closing sequence. A construct that does may still be malformed.
    bool whole_markup(const char* lt) const {
        const char* q = lt + 1;
        const std::size_t left = static_cast<std::size_t>(end_ - q);
        std::string_view rest(q, left);
        if (left == 0) return false;
        if (*q == '!') {
            if (left < 8) return false;
            if (rest.starts_with("!--")) {
                const std::size_t dashes = rest.find("--", 3);
                return dashes != std::string_view::npos && dashes + 2 < left;
            }
            if (rest.starts_with("![CDATA[")) return rest.find("]]>", 8) != std::string_view::npos;
            return true;
        }
        if (*q == '?') return rest.find("?>", 1) != std::string_view::npos;
        while (q < end_) {
            const char c = *q;
            if (c == '>') return true;
            if (c == '"' || c == '\'') {
                q = static_cast<const char*>(std::memchr(q + 1, c, static_cast<std::size_t>(end_ - q - 1)));
                if (!q) return false;
            }
            ++q;
        }
        return false;
    }
    Step after_event() const { return error_.empty() && !finished_ ? Step::Go : Step::Stop; }

    // An ASCII name at p_; empty when there is none or it goes on beyond ASCII. Its local part
    // (after its last ':') is left in local_.
    std::string_view name() {
        const char* start = p_;
        if (start == end_ || !is_name_start(static_cast<unsigned char>(*start))) return {};
        const char* colon;
        const char* q = name_end(start, end_, colon);
        p_ = q;
        if (q < end_ && static_cast<unsigned char>(*q) >= 0x80) return {};
        const char* local = colon ? colon + 1 : start;
        local_ = {local, static_cast<std::size_t>(q - local)};
        return {start, static_cast<std::size_t>(q - start)};
    }
    void skip_space() {
        const char* q = p_;
        while (q < end_ && is_space(*q)) ++q;
        p_ = q;
    }
    // `= "value"` after an attribute's name (either quote, white space around "="): leaves p_ on
    // the value's first character and gives its closing quote; nullptr when malformed.
    const char* equals_quoted() {
        const char quote = equals_quote();
        return quote ? find_byte(p_, end_, quote) : nullptr;
    }
    // The same up to the value: its quote, or 0 when malformed.
    char equals_quote() {
        skip_space();
        if (p_ == end_ || *p_ != '=') return 0;
        ++p_;
        skip_space();
        if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) return 0;
        return *p_++;
    }

    // `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>`, in that order, as written.
    bool declaration() {
        p_ += 5;
        // Absent (nothing read), present with its value, or malformed.
        enum class Pseudo { Absent, Present, Malformed };
        auto pseudo_attribute = [&](std::string_view key, std::string_view& value) {
            const char* start = p_;
            skip_space();
            if (p_ == start || !starts_with(key)) {
                p_ = start;
                return Pseudo::Absent;
            }
            p_ += key.size();
            const char* close = equals_quoted();
            if (!close) return Pseudo::Malformed;
            value = {p_, static_cast<std::size_t>(close - p_)};
            p_ = close + 1;
            return Pseudo::Present;
        };
        std::string_view version, encoding, standalone;
        if (pseudo_attribute("version", version) != Pseudo::Present || version != "1.0") return false;
        switch (pseudo_attribute("encoding", encoding)) {
            case Pseudo::Malformed: return false;
            case Pseudo::Absent: break;
            case Pseudo::Present: {
                std::string lower(encoding);
                for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
                if (lower != "utf-8") return false;
            }
        }
        switch (pseudo_attribute("standalone", standalone)) {
            case Pseudo::Malformed: return false;
            case Pseudo::Absent: break;
            case Pseudo::Present:
                if (standalone != "yes" && standalone != "no") return false;
        }
        skip_space();
        if (!starts_with("?>")) return false;
        p_ += 2;
        return true;
    }

    // A reference at `q` (an '&') up to `limit`, appended to `out`; q moves past it.
    static bool reference(const char*& q, const char* limit, std::string& out) {
        const char* semicolon = static_cast<const char*>(std::memchr(q, ';', static_cast<std::size_t>(limit - q)));
        if (!semicolon) return false;
        std::string_view body(q + 1, static_cast<std::size_t>(semicolon - q - 1));
        q = semicolon + 1;
        if (body.size() >= 2 && body[0] == '#') {
            std::uint32_t code = 0;
            const bool hex = body[1] == 'x';
            std::string_view digits = body.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8) return false;
            for (char c : digits) {
                unsigned digit;
                if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
                else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') digit = static_cast<unsigned>((c | 0x20) - 'a' + 10);
                else return false;
                code = code * (hex ? 16 : 10) + digit;
                if (code > 0x10FFFF) return false;
            }
            if (!is_xml_char(code)) return false;
            append_utf8(out, code);
            return true;
        }
        if (body == "amp") out += '&';
        else if (body == "lt") out += '<';
        else if (body == "gt") out += '>';
        else if (body == "quot") out += '"';
        else if (body == "apos") out += '\'';
        else return false;
        return true;
    }

    // The text from `from` to `to`, whose first '&', CR or ']' is at `care` (or care is `to`).
    Step character_data(const char* from, const char* to, const char* care) {
        if (open_.empty()) {
            for (const char* q = from; q < to; ++q) {
                if (!is_space(*q)) return Step::Unsupported;
            }
            return Step::Go;
        }
        const char* q = care;
        if (q == to) {
            handler_.text({from, static_cast<std::size_t>(to - from)});
            return after_event();
        }
        text_.assign(from, q);
        while (q < to) {
            const char c = *q;
            if (c == '&') {
                if (!reference(q, to, text_)) return Step::Unsupported;
            } else if (c == '\r') {
                text_ += '\n';
                if (++q < to && *q == '\n') ++q;
            } else {
                if (c == ']' && to - q >= 3 && q[1] == ']' && q[2] == '>') return Step::Unsupported;
                text_ += c;
                ++q;
            }
        }
        handler_.text(text_);
        return after_event();
    }

    Step cdata() {
        p_ += 8;
        const char* close = find("]]>");
        if (!close) return Step::Unsupported;
        const char* from = p_;
        p_ = close + 3;
        if (std::memchr(from, '\r', static_cast<std::size_t>(close - from)) == nullptr) {
            handler_.text({from, static_cast<std::size_t>(close - from)});
            return after_event();
        }
        text_.clear();
        for (const char* q = from; q < close; ++q) {
            if (*q != '\r') {
                text_ += *q;
                continue;
            }
            text_ += '\n';
            if (q + 1 < close && q[1] == '\n') ++q;
        }
        handler_.text(text_);
        return after_event();
    }

    Step comment() {
        p_ += 3;
        const char* dashes = find("--");
        if (!dashes || dashes + 2 == end_ || dashes[2] != '>') return Step::Unsupported;
        p_ = dashes + 3;
        return Step::Go;
    }

    Step processing_instruction() {
        ++p_;
        std::string_view target = name();
        if (target.empty()) return Step::Unsupported;
        if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l') {
            return Step::Unsupported;  // a declaration anywhere but at the start
        }
        if (p_ == end_ || (!is_space(*p_) && *p_ != '?')) return Step::Unsupported;
        const char* close = find("?>");
        if (!close) return Step::Unsupported;
        p_ = close + 2;
        return Step::Go;
    }

    // The name must be the open element's, whole (white space or '>' follows it): it is compared in
    // place, not read first.
    Step end_tag() {
        ++p_;
        if (open_.empty()) return Step::Unsupported;
        const OpenElement open = open_.back();
        const char* name = open.kept == kInWindow ? open.name : open_names_.data() + open.kept;
        const std::size_t size = open.size;
        const std::string_view element(name, size);
        if (static_cast<std::size_t>(end_ - p_) <= size || !same_name({p_, size}, element)) return Step::Unsupported;
        p_ += size;
        skip_space();
        if (p_ == end_ || *p_ != '>') return Step::Unsupported;
        ++p_;
        open_.pop_back();
        // The handler reads the name before it is dropped.
        handler_.end(element.substr(open.local));
        if (open.kept != kInWindow) open_names_.resize(open.kept);
        return after_event();
    }

    // Appends the attribute value between p_ and `close`, normalized as XML asks: references
    // resolved, each white-space character (a CR LF pair counting as one) read as a space.
    bool attribute_value(const char* close) {
        for (const char* q = p_; q < close;) {
            // Plain characters in one run: most values hold nothing else.
            const char* plain = q;
            while (plain < close && !needs_care(*plain)) ++plain;
            if (plain > q) {
                attributes_.append(q, static_cast<std::size_t>(plain - q));
                q = plain;
                if (q == close) break;
            }
            const char c = *q;
            if (c == '&') {
                if (!reference(q, close, attributes_)) return false;
            } else if (c == '<') {
                return false;
            } else if (c == '\r') {
                attributes_ += ' ';
                if (++q < close && *q == '\n') ++q;
            } else {
                attributes_ += (c == '\t' || c == '\n') ? ' ' : c;
                ++q;
            }
        }
        return true;
    }

    Step start_tag() {
        if (saw_root_ && open_.empty()) return Step::Unsupported;  // a second root element
        std::string_view element = name();
        if (element.empty() || element.size() > UINT32_MAX) return Step::Unsupported;
        const std::size_t local_offset = static_cast<std::size_t>(local_.data() - element.data());
        const std::string_view local = local_;
        attributes_.clear();
        tag_.clear();
        bool self_closing = false;
        for (;;) {
            const char* before = p_;
            skip_space();
            if (p_ == end_) return Step::Unsupported;
            if (*p_ == '>') {
                ++p_;
                break;
            }
            if (*p_ == '/') {
                if (p_ + 1 == end_ || p_[1] != '>') return Step::Unsupported;
                p_ += 2;
                self_closing = true;
                break;
            }
            if (p_ == before) return Step::Unsupported;  // attributes are separated by white space
            std::string_view key = name();
            if (key.empty()) return Step::Unsupported;
            for (const Attribute& seen : tag_) {
                if (same_name(seen.key, key)) return Step::Unsupported;
            }
            const char quote = equals_quote();
            if (!quote) return Step::Unsupported;
            // Most values are plain characters up to their closing quote.
            const char* care = quote == '"' ? first_of<'"', '&', '<', '\r', '\t', '\n'>(p_, end_)
                                            : first_of<'\'', '&', '<', '\r', '\t', '\n'>(p_, end_);
            const char* close = care < end_ && *care == quote ? care : find_byte(care, end_, quote);
            if (!close) return Step::Unsupported;
            if (care == close) {
                tag_.push_back({key, p_, close, kInPlace});
            } else {
                tag_.push_back({key, p_, close, attributes_.size()});
                attributes_.append(p_, static_cast<std::size_t>(care - p_));
                p_ = care;
                if (!attribute_value(close)) return Step::Unsupported;
                attributes_ += '\0';
            }
            p_ = close + 1;
        }
        // The whole tag is read: each name and plain value is ended in place, its NUL written over
        // the byte after it ('=' or white space after a name, the closing quote after a value).
        // Nothing reads those bytes again, and nothing is written before the tag is known whole.
        pointers_.resize(2 * tag_.size() + 1);
        const char** out = pointers_.data();
        for (const Attribute& attribute : tag_) {
            char* key = const_cast<char*>(attribute.key.data());  // in the window, which is writable
            key[attribute.key.size()] = '\0';
            *out++ = key;
            if (attribute.decoded == kInPlace) {
                const_cast<char*>(attribute.close)[0] = '\0';
                *out++ = attribute.begin;
            } else {
                *out++ = attributes_.data() + attribute.decoded;
            }
        }
        *out = nullptr;
        saw_root_ = true;
        handler_.start(local, pointers_.data());
        if (Step step = after_event(); step != Step::Go) return step;
        if (!self_closing) {
            open_.push_back({element.data(), static_cast<std::uint32_t>(element.size()),
                             static_cast<std::uint32_t>(local_offset), kInWindow});
            return Step::Go;
        }
        handler_.end(local);
        return after_event();
    }

    const char* p_ = nullptr;
    const char* end_ = nullptr;
    bool last_ = false;
    bool started_ = false;
    XmlHandler& handler_;
    const std::string& error_;
    const bool& finished_;
    bool saw_root_ = false;
    // The open elements, outermost first. A name is read where it stands in the window until
    // the window moves on; it is then kept in open_names_, one after the other (those kept are
    // always the outermost).
    static constexpr std::size_t kInWindow = SIZE_MAX;
    struct OpenElement {
        const char* name;     // in the window, while not kept
        std::uint32_t size;
        std::uint32_t local;  // where the local part starts
        std::size_t kept;     // where in open_names_, or kInWindow
    };
    std::string open_names_;
    std::vector<OpenElement> open_;
    std::string_view local_;  // of the last name read
    std::string text_;
    // The attributes of the current tag: names in the window, values in the window up to their
    // closing quote or (those with references or white space to normalize) decoded into
    // attributes_, NUL after each.
    static constexpr std::size_t kInPlace = SIZE_MAX;
    struct Attribute {
        std::string_view key;
        const char* begin;
        const char* close;
        std::size_t decoded;  // where in attributes_, or kInPlace
    };
    std::vector<Attribute> tag_;
    std::string attributes_;
    std::vector<const char*> pointers_;
};

// One character at `p` (not plain ASCII text); p moves past it. False when it is not UTF-8 for
// a character XML allows.
bool xml_character(const unsigned char*& p, const unsigned char* end) {
    const unsigned c = *p;
    if (c < 0x80) {
        ++p;
        return c >= 0x20 || c == 0x9 || c == 0xA || c == 0xD;
    }
    std::size_t length;
    std::uint32_t code;
    unsigned low = 0x80, high = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return false;
    }
    if (static_cast<std::size_t>(end - p) < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned b = p[i];
        if (i == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) return false;
        code = (code << 6) | (b & 0x3F);
    }
    p += length;
    return code != 0xFFFE && code != 0xFFFF;
}

// The bytes of `bytes` up to the start of a UTF-8 sequence that they cut short.
std::size_t whole_characters(const char* bytes, std::size_t size) {
    const std::size_t back = size < 3 ? size : 3;
    for (std::size_t i = 1; i <= back; ++i) {
        const auto c = static_cast<unsigned char>(bytes[size - i]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > i ? size - i : size;
    }
    return size;
}

}  // namespace

bool is_xml_text(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (p < end) {
        if (end - p >= 16) {
            // Signed compare: below the space, or 0x80 and up.
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i special = _mm_cmplt_epi8(x, space);
            const __m128i allowed = _mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, cr)));
            const int mask = _mm_movemask_epi8(_mm_andnot_si128(allowed, special));
            if (mask == 0) {
                p += 16;
                continue;
            }
            p += __builtin_ctz(static_cast<unsigned>(mask));
        }
        if (!xml_character(p, end)) return false;
    }
    return true;
}

Result<FastScan> scan_xml_fast(std::string_view xml, XmlHandler& handler, std::string_view part) {
    MemorySource source(xml);
    return scan_xml_fast(source, handler, part);
}

Result<FastScan> scan_xml_fast(ByteSource& part_source, XmlHandler& handler, std::string_view part) {
    // A large part is inflated on a second thread while it is scanned.
    std::optional<ReadAhead> ahead;
    if (!part_source.in_memory() && part_source.size() >= ReadAhead::worth_it_from()) ahead.emplace(part_source);
    ByteSource& source = ahead ? static_cast<ByteSource&>(*ahead) : part_source;
    handler.parser_ = nullptr;
    handler.error_.clear();
    handler.finished_early_ = false;
    Scanner scanner(handler, handler.error_, handler.finished_early_);
    PieceBuffer buffer;
    std::size_t consumed = 0;
    std::size_t checked = 0;  // of the buffer: bytes known to be XML text
    for (;;) {
        auto more = buffer.refill(source, consumed);
        if (!more) return fail(more.error());
        checked -= consumed;
        const bool last = !*more;
        char* data = buffer.data();
        // A character cut at the end of the piece is checked once the rest of it has come.
        const std::size_t upto = last ? buffer.size() : checked + whole_characters(data + checked, buffer.size() - checked);
        if (!is_xml_text({data + checked, upto - checked})) return FastScan::Unsupported;
        checked = upto;
        scanner.window(data, data + checked, last);
        const Step step = scanner.run();
        consumed = static_cast<std::size_t>(scanner.position() - data);
        if (step == Step::More) continue;
        if (step == Step::Unsupported && handler.error_.empty() && !handler.finished_early_) return FastScan::Unsupported;
        // Damage further on in the part outweighs what the scan made of the part so far.
        if (auto rest = drain(source); !rest) return fail(rest.error());
        if (!handler.error_.empty()) return fail(std::string(part) + ": " + handler.error_);
        return FastScan::Done;
    }
}

}  // namespace colvane
