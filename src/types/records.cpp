/*
 * Converts the records that cross between page and core: file and export settings are decoded from
 * JSON, file metadata is encoded to it. Each record decoder first makes sure it has an object,
 * then fills the record member by member through TRY_MEMBER, which leaves the function at the
 * first failure. The order of those lines therefore decides which reason is given when several
 * members are bad. A record is returned only once all its members have been decoded.
 */
#include "types/export_settings.h"
#include "types/file_config.h"
#include "types/json_decode.h"
#include "types/parsed_file_meta.h"

namespace colvane {

namespace {
// Without this check an array would be reported as "missing field `path`", since find on a value
// that is not an object finds nothing.
Result<void> expect_object(const Json& value, const char* what) {
    if (!value.is_object()) return fail("invalid type: " + describe_json(value) + ", expected " + what);
    return {};
}
}  // namespace

// Each TRY_MEMBER reads one member into the record and returns the first failure.
#define TRY_MEMBER(record, field, expr)      \
    do {                                     \
        auto decoded_ = (expr);              \
        if (!decoded_) return fail(std::move(decoded_).error()); \
        (record).field = std::move(*decoded_); \
    } while (0)

Result<FileConfig> decode_file_config(const Json& v) {
    if (auto ok = expect_object(v, "struct FileConfig"); !ok) return fail(ok.error());
    FileConfig c;
    TRY_MEMBER(c, path, decode_member<std::string>(v, "path", decode_path));
    TRY_MEMBER(c, sheetIndex, decode_member<std::uint64_t>(v, "sheetIndex", decode_u64));
    TRY_MEMBER(c, headerRow, decode_member<std::uint64_t>(v, "headerRow", decode_u64));
    // The extra parentheses keep the comma between the map's template arguments from splitting the
    // macro's argument.
    TRY_MEMBER(c, columnMap, (decode_member<std::map<std::string, std::string>>(v, "columnMap", decode_string_map)));
    TRY_MEMBER(c, skipEmptyRows, decode_member<bool>(v, "skipEmptyRows", decode_bool));
    TRY_MEMBER(c, excludedColumns, decode_member<std::vector<std::string>>(v, "excludedColumns", decode_string_list));
    // The fallback serves only an absent member; a null still reaches the decoder and is refused
    // as not being a string.
    TRY_MEMBER(c, encoding, decode_member_or<TextEncoding>(v, "encoding", TextEncoding::ByMark, decode_text_encoding));
    TRY_MEMBER(c, delimiter,
               (decode_member_or<std::optional<char>>(v, "delimiter", std::nullopt,
                                                     [](const Json& j) -> Result<std::optional<char>> {
                                                         // Lifts the decoded char into an optional, the type
                                                         // the fallback needs: ";" gives an optional holding
                                                         // ';', an absent member gives nullopt, and ";;"
                                                         // fails.
                                                         auto d = decode_delimiter(j);
                                                         if (!d) return fail(std::move(d).error());
                                                         return *d;
                                                     })));
    return c;
}

Result<std::vector<FileConfig>> decode_file_config_list(const Json& v) {
    if (!v.is_array()) return fail("invalid type: " + describe_json(v) + ", expected a sequence");
    std::vector<FileConfig> out;
    out.reserve(v.size());
    for (const Json& item : v) {
        auto c = decode_file_config(item);
        // One bad entry refuses the whole list, and the reason does not say which entry it was. An
        // empty array gives an empty list.
        if (!c) return fail(std::move(c).error());
        out.push_back(std::move(*c));
    }
    return out;
}

Result<ExportSettings> decode_export_settings(const Json& v) {
    if (auto ok = expect_object(v, "struct ExportSettings"); !ok) return fail(ok.error());
    using Strings = std::vector<std::string>;
    ExportSettings s;
    TRY_MEMBER(s, outputPath, decode_member<std::string>(v, "outputPath", decode_path));
    // Any string passes here, as it does for mergeDirection; neither is checked against the known
    // words while decoding.
    TRY_MEMBER(s, format, decode_member<std::string>(v, "format", decode_string));
    TRY_MEMBER(s, includeHeader, decode_member<bool>(v, "includeHeader", decode_bool));
    TRY_MEMBER(s, deduplicate, decode_member<bool>(v, "deduplicate", decode_bool));
    TRY_MEMBER(s, mergeDirection, decode_member<std::string>(v, "mergeDirection", decode_string));
    TRY_MEMBER(s, keepUnmatched, decode_member<bool>(v, "keepUnmatched", decode_bool));
    TRY_MEMBER(s, selectedUnmatchedColumns, decode_member<Strings>(v, "selectedUnmatchedColumns", decode_string_list));
    TRY_MEMBER(s, renameDuplicates, decode_member<bool>(v, "renameDuplicates", decode_bool));
    TRY_MEMBER(s, skipDuplicateColumns, decode_member<bool>(v, "skipDuplicateColumns", decode_bool));
    TRY_MEMBER(s, joinColumns, decode_member<Strings>(v, "joinColumns", decode_string_list));
    TRY_MEMBER(s, joinMatchedOnly, decode_member_or<bool>(v, "joinMatchedOnly", false, decode_bool));
    TRY_MEMBER(s, columnOrder, decode_member<Strings>(v, "columnOrder", decode_string_list));
    TRY_MEMBER(s, strictColumnOrder, decode_member_or<bool>(v, "strictColumnOrder", false, decode_bool));
    TRY_MEMBER(s, addSourceColumn, decode_member_or<bool>(v, "addSourceColumn", false, decode_bool));
    TRY_MEMBER(s, numbersAsNumbers, decode_member_or<bool>(v, "numbersAsNumbers", false, decode_bool));
    // Absent and empty stay distinct: without the member keepColumns remains nullopt, while []
    // gives an optional holding an empty list. A null counts as present and fails in
    // decode_string_list.
    if (v.contains("keepColumns")) {
        TRY_MEMBER(s, keepColumns, decode_member<Strings>(v, "keepColumns", decode_string_list));
    }
    TRY_MEMBER(s, splitSheets, decode_member_or<bool>(v, "splitSheets", false, decode_bool));
    return s;
}

#undef TRY_MEMBER

// The JSON type keeps insertion order, so the order of these assignments is the order in the
// written text. Empty vectors are written as [], not left out.
Json encode_parsed_file_meta(const ParsedFileMeta& m) {
    Json out = Json::object();
    out["path"] = m.path;
    out["filename"] = m.filename;
    out["format"] = m.format;
    out["sheets"] = m.sheets;
    out["rowCount"] = m.rowCount;
    out["columns"] = m.columns;
    out["previewRows"] = m.previewRows;
    return out;
}

}  // namespace colvane
