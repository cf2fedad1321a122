/*
 * Turns single-byte text into UTF-8 through a table of 256 forms. open() fills the table by
 * passing each byte value through iconv once; decode() only reads it and carries nothing from one
 * part to the next, so a text may be cut at any byte.
 */
#include "parse/single_byte_decoder.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "parse/os_error.h"

namespace colvane {

Result<SingleByteDecoder> SingleByteDecoder::open(TextEncoding encoding) {
    const char* charset = encoding == TextEncoding::Windows1252 ? "WINDOWS-1252" : "ISO-8859-1";
    SingleByteDecoder decoder(std::string(text_encoding_label(encoding)) + " decode error: ");
    iconv_t converter = ::iconv_open("UTF-8", charset);
    if (converter == reinterpret_cast<iconv_t>(-1)) return fail(decoder.label_ + os_error_text(errno));
    for (unsigned b = 0; b < 256; ++b) {
        char byte = static_cast<char>(b);
        char* in = &byte;
        std::size_t in_left = 1;
        Form& form = decoder.forms_[b];
        char* out = form.bytes;
        std::size_t out_left = kMaxGrowth;
        if (::iconv(converter, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
            // Saved at once, because iconv_close may change errno.
            const int error = errno;
            if (error == EILSEQ) continue;  // no character
            ::iconv_close(converter);
            return fail(decoder.label_ + os_error_text(error));
        }
        // out_left counts down from 3: 0xE9 becomes 0xC3 0xA9, which leaves 1 and gives size 2.
        form.size = static_cast<std::uint8_t>(kMaxGrowth - out_left);
    }
    ::iconv_close(converter);
    return decoder;
}

Result<char*> SingleByteDecoder::decode(std::string_view bytes, std::uint64_t offset, char* out) const {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        // Plain ASCII, most of most files, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, p, 8);
            // A high bit in any of the eight bytes stops the fast copy. One byte then goes through
            // the table and the fast copy is tried again; a tail shorter than eight also takes the
            // table.
            if ((eight & 0x8080808080808080ull) != 0) break;
            std::memcpy(out, p, 8);
            p += 8;
            out += 8;
        }
        if (p == end) break;
        const Form& form = forms_[static_cast<unsigned char>(*p)];
        if (form.size == 0) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(*p));
            return fail(label_ + "byte " + byte + " at offset " + std::to_string(offset + (p - bytes.data())) +
                        " stands for no character");
        }
        // Each byte has room for the longest form: the whole of it may be written.
        std::memcpy(out, form.bytes, kMaxGrowth);
        // Moves on by the real size only, so the next write covers the spare bytes of a shorter
        // form.
        out += form.size;
        ++p;
    }
    return out;
}

}  // namespace colvane
