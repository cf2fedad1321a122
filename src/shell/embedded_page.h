#pragma once
// The built page, stored inside the program: every file Brotli-compressed at build time by
// tools/embed_page and served from memory. Nothing of the page is read from disk at run time.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "types/result.h"

namespace colvane {

struct EmbeddedFile {
    std::string_view path;          // relative to the page root, "/"-separated: "index.html"
    std::string_view content_type;  // sent with the file
    const unsigned char* data;      // Brotli stream
    std::size_t size;               // bytes of the Brotli stream
    std::size_t original_size;      // bytes once decompressed
};

// The files of the page in path order (generated at build time).
std::span<const EmbeddedFile> embedded_page();

// The file served for `path` (a leading "/" is ignored; the root is "index.html"), or nothing.
const EmbeddedFile* find_page_file(std::span<const EmbeddedFile> page, std::string_view path);

// The decompressed content of one file.
Result<std::string> decompress(const EmbeddedFile& file);

}  // namespace colvane
