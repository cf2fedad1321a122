#include "parse/workbook/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <string>

#include "parse/utf8.h"

namespace colvane {
namespace {

// Windows-1252 characters 0x80 to 0x9F (0 for the unassigned ones).
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void append_cp1252(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        std::uint32_t code = byte;
        if (byte >= 0x80 && byte < 0xA0 && kCp1252High[byte - 0x80] != 0) code = kCp1252High[byte - 0x80];
        append_utf8(out, code);
    }
}

void append_latin1(std::string& out, std::string_view bytes) {
    for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
}

// The converter's name for a Windows code page number, or "" for those read here.
std::string iconv_name(std::uint16_t code_page) {
    switch (code_page) {
        case 367: return "ASCII";
        case 1252:
        case 32769: return "";  // Windows-1252 (32769 is Excel's own number for it)
        case 10000:
        case 32768: return "MAC";  // Mac Roman
        case 10007: return "MAC-CYRILLIC";
        case 10029: return "MAC-CENTRALEUROPE";
        default: return "CP" + std::to_string(code_page);
    }
}

// One converter per code page for this thread, opened on first use.
class Converter {
public:
    explicit Converter(std::uint16_t code_page) : code_page_(code_page) {
        std::string name = iconv_name(code_page);
        if (!name.empty()) handle_ = iconv_open("UTF-8", name.c_str());
    }
    ~Converter() {
        if (usable()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::uint16_t code_page() const { return code_page_; }
    bool usable() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    void append(std::string& out, std::string_view bytes) {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
        char* in = const_cast<char*>(bytes.data());
        std::size_t in_left = bytes.size();
        char buffer[1024];
        while (in_left > 0) {
            char* next = buffer;
            std::size_t room = sizeof buffer;
            std::size_t done = iconv(handle_, &in, &in_left, &next, &room);
            out.append(buffer, static_cast<std::size_t>(next - buffer));
            if (done != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) continue;
            // A byte the code page does not define, or a sequence cut off at the end.
            out += "\xEF\xBF\xBD";
            ++in;
            --in_left;
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
    }

private:
    std::uint16_t code_page_;
    iconv_t handle_ = reinterpret_cast<iconv_t>(-1);
};

}  // namespace

void append_code_page_text(std::string& out, std::string_view bytes, std::uint16_t code_page) {
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        out.append(bytes);
        return;
    }
    if (iconv_name(code_page).empty()) return append_cp1252(out, bytes);
    thread_local std::unique_ptr<Converter> converter;
    if (!converter || converter->code_page() != code_page) converter = std::make_unique<Converter>(code_page);
    if (!converter->usable()) return append_latin1(out, bytes);
    converter->append(out, bytes);
}

}  // namespace colvane
