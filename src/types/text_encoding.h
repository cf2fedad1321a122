#pragma once
// The encoding a text file is read in when the user names one (FileConfig's `encoding`). Without
// one, the byte-order mark decides and UTF-8 is the rule.
#include <optional>
#include <string>
#include <string_view>

#include "types/json.h"
#include "types/result.h"

namespace colvane {

enum class TextEncoding { ByMark, Windows1252, Latin1, Utf16Le, Utf16Be };

// "windows-1252", "latin-1", "utf-16le" or "utf-16be"; nothing for another name.
std::optional<TextEncoding> text_encoding_named(std::string_view name);

// The name of the JSON member for `encoding` (empty for ByMark).
std::string_view text_encoding_name(TextEncoding encoding);

// The JSON member: one of the names above. ByMark is never written; it is the absent member.
Result<TextEncoding> decode_text_encoding(const Json& value);

// How the messages name an encoding: "Windows-1252", "Latin-1", "UTF-16 LE", "UTF-16 BE".
std::string_view text_encoding_label(TextEncoding encoding);

}  // namespace colvane
