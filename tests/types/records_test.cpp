/*
 * Checks how JSON from outside is decoded into FileConfig and ExportSettings records, and how a
 * ParsedFileMeta is written back as JSON. Two functions build a complete, valid object for each
 * record; the tests decode it as it is, or change a few members of a new copy first, so that a
 * refusal can only come from the change. Many refusals are compared as whole strings, so the
 * wording of the decoders' errors is fixed here too. A new required member has to be added to the
 * matching JSON function, or nearly every decoding test fails.
 */
#include <gtest/gtest.h>

#include "types/export_settings.h"
#include "types/file_config.h"
#include "types/parsed_file_meta.h"
#include "failure_of.h"

namespace colvane {
namespace {

using testing::failure_of;

// Leaves out `encoding` and `delimiter`, so the same object also serves as the "absent" case for
// both. The text is parsed anew on each call, so a test may change its copy freely.
Json file_config_json() {
    return Json::parse(R"({"path": "/tmp/a.csv", "sheetIndex": 2, "headerRow": 1, "columnMap": {"a": "b"},
                           "skipEmptyRows": true, "excludedColumns": ["x", "y"]})");
}

// Sets `joinMatchedOnly` and `strictColumnOrder` to true, the opposite of their defaults, so that
// decoding them proves they were read. The four later options are left out on purpose;
// LaterOptionsAreOffWhenAbsent relies on that.
Json export_settings_json() {
    return Json::parse(R"({"outputPath": "/tmp/out.csv", "format": "csv", "includeHeader": true,
        "deduplicate": false, "mergeDirection": "vertical", "keepUnmatched": true,
        "selectedUnmatchedColumns": ["City"], "renameDuplicates": false, "skipDuplicateColumns": true,
        "joinColumns": ["ID"], "joinMatchedOnly": true, "columnOrder": ["B", "A"], "strictColumnOrder": true})");
}

TEST(FileConfigDecoding, DecodesEveryMember) {
    auto config = decode_file_config(file_config_json());
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->path, "/tmp/a.csv");
    EXPECT_EQ(config->sheetIndex, 2u);
    EXPECT_EQ(config->headerRow, 1u);
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(config->columnMap, (std::map<std::string, std::string>{{"a", "b"}}));
    EXPECT_TRUE(config->skipEmptyRows);
    EXPECT_EQ(config->excludedColumns, (std::vector<std::string>{"x", "y"}));
}

// An empty `columnMap` is a valid value, while a missing one is refused in
// RefusesWrongOrMissingMembers. `direction` stands for any member the decoder does not know.
TEST(FileConfigDecoding, IgnoresUnknownMembersAndAcceptsEmptyMap) {
    Json v = file_config_json();
    v["direction"] = "sideways";
    v["columnMap"] = Json::object();
    auto config = decode_file_config(v);
    ASSERT_TRUE(config) << config.error();
    EXPECT_TRUE(config->columnMap.empty());
}

TEST(FileConfigDecoding, EncodingIsOptionalAndOneOfFourNames) {
    auto absent = decode_file_config(file_config_json());
    ASSERT_TRUE(absent) << absent.error();
    // Without the member the result is ByMark, which none of the four names below selects.
    EXPECT_EQ(absent->encoding, TextEncoding::ByMark);
    const std::pair<const char*, TextEncoding> names[] = {{"windows-1252", TextEncoding::Windows1252},
                                                          {"latin-1", TextEncoding::Latin1},
                                                          {"utf-16le", TextEncoding::Utf16Le},
                                                          {"utf-16be", TextEncoding::Utf16Be}};
    for (const auto& [name, encoding] : names) {
        Json v = file_config_json();
        v["encoding"] = name;
        auto config = decode_file_config(v);
        ASSERT_TRUE(config) << config.error();
        EXPECT_EQ(config->encoding, encoding) << name;
    }
    // Names must match exactly, so a capital W is refused, and so is `utf-8`, which is not one of
    // the four. Null is a wrong value here, not another way of leaving the member out.
    for (const Json& wrong : {Json("Windows-1252"), Json("utf-8"), Json(""), Json(nullptr), Json(1252)}) {
        Json v = file_config_json();
        v["encoding"] = wrong;
        EXPECT_FALSE(decode_file_config(v).has_value()) << wrong.dump();
    }
}

TEST(FileConfigDecoding, DelimiterIsOptionalAndOneAsciiCharacter) {
    auto absent = decode_file_config(file_config_json());
    ASSERT_TRUE(absent) << absent.error();
    EXPECT_EQ(absent->delimiter, std::nullopt);
    for (const char* named : {",", ";", "\t", "|", "#", " "}) {
        Json v = file_config_json();
        v["delimiter"] = named;
        auto config = decode_file_config(v);
        ASSERT_TRUE(config) << config.error();
        // The record holds one character rather than a string, so it is compared with the first
        // character of the name.
        EXPECT_EQ(config->delimiter, named[0]) << named;
    }
    // U+00A6 is a single character but not an ASCII one, so counting characters alone would not be
    // enough to refuse it. 44 is the ASCII code of a comma, yet a number is not taken as a
    // character.
    for (const Json& wrong : {Json(""), Json(",;"), Json("\""), Json("\n"), Json("\u00a6"), Json(nullptr), Json(44)}) {
        Json v = file_config_json();
        v["delimiter"] = wrong;
        EXPECT_FALSE(decode_file_config(v).has_value()) << wrong.dump();
    }
    // The message quotes the refused value as JSON text, so a lone quote appears in it with a
    // backslash and its own surrounding quotes.
    Json quote = file_config_json();
    quote["delimiter"] = "\"";
    EXPECT_EQ(failure_of(decode_file_config(quote)),
              "invalid delimiter \"\\\"\", expected one ASCII character other than a quote or a line break");
}

// Each row: a member replaced (or removed, when the value is absent) and the reason expected.
struct MemberCase {
    const char* key;
    // No value erases the member, while a Json null stores null in it. The two give different
    // errors: "missing field" for the first, "invalid type: null" for the second.
    std::optional<Json> value;
    const char* reason;
};

// Types are not converted into each other: 0.0 is refused as an index although it is whole, and 1
// is not true. 18446744073709551616 is 2^64, one more than a u64 holds, so the JSON parser already
// turns it into a floating point number and the error names that type.
TEST(FileConfigDecoding, RefusesWrongOrMissingMembers) {
    const std::vector<MemberCase> cases = {
        {"columnMap", std::nullopt, "missing field `columnMap`"},
        {"columnMap", Json(nullptr), "invalid type: null, expected a map"},
        {"columnMap", Json::parse(R"({"a": 1})"), "invalid type: integer `1`, expected a string"},
        {"path", Json(5), "invalid type: integer `5`, expected a string"},
        {"sheetIndex", Json(0.0), "invalid type: floating point `0.0`, expected u64"},
        {"sheetIndex", Json(-1), "invalid value: integer `-1`, expected u64"},
        {"sheetIndex", Json::parse("18446744073709551616"), "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
        {"headerRow", Json("1"), "invalid type: string \"1\", expected u64"},
        {"skipEmptyRows", Json(1), "invalid type: integer `1`, expected a boolean"},
        {"skipEmptyRows", Json(nullptr), "invalid type: null, expected a boolean"},
        {"excludedColumns", Json::parse(R"(["a", 2])"), "invalid type: integer `2`, expected a string"},
        {"excludedColumns", Json("a"), "invalid type: string \"a\", expected a sequence"},
    };
    for (const auto& c : cases) {
        // Each row starts from a new valid object, so the changes of earlier rows cannot cause
        // this row's error.
        Json v = file_config_json();
        if (c.value) v[c.key] = *c.value; else v.erase(c.key);
        auto config = decode_file_config(v);
        ASSERT_FALSE(config) << c.key;
        EXPECT_EQ(config.error(), c.reason) << c.key;
    }
}

TEST(FileConfigDecoding, AcceptsLargestUnsignedAndRefusesNonObjects) {
    Json v = file_config_json();
    // This is 2^64 - 1, the largest u64. A double cannot hold it and would round it to 2^64, so
    // the exact comparison below shows that the number stays an integer all the way.
    v["sheetIndex"] = Json::parse("18446744073709551615");
    auto config = decode_file_config(v);
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->sheetIndex, 18446744073709551615ull);

    EXPECT_EQ(failure_of(decode_file_config(Json::array())), "invalid type: sequence, expected struct FileConfig");
    EXPECT_EQ(failure_of(decode_file_config_list(Json::object())), "invalid type: map, expected a sequence");
}

TEST(ExportSettingsDecoding, DecodesEveryMember) {
    auto s = decode_export_settings(export_settings_json());
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->outputPath, "/tmp/out.csv");
    EXPECT_EQ(s->format, "csv");
    EXPECT_TRUE(s->includeHeader);
    EXPECT_FALSE(s->deduplicate);
    EXPECT_EQ(s->mergeDirection, "vertical");
    EXPECT_TRUE(s->keepUnmatched);
    EXPECT_EQ(s->selectedUnmatchedColumns, std::vector<std::string>{"City"});
    EXPECT_FALSE(s->renameDuplicates);
    EXPECT_TRUE(s->skipDuplicateColumns);
    EXPECT_EQ(s->joinColumns, std::vector<std::string>{"ID"});
    EXPECT_TRUE(s->joinMatchedOnly);
    EXPECT_EQ(s->columnOrder, (std::vector<std::string>{"B", "A"}));
    EXPECT_TRUE(s->strictColumnOrder);
}

// Of the thirteen members in export_settings_json, two may be left out and then read as false. The
// other eleven are listed in the loop below, and the error for each must name the missing one.
TEST(ExportSettingsDecoding, OnlyTwoMembersHaveDefaults) {
    Json v = export_settings_json();
    v.erase("joinMatchedOnly");
    v.erase("strictColumnOrder");
    auto s = decode_export_settings(v);
    ASSERT_TRUE(s) << s.error();
    EXPECT_FALSE(s->joinMatchedOnly);
    EXPECT_FALSE(s->strictColumnOrder);

    // null is not "absent", not even for the members with a default
    v["joinMatchedOnly"] = nullptr;
    EXPECT_EQ(failure_of(decode_export_settings(v)), "invalid type: null, expected a boolean");

    for (const char* key : {"outputPath", "format", "includeHeader", "deduplicate", "mergeDirection", "keepUnmatched",
                            "selectedUnmatchedColumns", "renameDuplicates", "skipDuplicateColumns", "joinColumns",
                            "columnOrder"}) {
        Json missing = export_settings_json();
        missing.erase(key);
        auto decoded = decode_export_settings(missing);
        ASSERT_FALSE(decoded) << key;
        EXPECT_EQ(decoded.error(), std::string("missing field `") + key + "`");
    }
}

// These four options may be missing from the settings, and then change nothing: three flags read
// as false and `keepColumns` holds no list.
TEST(ExportSettingsDecoding, LaterOptionsAreOffWhenAbsent) {
    auto absent = decode_export_settings(export_settings_json());
    ASSERT_TRUE(absent) << absent.error();
    EXPECT_FALSE(absent->addSourceColumn);
    EXPECT_FALSE(absent->numbersAsNumbers);
    EXPECT_FALSE(absent->splitSheets);
    EXPECT_FALSE(absent->keepColumns.has_value());

    Json v = export_settings_json();
    v["addSourceColumn"] = true;
    v["numbersAsNumbers"] = true;
    v["splitSheets"] = true;
    v["keepColumns"] = Json::array();
    auto given = decode_export_settings(v);
    ASSERT_TRUE(given) << given.error();
    EXPECT_TRUE(given->addSourceColumn);
    EXPECT_TRUE(given->numbersAsNumbers);
    EXPECT_TRUE(given->splitSheets);
    // An empty list keeps no column, which is not the same as no list.
    EXPECT_EQ(given->keepColumns, std::optional<std::vector<std::string>>(std::vector<std::string>{}));

    // Null is refused here too, so a sender that wants no column list has to leave the member out.
    v["keepColumns"] = nullptr;
    EXPECT_EQ(failure_of(decode_export_settings(v)), "invalid type: null, expected a sequence");

    for (const char* key : {"addSourceColumn", "numbersAsNumbers", "splitSheets"}) {
        Json wrong = export_settings_json();
        wrong[key] = "yes";
        EXPECT_EQ(failure_of(decode_export_settings(wrong)), "invalid type: string \"yes\", expected a boolean") << key;
    }
}

// Comparing the text, not the parsed value, also fixes the order of the members. The preview rows
// have one and three cells against two columns, which shows that rows are written as they are,
// neither padded nor cut.
TEST(ParsedFileMetaEncoding, WritesSevenMembersInOrder) {
    ParsedFileMeta meta{"/d/a.csv", "a.csv", "csv", {"Sheet1"}, 11, {"x", "y"}, {{"1"}, {"2", "3", "4"}}};
    EXPECT_EQ(encode_parsed_file_meta(meta).dump(),
              R"({"path":"/d/a.csv","filename":"a.csv","format":"csv","sheets":["Sheet1"],"rowCount":11,)"
              R"("columns":["x","y"],"previewRows":[["1"],["2","3","4"]]})");
}

}  // namespace
}  // namespace colvane
