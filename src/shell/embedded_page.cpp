/*
 * Looks up a request path in the table of embedded files and unpacks the entry found. The lookup
 * scans linearly and returns a pointer into the caller's table; decompress then builds a string of
 * its own.
 */
#include "shell/embedded_page.h"

#include <brotli/decode.h>

#include <algorithm>

namespace colvane {

const EmbeddedFile* find_page_file(std::span<const EmbeddedFile> page, std::string_view path) {
    while (path.starts_with('/')) path.remove_prefix(1);
    if (path.empty()) path = "index.html";
    auto it = std::find_if(page.begin(), page.end(), [&](const EmbeddedFile& f) { return f.path == path; });
    return it == page.end() ? nullptr : &*it;
}

Result<std::string> decompress(const EmbeddedFile& file) {
    std::string out(file.original_size, '\0');
    // Holds the buffer's room going in and the bytes written coming out, so a stream that unpacks
    // too short is caught below.
    std::size_t decoded = out.size();
    auto status = BrotliDecoderDecompress(file.size, file.data, &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.original_size) {
        return fail("the embedded file " + std::string(file.path) + " is damaged");
    }
    return out;
}

}  // namespace colvane
