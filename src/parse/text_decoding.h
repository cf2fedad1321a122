#pragma once
// Turning a delimited file's bytes into text, and choosing its field separator.
#include <optional>
#include <string_view>

#include "parse/text_buffer.h"
#include "types/result.h"
#include "types/text_encoding.h"

namespace colvane {

// Reads the whole file and decodes it by its byte-order mark: UTF-16 LE (FF FE), UTF-16 BE
// (FE FF), UTF-8 with mark (EF BB BF, dropped) or else UTF-8. Decoding is strict; the error is
// the final, user-facing message. A named `encoding` is used instead (a mark of that encoding at
// the start is dropped); Windows-1252 and Latin-1 go through iconv.
Result<DecodedText> read_file_to_string(std::string_view path, TextEncoding encoding = TextEncoding::ByMark);

// Decodes bytes already in memory exactly as read_file_to_string decodes a file's content.
Result<DecodedText> decode_text(std::shared_ptr<TextBuffer> bytes, TextEncoding encoding = TextEncoding::ByMark);

// True when `bytes` read as plain Windows-1252 text: every byte stands for a character of that
// code page, and no byte is a control character other than tab, line feed, form feed and carriage
// return (binary files, and UTF-16 text without its mark, hold NUL bytes).
bool reads_as_windows_1252_text(std::string_view bytes);

// The encoding to suggest for a text file that UTF-8 refuses: Windows-1252 when its bytes read as
// that code page's text. Nothing for a file that decodes by its mark (UTF-8, or a UTF-16 or UTF-8
// byte-order mark), for one that fits no code page, and for one that cannot be read.
std::optional<TextEncoding> suggest_text_encoding(std::string_view path);

// The separator of the first line of `text`: tab, semicolon, comma or pipe (see detect_delimiter).
char detect_delimiter_in(std::string_view text);

// Reads and decodes the file, and picks the separator from its first line: a pipe when pipes
// outnumber each of the others; else tab when tabs are at least as many as commas and as
// semicolons; else semicolon when semicolons outnumber commas; else comma. Never fails: a file
// that cannot be read or decoded yields tab.
char detect_delimiter(std::string_view path, TextEncoding encoding = TextEncoding::ByMark);

}  // namespace colvane
