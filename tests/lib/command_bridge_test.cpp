// The command table's machinery: argument decoding in order, the failure frame, answers.
#include <gtest/gtest.h>

#include <array>
#include <new>
#include <stdexcept>

#include "lib/command.h"
#include "types/json_text.h"

namespace colvane {
namespace {

// Runs commands by name with JSON argument text against a small table of its own and compares
// answers and error texts exactly. Each table entry ties argument types and keys to a handler; the
// arguments are decoded in table order, and the handler runs once all of them are good. This
// counter is shared by the tests and raised by echo_path and all_kinds, so a test that checks it
// sets it to 0 first.
int g_runs = 0;

Result<Json> echo_path(const ShellContext&, std::string path) {
    ++g_runs;
    return Json(path);
}

// Takes one parameter of each kind the tests decode and reports something of each, so a single
// answer shows that every one reached its own place.
Result<Json> all_kinds(const ShellContext&, std::string s, bool b, std::vector<std::string> list,
                       std::vector<FileConfig> files, ExportSettings settings, Json data) {
    ++g_runs;
    Json out = Json::object();
    out["s"] = s;
    out["b"] = b;
    out["list"] = list;
    out["files"] = files.size();
    // An empty list is allowed, so the first file is read only if there is one.
    out["firstPath"] = files.empty() ? "" : files[0].path;
    out["outputPath"] = settings.outputPath;
    out["data"] = data;
    return out;
}

// A null answer is still a success, distinct from a failure.
Result<Json> nothing(const ShellContext&) { return Json(nullptr); }
// Fails after its argument was decoded, so the error is the command's own.
Result<Json> failing(const ShellContext&, std::string) { return fail("Could not do it"); }
Result<Json> echo_file(const ShellContext&, PathArgument path) { return Json(path.text); }
Result<Json> throwing(const ShellContext&, std::string what) {
    if (what == "memory") throw std::bad_alloc();
    if (what == "runtime") throw std::runtime_error("broken invariant");
    // An int is not a std::exception, so it carries no message that could be reported.
    throw 42;
}

// For each entry the types, the keys and the handler's parameters must agree in number and order,
// since decoding pairs them by position. The table is built on the first call and kept for the
// later ones.
const std::vector<Command>& table() {
    static const std::vector<Command> t = {
        make_command<std::string>("parse_file", {"path"}, echo_path),
        make_command<std::string, bool, std::vector<std::string>, std::vector<FileConfig>, ExportSettings, Json>(
            "kinds", {"s", "b", "list", "files", "settings", "data"}, all_kinds),
        make_command<>("nothing", {}, nothing),
        make_command<std::string>("failing", {"name"}, failing),
        make_command<PathArgument>("file", {"path"}, echo_file),
        make_command<std::string>("throwing", {"what"}, throwing),
    };
    return t;
}

// A complete record. Tests derive broken ones by replacing the six characters /a.csv, so that text
// has to stay in it.
const char* kFile = R"({"path": "/a.csv", "sheetIndex": 0, "headerRow": 0, "columnMap": {}, "skipEmptyRows": false, "excludedColumns": []})";
// The opening brace must remain the first character, because a test inserts a second key at
// position 1.
const char* kSettings = R"({"outputPath": "/o.csv", "format": "csv", "includeHeader": true, "deduplicate": false,
    "mergeDirection": "vertical", "keepUnmatched": false, "selectedUnmatchedColumns": [], "renameDuplicates": false,
    "skipDuplicateColumns": false, "joinColumns": [], "columnOrder": []})";

// There are two layers of failure: no answer at all when the name is not in the table, and an
// answer holding an error. The first is turned into a distinct error, so a mistyped name in a test
// cannot pass for a command's own failure.
Result<Json> call(std::string_view name, const std::string& args) {
    auto answer = invoke_command(table(), name, args, ShellContext{});
    if (!answer) return fail("<not in table>");
    return *answer;
}

// The files and settings are pasted in as raw JSON, which lets a test pass values of the wrong
// shape.
std::string kinds_args(const std::string& files, const std::string& settings, const std::string& extra = "") {
    return R"({"s": "x", "b": true, "list": ["p", "q"], "files": )" + files + R"(, "settings": )" + settings +
           R"(, "data": {"z": 1, "a": [null]})" + extra + "}";
}

TEST(CommandBridge, DecodesEveryArgumentKind) {
    auto answer = call("kinds", kinds_args(std::string("[") + kFile + "]", kSettings));
    ASSERT_TRUE(answer) << answer.error();
    // In data, z still comes before a: the keys keep the order they were sent in.
    EXPECT_EQ(answer->dump(), R"({"s":"x","b":true,"list":["p","q"],"files":1,"firstPath":"/a.csv",)"
                              R"("outputPath":"/o.csv","data":{"z":1,"a":[null]}})");
}

TEST(CommandBridge, FramesDecodingFailures) {
    struct Case {
        const char* name;
        std::string args;
        const char* error;
    };
    // Several cases leave out later keys as well. With b given as 1, the absent list goes
    // unmentioned, because decoding stops at the first failure.
    const std::vector<Case> cases = {
        {"parse_file", "{}", "invalid args `path` for command `parse_file`: command parse_file missing required key path"},
        {"parse_file", R"({"path": 5})", "invalid args `path` for command `parse_file`: invalid type: integer `5`, expected a string"},
        {"kinds", R"({"s": "x", "b": 1})", "invalid args `b` for command `kinds`: invalid type: integer `1`, expected a boolean"},
        // The first failing argument in table order wins, even when a later one fails too.
        {"kinds", R"({"s": "x", "b": true, "list": [1], "settings": 3})",
         "invalid args `list` for command `kinds`: invalid type: integer `1`, expected a string"},
        {"kinds", kinds_args("[{}]", kSettings), "invalid args `files` for command `kinds`: missing field `path`"},
        {"kinds", kinds_args(std::string("[") + kFile + "]", R"({"format": "csv"})"),
         "invalid args `settings` for command `kinds`: missing field `outputPath`"},
        {"kinds", R"({"s": "x", )", "<parse error>"},
    };
    for (const auto& c : cases) {
        // Reset for each case, so a run in one cannot hide behind or spill into another.
        g_runs = 0;
        auto answer = call(c.name, c.args);
        ASSERT_FALSE(answer) << c.args;
        // A marker in the cases, not a message. When the text itself cannot be parsed, no argument
        // is named, and the start of the error is what gets compared.
        if (std::string(c.error) == "<parse error>") {
            EXPECT_TRUE(answer.error().starts_with("arguments are not valid JSON")) << answer.error();
        } else {
            EXPECT_EQ(answer.error(), c.error);
        }
        EXPECT_EQ(g_runs, 0) << "the handler must not run after a decoding failure";
    }
}

TEST(CommandBridge, RefusesKeyGivenTwiceInsideRecords) {
    std::string file_twice = R"([{"path": "/a.csv", "path": "/b.csv", "sheetIndex": 0, "headerRow": 0, "columnMap": {},
                                  "skipEmptyRows": false, "excludedColumns": []}])";
    auto answer = call("kinds", kinds_args(file_twice, kSettings));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "invalid args `files` for command `kinds`: duplicate field `path`");

    // Puts a second format right after the opening brace, ahead of the original one.
    std::string settings_twice = std::string(kSettings).insert(1, R"("format": "tsv", )");
    answer = call("kinds", kinds_args(std::string("[") + kFile + "]", settings_twice));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "invalid args `settings` for command `kinds`: duplicate field `format`");

    // Outside records (a preset document is any JSON value) the last of two values stands.
    std::string data_twice = R"({"s": "x", "b": true, "list": [], "files": [], "settings": )" + std::string(kSettings) +
                             R"(, "data": {"k": 1, "k": 2}})";
    answer = call("kinds", data_twice);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["data"].dump(), R"({"k":2})");
}

TEST(CommandBridge, IgnoresExtraKeysAndAnswersValues) {
    // parse_file takes just a path, so the badly shaped settings are not decoded and cannot fail
    // the call.
    auto answer = call("parse_file", R"({"path": "/x.csv", "settings": {"bad": true}})");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, Json("/x.csv"));

    answer = call("nothing", "{}");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->is_null());

    answer = call("failing", R"({"name": "n"})");
    ASSERT_FALSE(answer);
    // A handler's own error comes through word for word, without the frame that decoding failures
    // get.
    EXPECT_EQ(answer.error(), "Could not do it");

    // Called directly because call() would turn the missing answer into an ordinary failure.
    EXPECT_FALSE(invoke_command(table(), "unknown", "{}", ShellContext{}).has_value());
}

TEST(CommandBridge, RefusesPathsWithNulCharacters) {
    // The system would end the path at the NUL and open another file than the one named.
    g_runs = 0;
    auto answer = call("file", R"({"path": "/tmp/a.csv\u0000.txt"})");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              R"(invalid args `path` for command `file`: invalid value: string "/tmp/a.csv\u0000.txt", expected a path )"
              "without NUL characters");
    answer = call("file", R"({"path": "/tmp/a.csv"})");
    ASSERT_TRUE(answer) << answer.error();

    // Inside records: the input files' paths and the output path.
    std::string file = std::string(kFile).replace(std::string(kFile).find("/a.csv"), 6, "/a\\u0000b");
    answer = call("kinds", kinds_args("[" + file + "]", kSettings));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), R"(invalid args `files` for command `kinds`: invalid value: string "/a\u0000b", )"
                              "expected a path without NUL characters");
    std::string settings = std::string(kSettings).replace(std::string(kSettings).find("/o.csv"), 6, "/o\\u0000");
    answer = call("kinds", kinds_args(std::string("[") + kFile + "]", settings));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), R"(invalid args `settings` for command `kinds`: invalid value: string "/o\u0000", )"
                              "expected a path without NUL characters");
    // echo_file does not count its runs, so this zero speaks for the two kinds calls.
    EXPECT_EQ(g_runs, 0);
}

TEST(CommandBridge, RefusesArgumentsNestedTooDeeply) {
    // Printing or copying such a value would overflow the stack; nothing of it is kept.
    auto nested = [](std::size_t levels) {
        // The arrays sit inside the arguments object, so the whole text is one level deeper than
        // the number given.
        return R"({"s": "x", "b": true, "list": [], "files": [], "settings": )" + std::string(kSettings) +
               R"(, "data": )" + std::string(levels, '[') + std::string(levels, ']') + "}";
    };
    g_runs = 0;
    auto deepest_allowed = call("kinds", nested(max_json_depth - 1));  // the arguments object is a level
    ASSERT_TRUE(deepest_allowed) << deepest_allowed.error();
    // 128 arrays and the object make 129 levels, the first depth refused; 100,000 shows that the
    // check itself copes with extreme nesting.
    for (std::size_t levels : {std::size_t(max_json_depth), std::size_t(100000)}) {
        auto answer = call("kinds", nested(levels));
        ASSERT_FALSE(answer) << levels;
        EXPECT_EQ(answer.error(), "arguments are nested more than 128 levels deep");
    }
    // The one run is the call at the allowed depth; the refused ones did not reach the handler.
    EXPECT_EQ(g_runs, 1);
}

TEST(CommandBridge, AnythingACommandThrowsBecomesItsError) {
    // Of the three, the runtime error alone passes its own text on. "other" matches neither branch
    // of the handler and so reaches the thrown int.
    const std::pair<const char*, const char*> cases[] = {
        {"memory", "command `throwing` failed: not enough memory"},
        {"runtime", "command `throwing` failed: broken invariant"},
        {"other", "command `throwing` failed: unexpected error"},
    };
    for (const auto& [what, error] : cases) {
        auto answer = call("throwing", std::string(R"({"what": ")") + what + "\"}");
        ASSERT_FALSE(answer) << what;
        EXPECT_EQ(answer.error(), error);
    }
}

}  // namespace
}  // namespace colvane
