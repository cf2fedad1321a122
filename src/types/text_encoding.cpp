/*
 * One table ties each encoding's JSON name, enum value and message label together, and the lookups
 * in both directions scan it. A new encoding needs a row here and its name in the reason given by
 * decode_text_encoding, which spells the names out.
 */
#include "types/text_encoding.h"

#include "types/json_decode.h"

namespace colvane {

namespace {
struct Named {
    std::string_view name;
    TextEncoding encoding;
    std::string_view label;
};
// ByMark has no row, so text_encoding_name answers it with an empty view and text_encoding_label
// with "UTF-8". The views point at literals and stay valid after return.
constexpr Named kEncodings[] = {
    {"windows-1252", TextEncoding::Windows1252, "Windows-1252"},
    {"latin-1", TextEncoding::Latin1, "Latin-1"},
    {"utf-16le", TextEncoding::Utf16Le, "UTF-16 LE"},
    {"utf-16be", TextEncoding::Utf16Be, "UTF-16 BE"},
};
}  // namespace

std::optional<TextEncoding> text_encoding_named(std::string_view name) {
    for (const Named& named : kEncodings) {
        // Compared exactly: "UTF-16LE" finds nothing.
        if (named.name == name) return named.encoding;
    }
    return std::nullopt;
}

std::string_view text_encoding_name(TextEncoding encoding) {
    for (const Named& named : kEncodings) {
        if (named.encoding == encoding) return named.name;
    }
    return {};
}

Result<TextEncoding> decode_text_encoding(const Json& value) {
    auto name = decode_string(value);
    if (!name) return fail(std::move(name).error());
    if (auto encoding = text_encoding_named(*name)) return *encoding;
    return fail("unknown encoding " + value.dump() +
                ", expected \"windows-1252\", \"latin-1\", \"utf-16le\" or \"utf-16be\"");
}

std::string_view text_encoding_label(TextEncoding encoding) {
    for (const Named& named : kEncodings) {
        if (named.encoding == encoding) return named.label;
    }
    return "UTF-8";
}

}  // namespace colvane
