#pragma once
// BIFF records of an XLS workbook stream, and the string forms they carry.
//
// A record is a 16-bit type, a 16-bit length and that many bytes. BIFF8 strings are a character
// count, a flags byte (bit 0: two bytes per character, UTF-16LE; else one byte, Latin-1) and the
// characters; BIFF5 strings are bytes in the workbook's code page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/text_arena.h"
#include "types/result.h"

namespace colvane {

namespace biff {
inline constexpr std::uint16_t kFormula = 0x0006;
inline constexpr std::uint16_t kEof = 0x000A;
inline constexpr std::uint16_t kFilePass = 0x002F;
inline constexpr std::uint16_t kContinue = 0x003C;
inline constexpr std::uint16_t kCodePage = 0x0042;
inline constexpr std::uint16_t kBoundSheet = 0x0085;
inline constexpr std::uint16_t kMulRk = 0x00BD;
inline constexpr std::uint16_t kRString = 0x00D6;
inline constexpr std::uint16_t kXf = 0x00E0;
inline constexpr std::uint16_t kSst = 0x00FC;
inline constexpr std::uint16_t kLabelSst = 0x00FD;
inline constexpr std::uint16_t kNumber = 0x0203;
inline constexpr std::uint16_t kLabel = 0x0204;
inline constexpr std::uint16_t kBoolErr = 0x0205;
inline constexpr std::uint16_t kString = 0x0207;
inline constexpr std::uint16_t kRk = 0x027E;
inline constexpr std::uint16_t kFormat = 0x041E;
inline constexpr std::uint16_t kBof = 0x0809;
}  // namespace biff

struct BiffRecord {
    std::uint16_t type = 0;
    std::string_view data;
    std::size_t offset = 0;  // of the record header in the stream
};

// Walks the records of a stream from `offset`.
class BiffCursor {
public:
    BiffCursor(std::string_view stream, std::size_t offset) : stream_(stream), offset_(offset) {}
    // The next record, nothing at the end of the stream, or a failure for a record cut short.
    Result<std::optional<BiffRecord>> next();
    // The type of the record that next() would return, if any.
    std::optional<std::uint16_t> peek_type() const;

private:
    std::string_view stream_;
    std::size_t offset_;
};

std::uint16_t read_u16(std::string_view data, std::size_t at);
std::uint32_t read_u32(std::string_view data, std::size_t at);
double read_f64(std::string_view data, std::size_t at);

// The value of an RK number: an integer or a double (the x100 flag divides by 100).
struct RkValue {
    bool is_integer = false;
    std::int64_t integer = 0;
    double number = 0;
};
RkValue decode_rk(std::uint32_t rk);

// Appends UTF-8 text: `bytes` as UTF-16LE when `wide`, else as characters of the code page
// (BIFF5 names it in its CODEPAGE record; BIFF8 strings that are not wide pass 1252).
void append_biff_chars(std::string& out, std::string_view bytes, bool wide, std::uint16_t code_page = 1252);

// A BIFF8 string with a 16-bit (`long_count`) or 8-bit count at `at`; advances `at` past it.
Result<std::string> read_biff8_string(std::string_view data, std::size_t& at, bool long_count);
// A BIFF5 string: 16-bit or 8-bit count and code-page bytes.
Result<std::string> read_biff5_string(std::string_view data, std::size_t& at, bool long_count, std::uint16_t code_page);

// The string of a BIFF8 LABEL record at `at`: a 16-bit count, then the flags byte and the
// characters, or (as some writers leave the flags byte out) exactly `count` single-byte characters.
Result<std::string> read_biff8_label(std::string_view data, std::size_t at);
// A BIFF8 string with a 16-bit count that may go on in CONTINUE records (`segments`: the record's
// data, then each CONTINUE record's); each continuation opens with a flags byte of its own.
Result<std::string> read_continued_biff8_string(const std::vector<std::string_view>& segments);

// The SST record and the CONTINUE records after it, as the strings they hold (stored in
// `arena`). The declared count is checked against the bytes actually present.
Result<std::vector<std::string_view>> read_sst(const std::vector<std::string_view>& segments, TextArena& arena);

}  // namespace colvane
